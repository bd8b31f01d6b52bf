// The QR card: its code of the signed-in user's link, and the scanner that
// looks another user up by theirs, against the test server.
#include "core/app/core_routes.h"
#include "core/app/screen_registry.h"
#include "core/net/server_config.h"
#include "core/ui/navigation/core_screens.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/snack_bar.h"
#include "core/ui/theme/app_theme.h"
#include "platform/camera_feed.h"
#include "platform/file_dialogs.h"
#include "platform/qr_code_painter.h"
#include "platform/qr_code_reader.h"
#include "profile/profile_link.h"
#include "profile/profile_qr_screen_view.h"
#include "profile/ui/profile_qr_scanner_face.h"
#include "profile/ui/profile_qr_screen.h"
#include "profile/ui/qr_scan_overlay_painter.h"
#include "server/test_server.h"
#include "support/camera_frame.h"
#include "support/screen_fixture.h"
#include "support/wait_until.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Stands in for the profile page: it shows whose profile was asked for.
class OpenedProfile : public QWidget
{
public:
    explicit OpenedProfile(qint64 userId)
        : userId(userId)
    {
        setObjectName(QStringLiteral("openedProfile"));
    }
    // Compared with the id the server gave the user whose link was scanned.
    const qint64 userId;
};

// Opens real QR cards for the signed-in user "me" while bob and carol are there to be looked up.
// Most tests skip the camera and hand texts straight to the view's onScannerCodes, then wait for
// one of two outcomes: an OpenedProfile on top of the navigator, or a message on the card.
class ProfileQrScreenTest : public ScreenFixture
{
protected:
    // Set in the constructor so that it already holds when ScreenFixture::SetUp runs. Message
    // times then pass only through clock->advance.
    ProfileQrScreenTest() { onFakeClock = true; }

    void SetUp() override
    {
        // The server runs and its users exist before the base set-up, because serverOrigin reads
        // the address from it. The token and id that sign "me" in are stored after that set-up.
        server.start();
        me = server.createUser(QStringLiteral("me"));
        bob = server.createUser(QStringLiteral("bob"));
        // Lookups go by handle, so bob and carol get one on the server. "me" gets none there, as
        // no test looks that user up.
        server.accounts().find(bob.id)->profile.insert("handle", "bob");
        carol = server.createUser(QStringLiteral("carol"));
        server.accounts().find(carol.id)->profile.insert("handle", "carol");
        ScreenFixture::SetUp();
        secure->put(QStringLiteral("jwt_token"), me.token);
        prefs->setInt(QStringLiteral("myId"), me.id);
        registerCoreScreens(context->screens());
        // A successful lookup goes to this route. The small widget registered here keeps the
        // requests of a real profile page out of the tests and leaves just the id to check.
        context->screens().add<UserProfileRoute>(
            [](AppContext &, const UserProfileScreenArguments &arguments) -> QWidget * {
                return new OpenedProfile(arguments.userId);
            });
        // The page the card is pushed over, so that it can be left.
        navigator()->push(new QWidget, PageTransition::none());
    }

    void TearDown() override
    {
        // Widgets that wait for deleteLater are destroyed here, before the base class takes down
        // its part. Asking for this event type by name delivers it without a return to the event
        // loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ScreenFixture::TearDown();
    }

    QUrl serverOrigin() const override { return server.origin(); }

    // Each call builds a new card, and with it a scanner that is not locked yet. Tests that open
    // several pop each one before the next.
    ProfileQrScreen *open(const QString &handle = QStringLiteral("me"))
    {
        auto *page = new ProfileQrScreen(*context, ProfileQrScreenArguments { handle, me.id });
        navigator()->push(page, PageTransition::none());
        return page;
    }

    // With a handle given, the link ends in that handle; the 0 fills the place of the id.
    QString linkOf(const QString &handle) const { return profileLink(context->server(), handle, 0); }

    // Null while any other page is on top, so it also serves as the condition to wait for.
    // OpenedProfile has no Q_OBJECT, which is why this is a dynamic_cast and not a qobject_cast.
    OpenedProfile *openedProfile() const { return dynamic_cast<OpenedProfile *>(navigator()->top()); }

