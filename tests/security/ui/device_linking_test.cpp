// Device linking end to end with two clients of one account, offscreen: the
// new device signs in and shows its code, the old device reads that picture
// through the image path of its scanner, both show one fingerprint, and the
// key travels. Then the ways it stops.
#include "core/app/app_context.h"
#include "core/app/locale_provider.h"
#include "core/async/detach.h"
#include "core/net/api_client.h"
#include "core/session/session.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/shell/main_window.h"
#include "core/ui/widgets/form_text_field.h"
#include "home/ui/home_screens.h"
#include "home/ui/users_list_screen.h"
#include "platform/camera_feed.h"
#include "platform/file_dialogs.h"
#include "platform/qr_code_reader.h"
#include "platform/secure_store.h"
#include "security/e2ee_manager.h"
#include "security/security_services.h"
#include "security/ui/device_link_dialog.h"
#include "security/ui/login_screen.h"
#include "security/ui/qr_scanner_frame_reader.h"
#include "security/ui/qr_scanner_screen.h"
#include "security/ui/recovery_methods_screen.h"
#include "security/ui/recovery_methods_screen_view.h"
#include "security/ui/security_screens.h"
#include "server/test_server.h"
#include "server/test_sync_sessions.h"
#include "support/camera_frame.h"
#include "support/run_task.h"
#include "support/screen_fixture.h"
#include "support/server_round_trip.h"
#include "support/temp_home.h"

#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The entry under which a secure store holds the private key. Both devices use it, so a test can
// tell whether the key arrived by comparing what the two stores hold here.
const QString kEntry = QString::fromLatin1(E2eeManager::kPrivateKeyEntry);

// The old device: signed in, holding the account's key, with its own window.
struct OldDevice
{
    // The session, the token and the key go into the stores first, because the context takes both
    // stores over by move and should find a signed-in device. The window comes last, since its
    // recovery page is built on that context.
    OldDevice(TestServer &server, const TestServer::CreatedUser &user, const QString &keyText)
    {
        auto preferences = std::make_unique<MemoryPreferences>();
        auto store = std::make_unique<MemorySecureStore>();
        Session { user.id, QStringLiteral("alice"), std::nullopt }.write(*preferences);
        store->put(Session::kTokenKey, user.token);
        store->put(kEntry, keyText);
        // Taken before the move below. Moving the unique_ptr hands over ownership but leaves the
        // store where it is, so this pointer stays good as long as the context keeps the store.
        secure = store.get();
        context = std::make_unique<AppContext>(
            ServerConfig::forOrigin(server.origin()), std::move(preferences), std::move(store));
        installSecurityServices(*context);
        dialogs = dynamic_cast<ScriptedFileDialogs *>(&context->fileDialogs());
        window = std::make_unique<MainWindow>();
        window->show();
        page = new RecoveryMethodsScreen(*context);
        window->navigator()->push(page);
    }

    Navigator *navigator() const { return window->navigator(); }
    // Gives the first overlay with that object name, or null while there is none, so it can be
    // polled inside a wait.
    QWidget *overlay(const char *name) const
    {
        for (QWidget *content : navigator()->overlays())
            if (content->objectName() == QLatin1String(name))
                return content;
        return nullptr;
    }
    // Null whenever another screen is on top, such as the recovery page underneath. The tests use
    // this both to wait for the scanner to open and to see that it has closed.
    QrScannerScreen *scanner() const { return qobject_cast<QrScannerScreen *>(navigator()->top()); }

    // The plain pointers own nothing here. Members are destroyed in reverse order, so the window
    // and its screens go before the context they were built on; keep context declared above
    // window.
    MemorySecureStore *secure = nullptr;
    std::unique_ptr<AppContext> context;
    ScriptedFileDialogs *dialogs = nullptr;
    std::unique_ptr<MainWindow> window;
    RecoveryMethodsScreen *page = nullptr;
};

class DeviceLinkingTest : public ScreenFixture
{
protected:
    // Set in the constructor because GoogleTest runs it before SetUp, so the flag is already in
    // place when the base fixture builds itself.
    DeviceLinkingTest() { onFakeClock = true; }

