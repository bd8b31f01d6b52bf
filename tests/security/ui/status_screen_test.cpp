/*
 * Checks the full-page notices for maintenance, a required update and a ban, first their texts
 * through plain function calls, then whole screens operated with synthetic mouse and key events.
 * The fixture starts a test server before the common screen set-up, so requests made by the app
 * context end at that server and can be read back. Screens are either built directly with chosen
 * arguments or brought up by a refused API request. Steps within a test build on each other:
 * opened addresses, request counts and the navigator's stack carry over from one step to the next.
 */
#include "core/app/app_context.h"
#include "core/net/api_client.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/placeholder_screen.h"
#include "core/ui/navigation/status_screen_route.h"
#include "core/ui/shell/main_window.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/material_button.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "security/ui/security_screens.h"
#include "security/ui/status_screen.h"
#include "security/ui/status_screen_view.h"
#include "server/test_server.h"
#include "support/run_task.h"
#include "support/scoped_time_zone.h"
#include "support/screen_fixture.h"
#include "support/server_round_trip.h"
#include "support/temp_home.h"

#include <QApplication>
#include <QDesktopServices>
#include <QJsonDocument>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Takes the place of the browser. QDesktopServices calls a handler by the name of its slot, so
// open has to be a slot of a class with Q_OBJECT, and the .moc include at the end of the source
// supplies the meta-object code for it.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Addresses in the order they were handed over. Nothing clears the list, so later checks
    // compare with the running total.
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened.append(url); }
};

TEST(StatusScreenView, BanTermIsPermanentOrTheWrittenClockTime)
{
    struct Case
    {
        // Made the local time zone for the row, so that rows with the same input can show whether
        // the zone matters.
        const char *zone;
        // A missing value, an empty string and the text "None" are separate rows because all three
        // have to mean a ban without end.
        std::optional<QString> until;
        QString term;
    };
    // Day and month have no leading zero, hour and minute have two digits, and seconds are
    // dropped. The Dushanbe row crosses a year: 23:30 at -01:00 is 00:30 UTC on 1 January, and
    // five hours ahead of that is 05:30. Text that is no valid date, such as month 13 or hour 25,
    // comes back unchanged and without "до".
    const Case cases[] = {
        { "UTC", std::nullopt, "пожизненно" },
        { "UTC", "", "пожизненно" },
        { "UTC", "None", "пожизненно" },
        // A server time in UTC written with "Z" shows the same clock time everywhere.
        { "UTC", "2025-03-05T09:07:00Z", "до 5.3.2025 09:07" },
        { "Asia/Tashkent", "2025-03-05T09:07:00Z", "до 5.3.2025 09:07" },
        { "America/New_York", "2025-03-05T09:07:00.123456Z", "до 5.3.2025 09:07" },
        { "UTC", "2025-11-20 18:30:59", "до 20.11.2025 18:30" },
        { "UTC", "2025-03-05", "до 5.3.2025 00:00" },
        // An explicit offset is converted to local time.
        { "UTC", "2025-03-05T09:07:00+03:00", "до 5.3.2025 06:07" },
        { "Asia/Dushanbe", "2025-12-31T23:30:00-01:00", "до 1.1.2026 05:30" },
        { "UTC", "soon", "soon" },
        { "UTC", "2025-13-40T10:00:00", "2025-13-40T10:00:00" },
        { "UTC", "2025-03-05T25:61:00", "2025-03-05T25:61:00" },
    };
    for (const Case &c : cases) {
        // Built inside the loop so that the row's zone is in force before banTerm converts
        // anything to local time.
        ScopedTimeZone zone(c.zone);
        EXPECT_EQ(StatusScreenView::banTerm(c.until), c.term)
            << c.until.value_or("(none)").toStdString() << " in " << c.zone;
    }
    // A reason of "None" counts as no reason and is replaced by the default text, just as the
    // missing term becomes "пожизненно".
    EXPECT_EQ(StatusScreenView::banMessage(std::nullopt, QString("None")),
        QString("Ваш аккаунт временно или полностью заблокирован администратором платформы.\n\n"
                "🗓 Срок блокировки: пожизненно\n📄 Причина: "
                "Нарушение "
                "правил "
                "платформы"));
}