    // Gives an empty text when no message is shown, so a comparison fails instead of reading
    // through null.
    static QString messageText(ProfileQrScreen *page)
    {
        return page->currentMessage() ? page->currentMessage()->text() : QString();
    }

    // Waits until the lookup started by a detection has ended.
    static bool lookupEnded(ProfileQrScreen *page)
    {
        return waitUntil([page] { return !page->view()->busy(); });
    }

    TestServer server;
    TestServer::CreatedUser me;
    TestServer::CreatedUser bob;
    TestServer::CreatedUser carol;
};

TEST_F(ProfileQrScreenTest, TheCardShowsTheHandleOrTheIdAndItsCodeHoldsTheLink)
{
    struct Case
    {
        QString handle;
        QString shown;
        QString linkEnd;
    };
    const QString id = QString::number(me.id);
    // An empty handle falls back to the id: for id 7 the label would be "ID: 7" and the link would
    // end in /user/7. The Cyrillic handle must stay unescaped in the link and still survive the
    // trip through the code.
    for (const Case &c : { Case { QStringLiteral("me"), QStringLiteral("@me"), QStringLiteral("/user/me") },
             Case { QString(), QStringLiteral("ID: ") + id, QStringLiteral("/user/") + id },
             Case { QStringLiteral("ваня"), QStringLiteral("@ваня"), QStringLiteral("/user/ваня") } }) {
        ProfileQrScreen *page = open(c.handle);
        EXPECT_EQ(page->view()->mode(), QrScreenMode::myCode);
        EXPECT_EQ(page->profileLink(), context->server().publicLinkText() + c.linkEnd);
        EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("displayHandle"))->text(), c.shown);
        // The drawn code reads back as the link, also shrunk and enlarged.
        const QImage code = page->codeImage();
        ASSERT_FALSE(code.isNull());
        EXPECT_EQ(QrCodeReader::decode(code), QStringList { page->profileLink() }) << c.handle.toStdString();
        // Smooth scaling turns the sharp edges between dark and light into greys, which the reader
        // has to cope with at each size.
        for (int side : { 120, 330, 700 }) {
            const QImage scaled = code.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            EXPECT_EQ(QrCodeReader::decode(scaled), QStringList { page->profileLink() }) << side;
        }
        // The Cyrillic case would get the same file name as "me" and overwrite its picture.
        if (c.handle != QLatin1String("ваня")) {
            EXPECT_TRUE(screenshot(
                QStringLiteral("profile_qr_card_%1.png").arg(c.handle.isEmpty() ? "id" : "handle")));
        }
        navigator()->pop();
    }
}

TEST_F(ProfileQrScreenTest, TheCopyButtonPutsTheLinkOnTheClipboardAndItsMessageGoesAfterThreeSeconds)
{
    ProfileQrScreen *page = open();
    // The clipboard belongs to the whole process; clearing it keeps a link left there earlier from
    // passing the check.
    QGuiApplication::clipboard()->clear();
    auto *copy = page->findChild<QAbstractButton *>(QStringLiteral("copyLinkButton"));
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), page->profileLink());
    EXPECT_EQ(messageText(page), QStringLiteral("Ссылка на профиль скопирована"));
    EXPECT_EQ(page->currentMessage()->background(), AppTheme::current().scheme().inverseSurface);
    // Tests both sides of the limit: one millisecond before the end the message is still there,
    // and the next one removes it.
    clock->advance(ProfileQrScreen::kMessageMs - 1);
    EXPECT_TRUE(page->currentMessage());
    clock->advance(1);
    EXPECT_FALSE(page->currentMessage());
}

