// Pictures of the profile page and the QR card, in Russian and English,
// light and dark, for people to look at.
#include "core/app/core_routes.h"
#include "core/app/locale_provider.h"
#include "core/cache/network_image_cache.h"
#include "core/ui/navigation/core_screens.h"
#include "core/ui/navigation/navigator.h"
#include "profile/profile_link.h"
#include "profile/profile_qr_screen_view.h"
#include "profile/ui/profile_qr_screen.h"
#include "profile/ui/user_profile_screen.h"
#include "profile/user_profile_screen_view.h"
#include "server/test_messages.h"
#include "server/test_server.h"
#include "support/default_theme.h"
#include "support/screen_fixture.h"
#include "support/wait_until.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Fills a server with one talkative peer, then walks the profile page and the QR card through four
// looks and takes a picture of each state. The messages are added once in SetUp and serve all
// looks, while the pages are opened anew for each, after its language and theme were applied.
// Short-lived states are caught by holding the server's answer: the page stays as it is until the
// picture is taken and the answer released. Each round must therefore end with nothing held and
// only the plain first page open.
class ProfileScreenshotTest : public ScreenFixture
{
protected:
    void SetUp() override
    {
        server.start();
        me = server.createUser(QStringLiteral("me"));
        peer = server.createUser(QStringLiteral("Пётр"));
        // A reference into the account itself, so the inserts below change what the server will
        // answer.
        QJsonObject &profile = server.accounts().find(peer.id)->profile;
        profile.insert("handle", "petr");
        profile.insert("is_bot", 1);
        profile.insert("status_text", "На связи до вечера");
        profile.insert("bio", "Собираю погодные данные и присылаю сводки.");
        ScreenFixture::SetUp();
        secure->put(QStringLiteral("jwt_token"), me.token);
        prefs->setInt(QStringLiteral("myId"), me.id);
        registerCoreScreens(context->screens());
        navigator()->push(new QWidget, PageTransition::none());

        // Plain colours stand in for photos, and each file is named after its colour: QColor::name
        // gives "#4285f4", and without its first character the file is 4285f4.png. The test waits
        // for that very name later.
        for (const QColor colour :
            { QColor(0x42, 0x85, 0xF4), QColor(0xF4, 0xB4, 0x00), QColor(0x0F, 0x9D, 0x58) }) {
            QImage picture(64, 64, QImage::Format_RGB32);
            picture.fill(colour);
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            // A buffer has no file name to take the format from, so it is given here; the buffer
            // must be open for writing by then.
            picture.save(&buffer, "PNG");
            const QString name = colour.name().mid(1) + ".png";
            server.uploadedFiles().insert(name, png);
            add({ { "message_type", "image" }, { "file_url", "/uploads/" + name } });
        }
        // Only the address exists for this and the messages below; no bytes are stored for them.
        add({ { "message_type", "video" }, { "file_url", "/uploads/clip.webm" } });
        add({ { "message_type", "file" }, { "file_url", "/uploads/report.pdf" },
            { "text", "Отчёт за март.pdf" } });
        add({ { "message_type", "voice" }, { "file_url", "/uploads/v.m4a" }, { "text", "Голосовое" } });
    }

    void TearDown() override
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ScreenFixture::TearDown();
    }

    QUrl serverOrigin() const override { return server.origin(); }

    // Completes a message with the fields they all share: from the peer to "me", outside any
    // group. The fixed time keeps the date the same from one run to the next.
    void add(QJsonObject fields)
    {
        fields.insert("sender_id", peer.id);
        fields.insert("receiver_id", me.id);
        fields.insert("group_id", QJsonValue::Null);
        fields.insert("time", "2026-03-04T05:06:07.000Z");
        TestMessages::of(server).add(fields);
    }

    struct Look
    {
        const char *language;
        Brightness brightness;
        // Language and shade go into the file name, so the four looks do not overwrite each
        // other's pictures.
        QString suffix() const
        {
            return QStringLiteral("_%1_%2.png").arg(QLatin1String(language), shadeName(brightness));
        }
    };

    void apply(const Look &look)
    {
        context->locale().setLanguage(QLatin1String(look.language));
        applyDefaultTheme(look.brightness);
    }

    // Returns once loading has ended, so pictures taken afterwards show the filled page. The
    // loading state is pictured without this helper, as it would wait in vain for the held answer.
    UserProfileScreen *openProfile(qint64 userId)
    {
        auto *page = new UserProfileScreen(*context, userId, me.id);
        navigator()->push(page, PageTransition::none());
        EXPECT_TRUE(waitUntil([page] { return !page->view()->isLoading(); }));
        return page;
    }

    TestServer server;
    TestServer::CreatedUser me;
    TestServer::CreatedUser peer;
};

