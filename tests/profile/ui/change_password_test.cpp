// The settings page's password dialog against the test server, with real clicks.
#include "core/app/app_context.h"
#include "core/app/locale_provider.h"
#include "core/net/api_client.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/widgets/form_text_field.h"
#include "platform/secure_store.h"
#include "profile/ui/change_password_dialog.h"
#include "profile/ui/settings_screen.h"
#include "server/test_server.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/screen_fixture.h"
#include "support/server_round_trip.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs the real settings page against a server living in the same process, so a test can compare
// what the dialog shows with what the server stored. Each test starts with one signed-in account,
// "anna" with the password "old secret".
class ChangePasswordTest : public ScreenFixture
{
protected:
    // The server starts before the base class sets up, so serverOrigin() already has a running
    // server to answer for. The token is stored before the page is built, so the page finds the
    // user signed in.
    void SetUp() override
    {
        server.start();
        me = server.createUser(QStringLiteral("anna"), QStringLiteral("old secret"));
        ScreenFixture::SetUp();
        secure->put(QStringLiteral("jwt_token"), me.token);
        settings = new SettingsScreen(*context, me.id, QStringLiteral("Анна"), {});
        navigator()->pushAndRemoveAll(settings, PageTransition::none());
    }

    QUrl serverOrigin() const override { return server.origin(); }

    // Waits for the widget to show before clicking its centre. A null widget is reported here
    // rather than dereferenced, but the assertions return only from this helper, so the calling
    // test goes on.
    void click(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([widget] { return widget->isVisible(); }));
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    // Searches the navigator's overlays afresh on each call, so nullptr serves the tests as the
    // sign that the dialog has closed.
    ChangePasswordDialog *dialog() const
    {
        for (QWidget *content : navigator()->overlays()) {
            if (auto *d = qobject_cast<ChangePasswordDialog *>(content))
                return d;
        }
        return nullptr;
    }
    // Opens the dialog from its entry and types both passwords.
    ChangePasswordDialog *openDialog(const QString &oldPassword, const QString &newPassword)
    {
        // The entry shows once the page has loaded the profile.
        QWidget *entry = nullptr;
        // Each poll looks the entry up again. After a timeout it can therefore be found yet still
        // hidden; only an entry that was not found ends the helper early.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            entry = settings->findChild<QWidget *>(QStringLiteral("change_password_title"));
            return entry && entry->isVisible();
        }));
        // ASSERT macros need a function returning void, so this helper reports with EXPECT and
        // hands back nullptr for the test to check.
        if (!entry)
            return nullptr;
        QTest::mouseClick(entry, Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([this] { return dialog() != nullptr; }));
        ChangePasswordDialog *d = dialog();
        if (!d)
            return nullptr;
        EXPECT_EQ(d->oldPasswordField()->editor()->echoMode(), QLineEdit::Password);
        EXPECT_EQ(d->newPasswordField()->editor()->echoMode(), QLineEdit::Password);
        // Each character goes to the editor as a press and release that carries its text.
        // Qt::Key_unknown is enough because the field inserts the text, so letters without a key
        // code of their own work too. The text is added to whatever the field already holds.
        for (auto [field, text] :
            { std::pair { d->oldPasswordField(), oldPassword }, { d->newPasswordField(), newPassword } })
            for (const QChar ch : text)
                QTest::sendKeyEvent(
                    QTest::Click, field->editor(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
        return d;
    }
    // Reads the message from the bar's accessible name. With no bar it is empty, which lets a test
    // compare with QString() to show that nothing was said.
    QString snack() const
    {
        QWidget *bar = navigator()->currentSnackBar();
        return bar ? bar->accessibleName() : QString();
    }
    int requests() const { return server.requestCount(QStringLiteral("/change_password")); }

    TestServer server;
    TestServer::CreatedUser me;
    // The page that openDialog() searches. A test that opens another window must point this at the
    // new page first.
    SettingsScreen *settings = nullptr;
};