TEST_F(ProfileQrScreenTest, ASecondMessageReplacesTheFirstAtOnce)
{
    ProfileQrScreen *page = open();
    page->showMessage(QStringLiteral("первое"));
    clock->advance(2000);
    // The second argument makes it an error message, which shows in the background colour checked
    // below.
    page->showMessage(QStringLiteral("второе"), true);
    // The replaced message can still be a child of the page while its deletion is pending. Running
    // the posted events and the deferred deletions first makes the count below fair.
    ASSERT_TRUE(waitForPosted());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QList<QWidget *> shown = page->findChildren<QWidget *>(QStringLiteral("qrMessage"));
    ASSERT_EQ(shown.size(), 1);
    ASSERT_EQ(shown.first(), page->currentMessage());
    EXPECT_EQ(page->currentMessage()->text(), QStringLiteral("второе"));
    EXPECT_EQ(page->currentMessage()->background(), AppTheme::current().scheme().error);
    // Its own three seconds, not what was left of the first one's.
    clock->advance(1500);
    // If the first message's timer still counted, it would end at 3000 ms, when the second is only
    // 1000 ms old. This check comes at 3500 ms and would find the message gone.
    EXPECT_TRUE(page->currentMessage());
    clock->advance(1500);
    EXPECT_FALSE(page->currentMessage());
}

TEST_F(ProfileQrScreenTest, DetectionsOpenTheFirstProfileLinkAndIgnoreOtherCodes)
{
    struct Case
    {
        const char *name;
        QStringList codes;
        bool opens;
    };
    // The first case shows that a code which is no link does not hide a later one that is. In the
    // second the path is right but the host is not, so the path alone must not be enough.
    for (const Case &c : {
             Case { "a plain text, then a profile link", { QStringLiteral("hello"), linkOf("bob") }, true },
             Case { "another site with a /user/ path", { QStringLiteral("https://other.example/user/bob") },
                 false },
             Case { "an empty text", { QString() }, false },
         }) {
        ProfileQrScreen *page = open();
        // The server keeps counting across the cases, and the first one does look bob up. The
        // later cases therefore compare with the count at their start, not with zero.
        const int before = server.requestCount(QStringLiteral("/get_user_by_handle/bob"));
        page->view()->onScannerCodes(c.codes);
        if (c.opens) {
            ASSERT_TRUE(waitUntil([this] { return openedProfile(); })) << c.name;
            EXPECT_EQ(openedProfile()->userId, bob.id);
            // The lock stays on after a success, so the card beneath the profile takes no further
            // codes.
            EXPECT_TRUE(page->view()->scanLocked());
            navigator()->pop();
        } else {
            // There is no event to wait for when nothing should happen, so whatever was posted
            // gets its chance to run before the checks.
            ASSERT_TRUE(waitForPosted());
            EXPECT_FALSE(page->view()->scanLocked()) << c.name;
            EXPECT_EQ(server.requestCount(QStringLiteral("/get_user_by_handle/bob")), before) << c.name;
        }
        EXPECT_FALSE(page->view()->busy());
        // The profile, if one opened, is already gone; this closes the card, and the next case
        // starts with an unlocked one.
        navigator()->pop();
    }
}

TEST_F(ProfileQrScreenTest, AfterAProfileWasOpenedAndClosedFurtherCodesDoNothingUntilTheCardOpensAgain)
{
    ProfileQrScreen *page = open();
    page->view()->onScannerCodes({ linkOf("bob") });
    ASSERT_TRUE(waitUntil([this] { return openedProfile(); }));
    navigator()->pop();
    ASSERT_EQ(navigator()->top(), page);
    page->view()->onScannerCodes({ linkOf("carol") });
    ASSERT_TRUE(waitForPosted());
    EXPECT_EQ(navigator()->top(), page);
    // Zero requests show that the code was dropped before any lookup, not that its answer was
    // ignored.
    EXPECT_EQ(server.requestCount(QStringLiteral("/get_user_by_handle/carol")), 0);
    navigator()->pop();

    // The lock belongs to the card, not to the session: a newly opened card accepts the very link
    // the old one refused.
    open()->view()->onScannerCodes({ linkOf("carol") });
    ASSERT_TRUE(waitUntil([this] { return openedProfile(); }));
    EXPECT_EQ(openedProfile()->userId, carol.id);
}