    // The server starts first, because serverOrigin() reports its origin to the base fixture. The
    // old device comes last: it needs the running server, the user's token and the account's key
    // text.
    void SetUp() override
    {
        server.start();
        ScreenFixture::SetUp();
        installSecurityServices(*context);
        registerSecurityScreens(context->screens());
        registerHomeScreens(context->screens());
        alice = server.createUser(QStringLiteral("alice"), QStringLiteral("secret"));
        // The account's key, published by the old device.
        MemorySecureStore elsewhere;
        // The pair is generated in a store of its own, so the key never touches the new device's
        // store. The tests depend on that device signing in without a key.
        E2eeManager e2ee(elsewhere);
        accountPublicKey = runTask(e2ee.generateAndStoreKeyPair());
        accountKey = *elsewhere.peek(kEntry);
        // The public key is written straight into the server's profile as base64, with no request
        // sent, so the request counts in the tests start without it.
        server.accounts().find(alice.id)->profile.insert(
            QStringLiteral("public_key"), QString::fromLatin1(accountPublicKey.toBase64()));
        old = std::make_unique<OldDevice>(server, alice, accountKey);
    }

    // The old device closes its window and context here, before the base fixture takes its own
    // parts down and while the server member still exists.
    void TearDown() override
    {
        old.reset();
        ScreenFixture::TearDown();
    }

    QUrl serverOrigin() const override { return server.origin(); }

    // Runs the event loop between checks, so timers, network replies and coroutines go on while
    // the test waits. The limit is real time and does not depend on the fake clock. Returns false
    // if the condition still fails at the end.
    bool waitFor(const std::function<bool()> &condition, int timeoutMs = 5000)
    {
        return QTest::qWaitFor(condition, timeoutMs);
    }

    QWidget *overlay(const char *name) const
    {
        for (QWidget *content : navigator()->overlays())
            if (content->objectName() == QLatin1String(name))
                return content;
        return nullptr;
    }

    // A null root gives null instead of a crash, so a missing dialog shows up as a failed check in
    // click(). The name and the type T must both match.
    template <typename T = QWidget> static T *child(QWidget *root, const char *name)
    {
        return root ? root->findChild<T *>(QLatin1String(name)) : nullptr;
    }