TEST_F(ChangePasswordTest, TheSavedPasswordIsTrimmedAndSignsIn)
{
    // A field left empty keeps the dialog open and sends nothing.
    ChangePasswordDialog *d = openDialog(QStringLiteral("old secret"), QStringLiteral("   "));
    // The new password is three spaces, so this also shows that blanks alone count as an empty
    // field.
    ASSERT_TRUE(d);
    click(d->findChild<QWidget *>(QStringLiteral("saveButton")));
    // A full exchange with the server comes before the count, so a request sent by mistake would
    // have had time to arrive.
    ASSERT_TRUE(serverRoundTrip(server.origin()));
    EXPECT_EQ(dialog(), d);
    EXPECT_EQ(requests(), 0);
    click(d->findChild<QWidget *>(QStringLiteral("cancelButton")));
    ASSERT_TRUE(QTest::qWaitFor([this] { return dialog() == nullptr; }));

    // One password has a leading space and the other a trailing one. The change succeeds only if "
    // old secret" reaches the check as "old secret", and the server must then hold "brand new"
    // without its last space.
    d = openDialog(QStringLiteral(" old secret"), QStringLiteral("brand new "));
    click(d->findChild<QWidget *>(QStringLiteral("saveButton")));
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return snack() == context->locale().translate("password_changed"); }));
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(server.accounts().find(me.id)->password, QString("brand new"));
    // The change leaves the stored token as it was, so the user stays signed in.
    EXPECT_EQ(secure->peek(QStringLiteral("jwt_token")), me.token);
    EXPECT_TRUE(runTask(context->api().login("brand new", "anna")).contains("user"));
}

TEST_F(ChangePasswordTest, AFailureClosesTheDialogWithTheServersTextOrNetworkError)
{
    struct Case
    {
        const char *what;
        std::function<void()> arrange;
        QString message;
    };
    // The order matters: the last case stops the server and nothing starts it again, so a case
    // added after it would find no server.
    const Case cases[] = {
        { "wrong old password", [] {}, "Неверный текущий пароль" },
        { "error body that is no JSON object",
            [&] {
                server.answerWith(QStringLiteral("/change_password"), 502, "<html>Bad gateway</html>", 1);
            },
            "Network error" },
        { "server unreachable", [&] { server.stop(); }, "Network error" },
    };
    for (const Case &c : cases) {
        openWindow();
        settings = new SettingsScreen(*context, me.id, QStringLiteral("Анна"), {});
        navigator()->pushAndRemoveAll(settings, PageTransition::none());
        // The failure is arranged after the page is pushed and before the dialog is opened, so it
        // is in place when the save button is pressed.
        c.arrange();
        ChangePasswordDialog *d = openDialog(QStringLiteral("not it"), QStringLiteral("other"));
        ASSERT_TRUE(d) << c.what;
        click(d->findChild<QWidget *>(QStringLiteral("saveButton")));
        // Waits up to 20 seconds, longer than the default, as a failing connection may take its
        // time. On a timeout the text actually shown is printed.
        EXPECT_TRUE(QTest::qWaitFor([&] { return snack() == c.message; }, 20000))
            << c.what << ": " << snack().toStdString();
        EXPECT_EQ(dialog(), nullptr) << c.what;
    }
    // The account is read directly from the server object, which still answers after stop(). None
    // of the three attempts may have altered the password.
    EXPECT_EQ(server.accounts().find(me.id)->password, QString("old secret"));
}

TEST_F(ChangePasswordTest, ADialogClosedDuringTheRequestShowsNothing)
{
    // The server holds the request back, which keeps it in flight for as long as the test needs.
    server.stall(QStringLiteral("/change_password"));
    ChangePasswordDialog *d = openDialog(QStringLiteral("old secret"), QStringLiteral("new"));
    click(d->findChild<QWidget *>(QStringLiteral("saveButton")));
    // Cancelling before the request has reached the server would test a different path, so the
    // click waits until exactly one is held.
    ASSERT_TRUE(QTest::qWaitFor([this] { return server.stalledCount() == 1; }));
    click(d->findChild<QWidget *>(QStringLiteral("cancelButton")));
    ASSERT_TRUE(QTest::qWaitFor([this] { return dialog() == nullptr; }));
    // The request now ends (as a failure) with nobody left to tell.
    LogCapture log;
    server.stop();
    // The log line is the only sign that the client has dealt with the failure. Events still
    // queued are then run, so a late message would appear before the check for none.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("ApiClient: the password was not changed"); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(snack(), QString());
    EXPECT_EQ(navigator()->top(), settings);
}

TEST_F(ChangePasswordTest, Screenshots)
{
    for (const char *language : { "ru", "en" }) {
        // The language is set before the window and page are built, so their texts are made in it
        // from the start.
        context->locale().setLanguage(QLatin1String(language));
        openWindow();
        settings = new SettingsScreen(*context, me.id, QStringLiteral("Анна"), {});
        navigator()->pushAndRemoveAll(settings, PageTransition::none());
        ASSERT_TRUE(openDialog(QStringLiteral("old"), QStringLiteral("new")));
        EXPECT_TRUE(screenshot(QStringLiteral("change_password_dialog_%1.png").arg(QLatin1String(language))));
        // Closed before the window goes: an open dialog's waiting step would be left behind.
        navigator()->pop();
        ASSERT_TRUE(QTest::qWaitFor([&] { return navigator()->overlays().isEmpty(); }));
        QCoreApplication::processEvents();
    }
}

} // namespace