class StatusScreenTest : public ScreenFixture
{
protected:
    void SetUp() override
    {
        // The server starts first, so that serverOrigin() has a live address to give when the base
        // set-up runs. The registration and the navigator need what that set-up creates and
        // therefore follow it.
        port = server.start();
        ScreenFixture::SetUp();
        registerSecurityScreens(context->screens());
        nav = navigator();
    }

    QUrl serverOrigin() const override { return server.origin(); }

    // Hands the new screen to the navigator and drops the pages before it, so a pointer from an
    // earlier call must not be used after the next one. Without a transition the widgets can be
    // looked up and clicked at once.
    StatusScreen *show(StatusType type, std::optional<QString> reason = {}, std::optional<QString> until = {},
        std::optional<QString> updateUrl = {})
    {
        auto *screen = new StatusScreen(*context, { type, reason, until, updateUrl });
        nav->pushAndRemoveAll(screen, PageTransition::none());
        return screen;
    }

    // Searches all depths for a child with both this type and this object name. The result is
    // nullptr if either differs, which the tests use to show that a widget is absent.
    template <typename T> T *find(QWidget *screen, const char *name)
    {
        return screen->findChild<T *>(QLatin1String(name));
    }

    // Each character travels as the text of a key event with an unknown key, so Cyrillic can be
    // typed without a key code for it. There is one event per QChar, so a character outside the
    // basic plane would arrive as two halves.
    void typeText(QWidget *target, const QString &text)
    {
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }

    TestServer server;
    quint16 port = 0;
    Navigator *nav = nullptr;
};

TEST_F(StatusScreenTest, EachNoticeShowsItsTextsAndActions)
{
    StatusScreen *maintenance = show(StatusType::maintenance);
    EXPECT_EQ(find<QLabel>(maintenance, "statusTitle")->text(), QString("Технические работы"));
    // The accessible description holds the message as plain text while text() holds it escaped for
    // display, so the wording is checked on the description.
    EXPECT_TRUE(find<QLabel>(maintenance, "statusMessage")
                    ->accessibleDescription()
                    .startsWith("В данный момент на серверах Velmora ведутся технические работы"));
    EXPECT_EQ(find<QWidget>(maintenance, "appealPanel"), nullptr);
    EXPECT_EQ(maintenance->findChildren<MaterialButton *>().size(), 0);
    EXPECT_TRUE(screenshot("status_maintenance.png"));

    StatusScreen *noAddress = show(StatusType::updateRequired, {}, {}, QString(""));
    EXPECT_EQ(find<QLabel>(noAddress, "statusTitle")->text(), QString("Требуется обновление"));
    EXPECT_EQ(find<QWidget>(noAddress, "downloadUpdateButton"), nullptr)
        << "an empty address gives no button";

    // The schemes that must not be opened are redirected too: if one got through, it would be
    // counted here instead of being started by the desktop.
    UrlCatcher catcher;
    for (const char *scheme : { "https", "http", "file", "javascript", "velmora" })
        QDesktopServices::setUrlHandler(scheme, &catcher, "open");
    StatusScreen *update
        = show(StatusType::updateRequired, {}, {}, QString("https://velmora.app/download?os=win"));
    EXPECT_TRUE(screenshot("status_update_required.png"));
    QTest::mouseClick(find<QWidget>(update, "downloadUpdateButton"), Qt::LeftButton);
    // ASSERT, because first() must not be called on an empty list.
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened.first(), QUrl("https://velmora.app/download?os=win"));
    // These addresses still get a button, but a click on it must open nothing, so the count stays
    // at the 1 from the https address.
    for (const char *address :
        { "file:///etc/passwd", "javascript:alert(1)", "velmora://stickerpack/x", "not a url" }) {
        StatusScreen *odd = show(StatusType::updateRequired, {}, {}, QString(address));
        QTest::mouseClick(find<QWidget>(odd, "downloadUpdateButton"), Qt::LeftButton);
    }
    EXPECT_EQ(catcher.opened.size(), 1) << "only web pages are handed to the browser";
    // Handlers hold for the whole process, so they are removed while the catcher still exists and
    // later tests do not inherit them.
    for (const char *scheme : { "https", "http", "file", "javascript", "velmora" })
        QDesktopServices::unsetUrlHandler(scheme);

    // The server's reason is shown as text, never as markup.
    StatusScreen *banned = show(StatusType::banned, QString("<b>spam</b> & flood"), QString("None"));
    EXPECT_EQ(find<QLabel>(banned, "statusTitle")->text(), QString("Аккаунт заблокирован"));
    const QLabel *message = find<QLabel>(banned, "statusMessage");
    EXPECT_TRUE(message->accessibleDescription().endsWith(
        "🗓 Срок блокировки: пожизненно\n📄 Причина: "
        "<b>spam</b> & flood"));
    EXPECT_TRUE(message->text().contains("&lt;b&gt;spam&lt;/b&gt; &amp; flood"));
    EXPECT_NE(find<QWidget>(banned, "appealField"), nullptr);
    EXPECT_NE(find<QWidget>(banned, "switchAccountButton"), nullptr);
}