TEST_F(ProfileQrScreenTest, FailedLookupsSayWhyAndScanningResumes)
{
    struct Case
    {
        const char *name;
        QString code;
        bool refused;
        QString message;
    };
    const QString host = context->server().publicLinkText();
    // The refused case uses bob, who exists, so its message comes from the 500 answer alone. The
    // third text begins like a link of this server, but "%zz" is no valid percent escape, and it
    // ends in the network message instead of "not found".
    for (const Case &c : {
             Case { "an unknown handle", linkOf("nobody"), false, QStringLiteral("Пользователь не найден") },
             Case { "a refused lookup", linkOf("bob"), true, QStringLiteral("Пользователь не найден") },
             Case { "a text that is no address", host + QStringLiteral("/user/a b%zz"), false,
                 QStringLiteral("Ошибка сети. Проверьте соединение.") },
         }) {
        if (c.refused)
            server.answerWith(QStringLiteral("/get_user_by_handle/<handle>"), 500, "{}");
        ProfileQrScreen *page = open();
        page->view()->onScannerCodes({ c.code });
        ASSERT_TRUE(waitUntil([page] { return page->currentMessage(); })) << c.name;
        EXPECT_EQ(messageText(page), c.message) << c.name;
        EXPECT_EQ(page->currentMessage()->background(), AppTheme::current().scheme().error);
        // Unlike a success, a failure gives the lock back, which is what lets the next code
        // through.
        EXPECT_FALSE(page->view()->scanLocked());
        EXPECT_FALSE(page->view()->busy());
        EXPECT_EQ(navigator()->top(), page);
        // The refusal covers every handle, so it must be lifted before carol's code, or her lookup
        // would fail as well.
        server.clearControls();
        // Scanning resumes: another code now opens its profile (the same
        // code again is not reported twice).
        page->view()->onScannerCodes({ linkOf("carol") });
        ASSERT_TRUE(waitUntil([this] { return openedProfile(); })) << c.name;
        navigator()->pop();
        navigator()->pop();
    }
}

TEST_F(ProfileQrScreenTest, TheLookupDarkensTheScannerAndAnAnswerAfterTheCardClosedChangesNothing)
{
    // The held answer keeps the lookup running for as long as the test needs, so the busy state
    // can be looked at without a race.
    server.hold(QStringLiteral("/get_user_by_handle/<handle>"));
    ProfileQrScreen *page = open();
    QTest::mouseClick(page->findChild<QAbstractButton *>(QStringLiteral("scannerTab")), Qt::LeftButton);
    EXPECT_EQ(page->view()->mode(), QrScreenMode::scanner);
    page->view()->onScannerCodes({ linkOf("bob") });
    // Checked without waiting: the overlay has to be up by the time onScannerCodes returns.
    auto *overlay = page->findChild<QWidget *>(QStringLiteral("lookupOverlay"));
    EXPECT_TRUE(overlay->isVisible());
    // Codes that arrive while the lookup runs are dropped.
    page->view()->onScannerCodes({ linkOf("carol") });
    // The card may close only once bob's request has reached the server; otherwise there would be
    // no late answer to test.
    ASSERT_TRUE(waitUntil([this] { return server.heldCount() == 1; }));
    EXPECT_TRUE(screenshot(QStringLiteral("profile_qr_lookup.png")));

    navigator()->pop();
    // Released after the pop on purpose, so the answer arrives for a card that is already closed.
    server.releaseHeld();
    ASSERT_TRUE(waitForPosted());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(openedProfile());
    EXPECT_EQ(server.requestCount(QStringLiteral("/get_user_by_handle/carol")), 0);
}