    // ASSERT_NE leaves only this helper, not the calling test. A test that needs the click to have
    // worked must therefore check its effect afterwards.
    static void click(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    // The new device signs in without a key and picks the QR choice: its link dialog.
    QWidget *newDeviceShowsItsCode()
    {
        auto *screen = new LoginScreen(*context);
        navigator()->pushAndRemoveAll(screen);
        for (const auto &[name, text] :
            { std::pair { "usernameField", "alice" }, { "passwordField", "secret" } }) {
            QLineEdit *editor = screen->findChild<FormTextField *>(QLatin1String(name))->editor();
            editor->setFocus();
            QTest::keyClicks(editor, QLatin1String(text));
        }
        // Return in the password field submits the form, so both fields have to be filled by now.
        QTest::keyClick(
            screen->findChild<FormTextField *>(QStringLiteral("passwordField"))->editor(), Qt::Key_Return);
        // EXPECT is used because ASSERT cannot stand in a function that returns a value. If a
        // dialog does not come in time the result is null, which is why callers check the link
        // before using it.
        EXPECT_TRUE(waitFor([&] { return overlay("keyRestoreChoiceDialog") != nullptr; }));
        click(child(overlay("keyRestoreChoiceDialog"), "restoreByQrButton"));
        EXPECT_TRUE(waitFor([&] { return overlay("deviceLinkDialog") != nullptr; }));
        return overlay("deviceLinkDialog");
    }

    // The old device opens its scanner and reads the new device's code from a picture file.
    void oldDeviceScans(QWidget *linkDialog)
    {
        const QPixmap code = child<QLabel>(linkDialog, "linkQrCode")->pixmap();
        const QString path = folder.filePath(QStringLiteral("code.png"));
        ASSERT_TRUE(code.save(path));
        // Started without waiting for its end, because the steps below have to act on the scanner
        // that it opens.
        detach(old->page->view()->shareKeyByQr(), QStringLiteral("test: share"));
        ASSERT_TRUE(waitFor([&] { return old->scanner() != nullptr; }));
        // The path is scripted before the click, so the answer is ready when the button asks for a
        // file.
        old->dialogs->answer(path);
        click(child(old->scanner(), "openImageButton"));
    }

    bool reachesHome()
    {
        return waitFor([&] { return qobject_cast<UsersListScreen *>(navigator()->top()) != nullptr; });
    }

    // Requests whose path begins with prefix.
    int requests(const QString &prefix) const
    {
        // Goes over everything the server has recorded, whichever device sent it. The prefix
        // leaves out what follows it in the path, such as a session id.
        int count = 0;
        for (const TestServer::RecordedRequest &request : server.requests())
            count += request.path.startsWith(prefix) ? 1 : 0;
        return count;
    }

    // Declared first and so destroyed last among these members: the old device's context was made
    // for this server's origin.
    TestServer server;
    TestServer::CreatedUser alice;
    QByteArray accountPublicKey;
    QString accountKey;
    std::unique_ptr<OldDevice> old;
    QTemporaryDir folder;
};

// The whole successful path. The new device shows its code, the old device reads it and confirms
// the fingerprint, and the new device collects the key at its next poll. The last step proves that
// the key works, not just that its text matches.
TEST_F(DeviceLinkingTest, TheKeyTravelsByTheCodesPictureAndBothDevicesOpenOneEnvelope)
{
    QWidget *link = newDeviceShowsItsCode();
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(screenshot(QStringLiteral("linking_new_device_ru.png")));
    const QString newFingerprint = child<QLabel>(link, "fingerprint")->text();
    EXPECT_EQ(newFingerprint.size(), 12);

    // Another QR text (a web address) does nothing.
    runTask(old->page->view()->onLinkCodeScanned({ QStringLiteral("https://velmora.example/user/bob") }));
    EXPECT_TRUE(old->navigator()->overlays().isEmpty());
    EXPECT_EQ(requests(QStringLiteral("/sync/get_session/")), 0);

    oldDeviceScans(link);
    ASSERT_TRUE(waitFor([&] { return old->overlay("linkConfirmDialog") != nullptr; }));
    QWidget *confirm = old->overlay("linkConfirmDialog");
    EXPECT_EQ(child<QLabel>(confirm, "fingerprint")->text(), newFingerprint);
    old->window->grab().save(testOutputDir() + QStringLiteral("/linking_confirm_ru.png"));
    // While one code is handled, the camera's further sightings are dropped.
    runTask(old->page->view()->onLinkCodeScanned({ qobject_cast<DeviceLinkDialog *>(link)->linkCode() }));
    EXPECT_EQ(old->navigator()->overlays().size(), 1);

    click(child(confirm, "confirmButton"));
    // Both conditions matter: the confirmation must be gone and the scanner must have closed
    // itself, which happens only after a successful transfer.
    ASSERT_TRUE(waitFor([&] { return old->scanner() == nullptr && old->navigator()->overlays().isEmpty(); }));
    // The new device polls on the fake clock, so without this step it would not ask for the key
    // and the wait for home would run out.
    clock->advance(DeviceLinkDialog::pollIntervalMs());
    ASSERT_TRUE(reachesHome());
    EXPECT_EQ(secure->peek(kEntry), accountKey);
    EXPECT_GE(requests(QStringLiteral("/sync/complete/")), 1);
    // No session may stay behind on the server once the key has been collected.
    EXPECT_EQ(TestSyncSessions::of(server).count(), 0);

    // The two devices share one account, so the peer key on both sides is the account's own public
    // key. The new device can open the envelope only if it now holds the matching private key.
    const QString envelope
        = runTask(e2eeManager(*old->context).encryptForPeer(QStringLiteral("привет"), accountPublicKey));
    EXPECT_EQ(
        runTask(e2eeManager(*context).decryptFromPeer(envelope, accountPublicKey)), QStringLiteral("привет"));
}

TEST_F(DeviceLinkingTest, TheOldDevicesCameraReadsTheCodeOnceAndLooksAgainAfterAFailedTransfer)
{
    QWidget *link = newDeviceShowsItsCode();
    ASSERT_NE(link, nullptr);
    auto &cameras = dynamic_cast<ScriptedCameras &>(old->context->cameras());
    // The camera has to be present before the scanner opens, since the feed fetched below is the
    // one that the scanner started.
    cameras.setPresent(true);
    detach(old->page->view()->shareKeyByQr(), QStringLiteral("test: share"));
    ASSERT_TRUE(waitFor([&] { return old->scanner() != nullptr; }));
    // A QPointer turns null when the feed is destroyed, so the check near the end also shows that
    // this same feed outlived the failed transfer.
    QPointer<ScriptedCameraFeed> feed = cameras.lastFeed();
    ASSERT_TRUE(feed && feed->isRunning());

    // The new device's screen as the old device's camera sees it: askew, with noise.
    const QImage code = child<QLabel>(link, "linkQrCode")
                            ->pixmap()
                            .toImage()
                            .scaled(320, 320, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QImage frame = syntheticCameraFrame({ { code, QPointF(700, 340) } }, -4.0, 29);
    // The frame is delivered again at every check, as a camera would do, so a single frame that
    // gives no result does not fail the test.
    ASSERT_TRUE(waitFor([&] {
        feed->deliver(frame);
        return old->overlay("linkConfirmDialog") != nullptr;
    }));
    EXPECT_EQ(child<QLabel>(old->overlay("linkConfirmDialog"), "fingerprint")->text(),
        child<QLabel>(link, "fingerprint")->text());
    // The camera goes on seeing the code while the user compares: one code, one transfer.
    for (int i = 0; i < 20; ++i) {
        feed->deliver(frame);
        ASSERT_TRUE(waitForPosted());
    }
    // A round trip to the server gives a stray lookup the chance to be recorded before the count.
    // Without it, the count could be 1 just because a second request was still on its way.
    ASSERT_TRUE(serverRoundTrip(server.origin()));
    EXPECT_EQ(requests(QStringLiteral("/sync/get_session/")), 1);
    EXPECT_FALSE(old->scanner()->frameReader()->isScanning());

    // Stopped only now, because the confirmation needed the session from the server. Confirming
    // must then fail, show a snack bar and set the frame reader scanning again on the open
    // scanner.
    server.stop();
    click(child(old->overlay("linkConfirmDialog"), "confirmButton"));
    ASSERT_TRUE(waitFor([&] { return old->navigator()->currentSnackBar() != nullptr; }));
    ASSERT_NE(old->scanner(), nullptr);
    EXPECT_TRUE(waitFor([&] { return old->scanner()->frameReader()->isScanning(); }));
    EXPECT_TRUE(feed && feed->isRunning());

    click(child(link, "cancelButton"));
    EXPECT_TRUE(reachesHome());
}

TEST_F(DeviceLinkingTest, TheLinkDialogAndTheConfirmationInEnglish)
{
    // Each device has its own context and locale, so both are switched, and before any of the
    // dialogs is built.
    context->locale().setLanguage(QStringLiteral("en"));
    old->context->locale().setLanguage(QStringLiteral("en"));
    QWidget *link = newDeviceShowsItsCode();
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(screenshot(QStringLiteral("linking_new_device_en.png")));
    oldDeviceScans(link);
    ASSERT_TRUE(waitFor([&] { return old->overlay("linkConfirmDialog") != nullptr; }));
    EXPECT_TRUE(screenshotOf(old->window.get(), QStringLiteral("linking_confirm_en.png")));
    click(child(old->overlay("linkConfirmDialog"), "cancelButton"));
    click(child(link, "cancelButton"));
    EXPECT_TRUE(reachesHome());
}

// The new device shows the fingerprint of the key it made, the old device that of the key the
// server returned. Swapping the key in between makes them differ, which is what the user is asked
// to notice.
TEST_F(DeviceLinkingTest, AReplacedSessionKeyShowsAnotherFingerprintAndCancellingSendsNothing)
{
    QWidget *link = newDeviceShowsItsCode();
    ASSERT_NE(link, nullptr);
    const QString sessionId = qobject_cast<DeviceLinkDialog *>(link)->sessionId();
    const QByteArray intruder = E2eeManager::newKeyPair().publicKey;
    // The order counts: the new device has already drawn its fingerprint, and the old device has
    // not yet fetched the session.
    ASSERT_TRUE(
        TestSyncSessions::of(server).replacePublicKey(sessionId, QString::fromLatin1(intruder.toBase64())));
    oldDeviceScans(link);
    ASSERT_TRUE(waitFor([&] { return old->overlay("linkConfirmDialog") != nullptr; }));
    QWidget *confirm = old->overlay("linkConfirmDialog");
    EXPECT_NE(child<QLabel>(confirm, "fingerprint")->text(), child<QLabel>(link, "fingerprint")->text());
    click(child(confirm, "cancelButton"));
    ASSERT_TRUE(waitFor([&] { return old->scanner() == nullptr && old->navigator()->overlays().isEmpty(); }));
    EXPECT_EQ(requests(QStringLiteral("/sync/send/")), 0);
    // The session is still open at this point, as only the old device has cancelled, so it can be
    // looked up and seen to hold no key.
    EXPECT_FALSE(TestSyncSessions::of(server).get(sessionId)->sentKey);

    // Cancelling on the new device closes the session and sign-in makes new keys.
    click(child(link, "cancelButton"));
    ASSERT_TRUE(reachesHome());
    EXPECT_TRUE(waitFor([&] { return requests(QStringLiteral("/sync/complete/")) == 1; }));
    // Checked first, because an empty store would also differ from the account's key and let the
    // next line pass without any new key.
    ASSERT_TRUE(secure->peek(kEntry));
    EXPECT_NE(secure->peek(kEntry), accountKey);
}

TEST_F(DeviceLinkingTest, AnUnreachableServerAtSendingLeavesTheScannerOpen)
{
    QWidget *link = newDeviceShowsItsCode();
    ASSERT_NE(link, nullptr);
    oldDeviceScans(link);
    ASSERT_TRUE(waitFor([&] { return old->overlay("linkConfirmDialog") != nullptr; }));
    // Reading the code and showing the confirmation needed the server, so it stops only after that
    // dialog is up. This puts the failure in the sending step.
    server.stop();
    click(child(old->overlay("linkConfirmDialog"), "confirmButton"));
    ASSERT_TRUE(waitFor([&] { return old->navigator()->currentSnackBar() != nullptr; }));
    EXPECT_EQ(old->navigator()->currentSnackBar()->accessibleName(),
        QStringLiteral("Ошибка передачи. Проверьте соединение."));
    // The confirmation closes but the scanner stays, so the user can try again without starting
    // over.
    EXPECT_TRUE(waitFor([&] { return old->navigator()->overlays().isEmpty(); }));
    EXPECT_NE(old->scanner(), nullptr);

    // The new device gives up waiting: sign-in goes on with new keys.
    click(child(link, "cancelButton"));
    EXPECT_TRUE(reachesHome());
}

TEST_F(DeviceLinkingTest, AShortEncryptedKeyEndsTheWaitWithTheErrorAndNewKeys)
{
    QWidget *link = newDeviceShowsItsCode();
    ASSERT_NE(link, nullptr);
    const QString sessionId = qobject_cast<DeviceLinkDialog *>(link)->sessionId();
    // Sent through the old device's API client directly, past its scanner and confirmation. The
    // base64 and the public key are well formed, so the request is accepted and the new device is
    // the one to reject the 27 bytes.
    runTask(old->context->api().sendSyncKey(sessionId, QString::fromLatin1(QByteArray(27, 'x').toBase64()),
        QString::fromLatin1(E2eeManager::newKeyPair().publicKey.toBase64())));
    clock->advance(DeviceLinkDialog::pollIntervalMs());
    // The snack bar may be absent or show another message at first, so its presence is tested
    // before its text on every check.
    ASSERT_TRUE(waitFor([&] {
        return navigator()->currentSnackBar()
            && navigator()->currentSnackBar()->accessibleName()
            == QStringLiteral("Ошибка синхронизации. Попробуйте снова.");
    }));
    ASSERT_TRUE(reachesHome());
    EXPECT_NE(secure->peek(kEntry), accountKey);
}

// No camera is made present here, unlike in the camera test. The scanner must still open, say that
// there is no camera and leave the picture file as a way in.
TEST_F(DeviceLinkingTest, TheScannerWithoutACameraKeepsTheImageButton)
{
    detach(old->page->view()->shareKeyByQr(), QStringLiteral("test: share"));
    ASSERT_TRUE(waitFor([&] { return old->scanner() != nullptr; }));
    EXPECT_EQ(child<QLabel>(old->scanner(), "cameraStatus")->text(), QStringLiteral("Камера недоступна"));
    EXPECT_TRUE(child(old->scanner(), "openImageButton")->isVisible());
    EXPECT_TRUE(screenshotOf(old->window.get(), QStringLiteral("linking_scanner_ru.png")));
}

} // namespace