TEST_F(StatusScreenTest, AppealIsSentOnceWithTheStoredUserId)
{
    // The appeal takes its id from the preferences, not from a signed-in session; the same 42 is
    // expected in the request body below.
    prefs->setInt("banned_user_id", 42);
    StatusScreen *screen = show(StatusType::banned, QString("Спам"), QString("2025-03-05T09:07:00Z"));
    EXPECT_TRUE(screenshot("status_banned.png"));
    StatusScreenView *view = screen->view();
    auto *field = find<QPlainTextEdit>(screen, "appealField");
    auto *send = find<MaterialButton>(screen, "sendAppealButton");

    QTest::mouseClick(send, Qt::LeftButton);
    // Sends a request of its own through the server first. Without it, a count of 0 could just
    // mean that an appeal was still on its way.
    ASSERT_TRUE(serverRoundTrip(server.origin()));
    EXPECT_EQ(server.requestCount("/appeal_ban"), 0) << "an empty appeal sends nothing";
    EXPECT_FALSE(view->isSending());

    field->setFocus();
    // The spaces at both ends have to be gone from the body that is checked at the end.
    typeText(field, "  Это ошибка, я не спамил.  ");
    QTest::mouseClick(send, Qt::LeftButton);
    // Sending begins within the click itself, so this state is visible before the event loop runs
    // again. The disabled button is what keeps a second click from sending a second appeal.
    EXPECT_TRUE(view->isSending());
    EXPECT_FALSE(send->isEnabled());
    EXPECT_EQ(send->text(), QString("Отправка..."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->appealSent(); }, 5000));
    EXPECT_FALSE(view->isSending());
    // The confirmation takes the place of the field, so the pointers to the field and the button
    // must not be used from here on.
    EXPECT_EQ(find<QWidget>(screen, "appealField"), nullptr);
    EXPECT_EQ(find<QLabel>(screen, "appealSentText")->text(),
        QString("Ваша апелляция успешно отправлена администраторам. Ожидайте решения."));
    EXPECT_TRUE(screenshot("status_banned_appeal_sent.png"));

    // The round trip came before the appeal, so with exactly one appeal counted the last request
    // is that appeal.
    ASSERT_EQ(server.requestCount("/appeal_ban"), 1);
    const QJsonObject body = QJsonDocument::fromJson(server.requests().last().body).object();
    EXPECT_EQ(body.value("user_id").toInteger(), 42);
    EXPECT_EQ(body.value("appeal_text").toString(), QString("Это ошибка, я не спамил."));
}

TEST_F(StatusScreenTest, FailedAppealKeepsTheTextForAnotherTry)
{
    StatusScreen *screen = show(StatusType::banned);
    auto *field = find<QPlainTextEdit>(screen, "appealField");
    auto *send = find<MaterialButton>(screen, "sendAppealButton");
    field->setFocus();
    typeText(field, "Please");
    // The last argument limits the error to one answer, so the second click below reaches the
    // normal route.
    server.answerWithJson("/appeal_ban", 500, QJsonObject { { "error", "boom" } }, 1);
    QTest::mouseClick(send, Qt::LeftButton);
    // Waits for the end of sending, since appealSent() stays false after a failure. The click has
    // already set isSending(), so the wait cannot end too early.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->view()->isSending(); }, 5000));
    EXPECT_FALSE(screen->view()->appealSent());
    ASSERT_NE(nav->currentSnackBar(), nullptr);
    EXPECT_TRUE(nav->currentSnackBar()->accessibleName().startsWith("Ошибка отправки апелляции: "));
    EXPECT_EQ(field->toPlainText(), QString("Please"));
    EXPECT_TRUE(send->isEnabled());

    // Without a stored user id the appeal goes with 0.
    QTest::mouseClick(send, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->view()->appealSent(); }, 5000));
    const QJsonObject body = QJsonDocument::fromJson(server.requests().last().body).object();
    // toInteger() also gives 0 for a missing or non-numeric value, so the type has to be checked
    // separately.
    EXPECT_TRUE(body.value("user_id").isDouble());
    EXPECT_EQ(body.value("user_id").toInteger(), 0);
}