TEST_F(ProfileQrScreenTest, OneCodeSeenInFrameAfterFrameIsLookedUpOnce)
{
    // The camera has to be present before the scanner tab is opened, as that click is what starts
    // the feed.
    cameras->setPresent(true);
    ProfileQrScreen *page = open();
    QTest::mouseClick(page->findChild<QAbstractButton *>(QStringLiteral("scannerTab")), Qt::LeftButton);
    ScriptedCameraFeed *feed = cameras->lastFeed();
    ASSERT_TRUE(feed && feed->isRunning());
    const QImage frame
        = syntheticCameraFrame({ { QrCodePainter::paint(linkOf("nobody"), 300), QPointF(600, 380) } }, 3, 11);
    // Each try moves the clock by 200 ms and delivers the same frame again, until the failed
    // lookup shows its message. How many frames that takes is left open.
    ASSERT_TRUE(waitUntil([&] {
        clock->advance(200);
        feed->deliver(frame);
        return page->currentMessage() != nullptr;
    }));
    EXPECT_EQ(messageText(page), QStringLiteral("Пользователь не найден"));
    // Eight more frames cover another 1600 ms. The failed lookup has released the lock by now, so
    // what keeps the count at one is that the scanner does not report the same code again.
    for (int i = 0; i < 8; ++i) {
        clock->advance(200);
        feed->deliver(frame);
        ASSERT_TRUE(waitForPosted());
    }
    EXPECT_EQ(server.requestCount(QStringLiteral("/get_user_by_handle/nobody")), 1);
}

TEST_F(ProfileQrScreenTest, WithoutACameraTheScannerSaysSoAndReadsAnImageFile)
{
    ProfileQrScreen *page = open();
    QTest::mouseClick(page->findChild<QAbstractButton *>(QStringLiteral("scannerTab")), Qt::LeftButton);
    ProfileQrScannerFace *face = page->scannerFace();
    ASSERT_TRUE(face);
    // The scanner learns that there is no camera only after the tab is open, so the status label
    // and the torch button are read after this wait.
    ASSERT_TRUE(waitUntil([face] { return !face->isCameraAvailable(); }));
    EXPECT_TRUE(face->findChild<QLabel *>(QStringLiteral("cameraStatus"))->isVisible());
    EXPECT_FALSE(face->findChild<QAbstractButton *>(QStringLiteral("torch_btn"))->isEnabled());
    EXPECT_TRUE(screenshot(QStringLiteral("profile_qr_scanner_no_camera.png")));

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("code.png"));
    ASSERT_TRUE(QrCodePainter::paint(linkOf("bob"), 300).save(path));
    // Set before the click, which asks for the file at once. From there the picture takes the same
    // way as a camera code: decoded, looked up, profile opened.
    fileDialogs->answer(path);
    QTest::mouseClick(face->findChild<QAbstractButton *>(QStringLiteral("openImageButton")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return openedProfile(); }));
    EXPECT_EQ(openedProfile()->userId, bob.id);
}

TEST_F(ProfileQrScreenTest, TheTorchFollowsTheCameraAndTheSwitchStepsThroughTheCameras)
{
    // Only "back" has the last field set, and the torch button below is enabled for that camera
    // alone. The list order is also the order in which the switch steps.
    cameras->setDevices({ { "front", QStringLiteral("Front"), false },
        { "back", QStringLiteral("Back"), true }, { "usb", QStringLiteral("USB"), false } });
    ProfileQrScreen *page = open();
    QTest::mouseClick(page->findChild<QAbstractButton *>(QStringLiteral("scannerTab")), Qt::LeftButton);
    ProfileQrScannerFace *face = page->scannerFace();
    auto *torch = face->findChild<QAbstractButton *>(QStringLiteral("torch_btn"));
    auto *next = face->findChild<QAbstractButton *>(QStringLiteral("switch_cam_btn"));
    EXPECT_EQ(face->cameraId(), "front");
    EXPECT_FALSE(torch->isEnabled());

    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(face->cameraId(), "back");
    ASSERT_TRUE(cameras->lastFeed()->isRunning());
    EXPECT_TRUE(torch->isEnabled());
    QTest::mouseClick(torch, Qt::LeftButton);
    EXPECT_TRUE(face->camera()->isTorchOn());
    QTest::mouseClick(torch, Qt::LeftButton);
    EXPECT_FALSE(face->camera()->isTorchOn());

    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(face->cameraId(), "usb");
    EXPECT_FALSE(torch->isEnabled());
    // The step from the last camera wraps round to the first.
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(face->cameraId(), "front");

    // Back to the code: the camera is off.
    QPointer<ScriptedCameraFeed> feed = cameras->lastFeed();
    QTest::mouseClick(page->findChild<QAbstractButton *>(QStringLiteral("myCodeTab")), Qt::LeftButton);
    // The feed may have been deleted or just stopped. The QPointer turns null in the first case,
    // so both count as the camera being off.
    EXPECT_TRUE(!feed || !feed->isRunning());
}