TEST_F(ProfileScreenshotTest, ProfilesAndTheQrCardInEveryLook)
{
    for (const Look &look : { Look { "ru", Brightness::light }, Look { "ru", Brightness::dark },
             Look { "en", Brightness::light }, Look { "en", Brightness::dark } }) {
        apply(look);
        // Loading: the profile's answer is held.
        server.hold(QStringLiteral("/profile/<id>"));
        auto *loading = new UserProfileScreen(*context, peer.id, me.id);
        navigator()->push(loading, PageTransition::none());
        // The count of exactly 1 relies on the previous round having released what it held.
        ASSERT_TRUE(waitUntil([this] { return server.heldCount() == 1; }));
        EXPECT_TRUE(screenshot("user_profile_loading" + look.suffix()));
        // Lifting the hold lets the next profile request through at once; the release then answers
        // the one still waiting.
        server.clearControls();
        server.releaseHeld();
        navigator()->pop();

        UserProfileScreen *other = openProfile(peer.id);
        // The page counts as loaded while its pictures may still be on their way, so this one is
        // waited for before the shot.
        ASSERT_TRUE(waitUntil([this] {
            return !context->imageCache().isLoading(server.origin().toString() + "/api/uploads/4285f4.png");
        }));
        EXPECT_TRUE(screenshot("user_profile_media" + look.suffix()));
        QTest::mouseClick(other->findChild<QAbstractButton *>("filesTab"), Qt::LeftButton);
        EXPECT_TRUE(screenshot("user_profile_files" + look.suffix()));
        navigator()->pop();

        // The same id on both sides makes it the user's own page, which is pictured without any
        // media.
        openProfile(me.id);
        EXPECT_TRUE(screenshot("user_profile_own_empty" + look.suffix()));
        navigator()->pop();

        // The empty handle gives the card that shows the id instead.
        for (const QString &handle : { QStringLiteral("me"), QString() }) {
            auto *card = new ProfileQrScreen(*context, ProfileQrScreenArguments { handle, me.id });
            navigator()->push(card, PageTransition::none());
            EXPECT_TRUE(screenshot(
                (handle.isEmpty() ? "profile_qr_card_id" : "profile_qr_card_handle") + look.suffix()));
            navigator()->pop();
        }
        // Held before the scan below, so that the lookup is still running when its picture is
        // taken.
        server.hold(QStringLiteral("/get_user_by_handle/<handle>"));
        auto *scanner = new ProfileQrScreen(*context, ProfileQrScreenArguments { "me", me.id });
        navigator()->push(scanner, PageTransition::none());
        QTest::mouseClick(scanner->findChild<QAbstractButton *>("scannerTab"), Qt::LeftButton);
        EXPECT_TRUE(screenshot("profile_qr_scanner_no_camera" + look.suffix()));
        scanner->view()->onScannerCodes({ profileLink(context->server(), "petr", 0) });
        ASSERT_TRUE(waitUntil([this] { return server.heldCount() == 1; }));
        EXPECT_TRUE(screenshot("profile_qr_lookup" + look.suffix()));
        // Closed before the release, so the late answer finds no card and opens no profile over
        // the plain page.
        navigator()->pop();
        server.clearControls();
        server.releaseHeld();
        // Lets the released answer arrive within this round, before the next one changes language
        // and theme.
        ASSERT_TRUE(waitForPosted());
    }
}

} // namespace