TEST_F(StatusScreenTest, AThemeChangeRebuildsTheNoticeAndKeepsTheAppealBeingWritten)
{
    StatusScreen *screen = show(StatusType::banned);
    // QPointer turns null when the widget is deleted, which makes the rebuild visible without
    // touching a dead pointer.
    QPointer<QPlainTextEdit> field = find<QPlainTextEdit>(screen, "appealField");
    field->setFocus();
    typeText(field, "Draft");
    AppTheme::apply(AppTheme::build(QColor::fromRgba(0xFF673AB7), Brightness::dark));
    ASSERT_TRUE(QTest::qWaitFor([&] { return field.isNull(); })) << "the content is built again";
    auto *rebuilt = find<QPlainTextEdit>(screen, "appealField");
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->toPlainText(), QString("Draft"));
    EXPECT_EQ(screen->view()->appealText(), QString("Draft"));
    // The theme is applied without naming a screen and outlasts this one, so the light theme is
    // put back for later tests.
    AppTheme::apply(AppTheme::build(QColor::fromRgba(0xFF673AB7), Brightness::light));
}

TEST_F(StatusScreenTest, SwitchAccountEmptiesThePreferencesAndOpensTheLoginScreen)
{
    // The theme setting has nothing to do with the account. It is here to show that switching
    // empties the whole store, not just the ban's entries.
    prefs->setInt("myId", 5);
    prefs->setBool("is_hard_banned", true);
    prefs->setString("ban_reason", "spam");
    prefs->setString("theme_mode_str", "ThemeMode.dark");
    StatusScreen *screen = show(StatusType::banned, QString("spam"));
    QTest::mouseClick(find<QWidget>(screen, "switchAccountButton"), Qt::LeftButton);
    EXPECT_TRUE(prefs->keys().isEmpty());
    // A single page means that going back cannot lead to the ban notice.
    ASSERT_EQ(nav->pages().size(), 1);
    EXPECT_EQ(nav->top()->objectName(), QString("LoginScreen"));
}

TEST_F(StatusScreenTest, TheErrorMappingReplacesTheStackWithTheNotice)
{
    // Has to come before the requests, because it ties their errors to the navigator. The two
    // pages pushed next give the notice a stack to replace.
    connectStatusScreen(*context);
    nav->push(new PlaceholderScreen("UsersListScreen"), PageTransition::none());
    nav->push(new PlaceholderScreen("ChatScreen"), PageTransition::none());
    const TestServer::CreatedUser user = server.createUser();
    runTask(context->secureStore().write("jwt_token", user.token));
    server.banUser(user.id, "Флуд", "2030-01-02T03:04:00Z");
    // The caller still gets the ApiError, and by then the notice is already on top, so the checks
    // follow without waiting.
    EXPECT_THROW(runTask(context->api().get(QString("/profile/%1").arg(user.id))), ApiError);
    ASSERT_EQ(nav->pages().size(), 1);
    auto *screen = qobject_cast<StatusScreen *>(nav->top());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->type(), StatusType::banned);
    EXPECT_EQ(screen->reason(), QString("Флуд"));
    EXPECT_TRUE(find<QLabel>(screen, "statusMessage")->accessibleDescription().contains("до 2.1.2030 03:04"));

    // The user is still banned at this point, so the new notice also shows that maintenance goes
    // before a ban.
    server.setMaintenance(true);
    EXPECT_THROW(runTask(context->api().get("/profile/1")), ApiError);
    auto *maintenance = qobject_cast<StatusScreen *>(nav->top());
    ASSERT_NE(maintenance, nullptr);
    EXPECT_EQ(maintenance->type(), StatusType::maintenance);
    EXPECT_EQ(nav->pages().size(), 1);
}

} // namespace

#include "status_screen_test.moc"