TEST_F(ProfileQrScreenTest, TextsTooLongForACodeOrALookupNeverCrash)
{
    // A handle that no code can hold: the card keeps its empty panel.
    const QString huge(4096, QLatin1Char('x'));
    // A QR code holds at most 2953 bytes, so a link with 4096 letters in it cannot be drawn and
    // the image stays null.
    ProfileQrScreen *card = open(huge);
    EXPECT_TRUE(card->codeImage().isNull());
    EXPECT_TRUE(screenshot(QStringLiteral("profile_qr_card_too_long.png")));
    navigator()->pop();

    // A 4 KB profile-looking text from the scanner is looked up like any other.
    ProfileQrScreen *page = open();
    page->view()->onScannerCodes({ linkOf(huge) });
    // The long handle gets the ordinary answer for an unknown user, and the scanner is free again
    // afterwards.
    ASSERT_TRUE(waitUntil([page] { return page->currentMessage(); }));
    EXPECT_EQ(messageText(page), QStringLiteral("Пользователь не найден"));
    EXPECT_FALSE(page->view()->scanLocked());
}

TEST(QrScanOverlayPainterTest, DimsAllButTheHoleAndOutlinesIt)
{
    QImage image(400, 600, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    const QColor border(0x21, 0x96, 0xF3);
    {
        // The painter lives in its own block, so it has finished with the image before the pixels
        // are read.
        QPainter painter(&image);
        QrScanOverlayPainter(border).paint(painter, QSizeF(image.size()));
    }
    const QRectF hole = QrScanOverlayPainter::holeRect(QSizeF(image.size()));
    // The hole is a centred square with sides of 260: (400 - 260) / 2 = 70 from the left and (600
    // - 260) / 2 = 170 from the top.
    EXPECT_EQ(hole, QRectF(70, 170, 260, 260));
    // Inside the hole, away from the rounded corners and the border: untouched.
    for (const QPoint at : { QPoint(200, 300), QPoint(80, 300), QPoint(200, 180), QPoint(319, 419) })
        EXPECT_EQ(image.pixelColor(at), QColor(Qt::white)) << at.x() << "," << at.y();
    // Outside: white under black at 65 %.
    for (const QPoint at : { QPoint(5, 5), QPoint(399, 599), QPoint(200, 100), QPoint(60, 300) }) {
        const QColor seen = image.pixelColor(at);
        // 255 * 0.35 is 89.25; the tolerance of 2 leaves room for rounding while blending.
        EXPECT_NEAR(seen.red(), 255 * 0.35, 2) << at.x() << "," << at.y();
        EXPECT_EQ(seen.red(), seen.blue());
    }
    // The border: 3 wide across the hole's edge at x = 70, so two whole
    // pixels and a half on either side.
    for (int x : { 69, 70 })
        EXPECT_EQ(image.pixelColor(x, 300), border) << x;
    // The border spans 68.5 to 71.5, so these two columns are half covered. The colour's blue is
    // 243 and its red 33, a difference of 210; half of it over grey or white leaves about 105,
    // well above 60.
    for (int x : { 68, 71 }) {
        const QColor half = image.pixelColor(x, 300);
        EXPECT_NE(half, border) << x;
        EXPECT_GT(half.blue() - half.red(), 60) << x;
    }
    // The first column past the border is still pure white, and the last one before it on the
    // other side is fully dimmed.
    EXPECT_EQ(image.pixelColor(72, 300), QColor(Qt::white));
    EXPECT_NEAR(image.pixelColor(67, 300).red(), 255 * 0.35, 2);

    // The colour decides: an equal one needs no new painting, another one does.
    EXPECT_FALSE(QrScanOverlayPainter(border).shouldRepaint(QrScanOverlayPainter(border)));
    EXPECT_TRUE(QrScanOverlayPainter(Qt::red).shouldRepaint(QrScanOverlayPainter(border)));
}

} // namespace
