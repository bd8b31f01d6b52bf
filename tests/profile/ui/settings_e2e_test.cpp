// The settings page in a running client on the test server, driven only by
// real clicks and keys: opened from the home, the personal data typed and
// saved (another client reads it), the avatar and banner picked and one
// deleted, then signing out, signing in again and deleting the account.
#include "core/app/locale_provider.h"
#include "core/app/screen_registry.h"
#include "core/net/socket_connection_state.h"
#include "core/ui/navigation/core_screens.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/shell/main_window.h"
#include "core/ui/widgets/form_text_field.h"
#include "home/ui/home_screens.h"
#include "home/ui/users_list_screen.h"
#include "home/users_list_screen_view.h"
#include "platform/file_dialogs.h"
#include "profile/ui/profile_picture.h"
#include "profile/ui/profile_screens.h"
#include "profile/ui/settings_screen.h"
#include "profile/ui/settings_screen_view.h"
#include "security/ui/login_screen.h"
#include "security/ui/security_screens.h"
#include "profile/ui/page_driver.h"
#include "support/test_client.h"
#include "support/wait_until.h"

#include <QImage>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Anna's client is the one behind the window; the reader has no screen and just asks the server's
// API. What the reader gets has therefore passed through the server and can't come from state held
// by anna's page.
class SettingsEndToEndTest : public ::testing::Test
{
protected:
    // The order counts: both clients are built on a server that is already running, and the
    // screens are registered before a test can navigate. The window has to be exposed before real
    // clicks are sent to it, and a failed ASSERT here keeps the test body from running.
    void SetUp() override
    {
        server.start();
        anna = std::make_unique<TestClient>(server, QStringLiteral("anna"));
        reader = std::make_unique<TestClient>(server, QStringLiteral("reader"));
        ScreenRegistry &screens = anna->context->screens();
        registerCoreScreens(screens);
        registerSecurityScreens(screens);
        registerHomeScreens(screens);
        registerProfileScreens(screens);
        window = std::make_unique<MainWindow>();
        window->resize(480, 820);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // The window goes first because its screens were built with a reference to anna's context.
    void TearDown() override
    {
        window.reset();
        // Widgets given to deleteLater are destroyed here, while anna's context still exists. The
        // null receiver covers every object waiting in this thread.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        reader.reset();
        anna.reset();
    }

    Navigator *navigator() const { return window->navigator(); }
    // Null while any other kind of page is on top, so a wait has to test it before it calls
    // view().
    SettingsScreen *settings() const { return qobject_cast<SettingsScreen *>(navigator()->top()); }
    // Searches the top page by object name, afresh on each call, so a page that has been rebuilt
    // gives its new widget. Null when there is no page or no match.
    template <class T = QWidget> T *part(const char *name) const
    {
        QWidget *top = navigator()->top();
        return top ? top->findChild<T *>(QLatin1String(name)) : nullptr;
    }
    // The lookup handed on returns this same pointer, so the widget must stay alive until the
    // click is done. clickPart hands on a search by name instead.
    void click(QWidget *widget)
    {
        clickWhenShown([widget] { return widget; }, "widget");
    }
    void clickPart(const char *name)
    {
        clickWhenShown([this, name] { return part(name); }, name);
    }
    void clickOverlay(const char *name)
    {
        clickWhenShown([this, name] { return overlayPart(navigator(), name); }, name);
    }
    // Replaces the field's text as a person would: select all, delete, type.
    void retype(const char *name, const QString &text)
    {
        auto *field = part<FormTextField>(name);
        // A failed ASSERT leaves just this helper: the failure is recorded, and the test goes on
        // after the call.
        ASSERT_NE(field, nullptr) << name;
        QLineEdit *editor = field->editor();
        click(editor);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Delete);
        // The text travels in the event itself under Key_unknown, so Cyrillic letters need no Qt
        // key code. The loop goes by UTF-16 units: a character outside the basic plane would
        // arrive as two events.
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    QString snack() const { return snackText(navigator()); }
    QString t(const char *key) const { return anna->context->locale().translate(QLatin1String(key)); }
    // The cast is unchecked: it relies on the test client's context carrying ScriptedFileDialogs.
    ScriptedFileDialogs &dialogs() const { return static_cast<ScriptedFileDialogs &>(anna->context->fileDialogs()); }

    // Home, then its settings button; back when the page has loaded.
    void openSettingsFromHome()
    {
        auto *home = qobject_cast<UsersListScreen *>(navigator()->top());
        ASSERT_NE(home, nullptr);
        ASSERT_TRUE(waitUntil([&] { return !home->view().isLoading(); }));
        clickPart("openSettingsButton");
        // The order of the conditions matters: settings() is null until the page is on top, and
        // the save button is looked for once loading is over.
        ASSERT_TRUE(waitUntil([&] { return settings() && !settings()->view()->isLoading() && part("save_changes"); }));
    }
    // The ending of the name chooses the image format. A failed save is recorded, but the path is
    // returned all the same.
    QString picturePath(const QString &name, QColor colour)
    {
        QImage picture(48, 32, QImage::Format_RGB32);
        picture.fill(colour);
        const QString path = anna->folder->filePath(name);
        EXPECT_TRUE(picture.save(path));
        return path;
    }

    TestServer server;
    std::unique_ptr<TestClient> anna;
    std::unique_ptr<TestClient> reader;
    std::unique_ptr<MainWindow> window;
};

// Each stage builds on the one before: deleting the banner needs the upload, signing in needs the
// sign-out. The waits between them are ASSERTs, so a stage that never finishes ends the test
// there.
TEST_F(SettingsEndToEndTest, ThePersonalDataPicturesSignOutAndDeletionWorkThroughThePage)
{
    navigator()->pushAndRemoveAll(
        new UsersListScreen(*anna->context, anna->id(), QStringLiteral("anna"), std::nullopt), PageTransition::none());
    ASSERT_TRUE(anna->connect());
    openSettingsFromHome();

    retype("nameField", QStringLiteral("Анна Петрова"));
    retype("handleField", QStringLiteral("@anna_p"));
    retype("bioField", QStringLiteral("Люблю чай"));
    retype("statusField", QStringLiteral("На связи"));
    clickPart("save_changes");
    // Without this wait the reader could ask before the save had reached the server.
    ASSERT_TRUE(waitUntil([&] { return snack() == t("profile_saved"); }));
    const QJsonObject read = runTask(reader->api().getProfile(anna->id()));
    EXPECT_EQ(read.value("username").toString(), QString("Анна Петрова"));
    EXPECT_EQ(read.value("handle").toString(), QString("anna_p"));
    EXPECT_EQ(read.value("bio").toString(), QString("Люблю чай"));
    EXPECT_EQ(read.value("status_text").toString(), QString("На связи"));

    const QString uploads = server.origin().toString() + QStringLiteral("/api/uploads/");
    for (const char *which : { "avatar", "banner" }) {
        // The answer is queued before the click, so the dialog has one to give when choose_gallery
        // asks for a file.
        dialogs().answer(picturePath(QLatin1String(which) + ".png", Qt::darkCyan));
        clickPart(which);
        clickOverlay("choose_gallery");
        ASSERT_TRUE(waitUntil([&] {
            auto *picture = part<ProfilePicture>(which);
            // The address must lie under the server's uploads, which proves that the picture shown
            // is the uploaded one and not the local file.
            return picture && picture->hasPicture() && picture->source().toString().startsWith(uploads);
        })) << which;
    }

    clickPart("banner");
    clickOverlay("delete");
    ASSERT_TRUE(waitUntil([&] { return snack() == t("image_deleted"); }));
    ASSERT_TRUE(waitUntil([&] { return part<ProfilePicture>("banner") && !part<ProfilePicture>("banner")->hasPicture(); }));
    EXPECT_TRUE(runTask(reader->api().getProfile(anna->id())).value("banner_url").toString().isEmpty());
    // The avatar must survive: deleting one picture leaves the other alone.
    EXPECT_FALSE(runTask(reader->api().getProfile(anna->id())).value("avatar_url").toString().isEmpty());

    clickPart("logout");
    ASSERT_TRUE(waitUntil([&] { return navigator()->pages().size() == 1
                                    && qobject_cast<LoginScreen *>(navigator()->top()); }));
    // The server learns of the closed socket a little later than the client, hence a wait here and
    // a plain check below.
    ASSERT_TRUE(waitUntil([&] { return server.socketCount(anna->id()) == 0; }));
    EXPECT_EQ(anna->context->socket().state(), SocketConnectionState::disconnected);

    // Signing in again, with the key the key store kept.
    auto *login = navigator()->top();
    for (const auto &[field, text] : { std::pair { "usernameField", anna->user.username },
             std::pair { "passwordField", anna->user.password } }) {
        auto *f = login->findChild<FormTextField *>(QLatin1String(field));
        ASSERT_NE(f, nullptr) << field;
        click(f->editor());
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, f->editor(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    QTest::keyClick(login->findChild<FormTextField *>(QStringLiteral("passwordField"))->editor(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<UsersListScreen *>(navigator()->top()) != nullptr; }, 20000));
    openSettingsFromHome();

    clickPart("delete_account");
    clickOverlay("delete_forever");
    ASSERT_TRUE(waitUntil([&] { return navigator()->pages().size() == 1
                                    && qobject_cast<LoginScreen *>(navigator()->top()); }, 20000));
    EXPECT_EQ(server.accounts().find(anna->id()), nullptr);
    // Reaching the login screen doesn't prove success, because a failed deletion ends there too,
    // with this snack.
    EXPECT_NE(snack(), t("delete_error"));
}

} // namespace
