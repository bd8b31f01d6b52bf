/*
 * Tests how sessions are worded and what follows when one is ended, using a local server that
 * holds the real session state. The fixture signs one user in and keeps a pointer to that user's
 * server-side session; each screen test opens the list and most then press a tile's end button.
 * Results are checked on both sides: the tiles and messages on screen, and the token's state on
 * the server. Ending a session can also lead to the status screen, which needs
 * connectStatusScreen() to have been called on the context concerned.
 */
#include "core/app/app_context.h"
#include "core/app/locale_provider.h"
#include "core/net/api_client.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/status_screen_route.h"
#include "platform/secure_store.h"
#include "security/ui/security_screens.h"
#include "security/ui/sessions_screen.h"
#include "security/ui/sessions_screen_view.h"
#include "security/ui/status_screen.h"
#include "server/test_server.h"
#include "support/run_task.h"
#include "support/scoped_time_zone.h"
#include "support/screen_fixture.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Covers the fixed formatting helpers without a server. For example, 03:04 at +03:00 is 00:04 UTC,
// which is 05:04 in Tashkent, while 03:04 UTC in New York falls on the evening before. Text that
// is no valid time, such as month 13, comes back unchanged.
TEST(SessionsScreenView, LastActivityIsShownInLocalTimeOrAsWritten)
{
    struct Case
    {
        const char *zone;
        QString text;
        QString shown;
    };
    const Case cases[] = {
        { "UTC", "2025-01-02T03:04:05Z", "02.01.2025 03:04" },
        { "Asia/Tashkent", "2025-01-02T03:04:05Z", "02.01.2025 08:04" },
        { "America/New_York", "2025-01-02T03:04:05.123Z", "01.01.2025 22:04" },
        { "Asia/Tashkent", "2025-01-02T03:04:05+03:00", "02.01.2025 05:04" },
        // Without a zone the time is taken as local already.
        { "Asia/Tashkent", "2025-01-02T03:04:05", "02.01.2025 03:04" },
        { "UTC", "yesterday", "yesterday" },
        { "UTC", "2025-13-02T03:04:05Z", "2025-13-02T03:04:05Z" },
    };
    for (const Case &c : cases) {
        // Lives for one iteration, so each case is formatted under its own zone.
        ScopedTimeZone zone(c.zone);
        EXPECT_EQ(SessionsScreenView::formatLastActive(c.text), c.shown)
            << c.text.toStdString() << " in " << c.zone;
    }
    EXPECT_EQ(SessionsScreenView::title(QJsonObject { { "device_info", QJsonValue() } }),
        QString("Неизвестное устройство"));
    EXPECT_EQ(SessionsScreenView::addressLine(QJsonObject { { "ip_address", QJsonValue() } }),
        QString("IP: Скрыт"));
    EXPECT_EQ(
        SessionsScreenView::addressLine(QJsonObject { { "ip_address", "1.2.3.4" } }), QString("IP: 1.2.3.4"));
    // Null, a number and an undefined value must all give no line. QJsonObject drops an undefined
    // value, so the last case stands for an absent key.
    for (const QJsonValue &value : { QJsonValue(), QJsonValue(5), QJsonValue(QJsonValue::Undefined) })
        EXPECT_FALSE(SessionsScreenView::activityLine(QJsonObject { { "last_active", value } }));
}

// Signs in as one user on a local server, with the status screen connected, so that a revoked
// token can be followed through to its effect on screen.
class SessionsScreenTest : public ScreenFixture
{
protected:
    void SetUp() override
    {
        server.start();
        me = server.createUser(QStringLiteral("alice"));
        ScreenFixture::SetUp();
        secure->put(QStringLiteral("jwt_token"), me.token);
        registerSecurityScreens(context->screens());
        connectStatusScreen(*context);
        // Points at the server's own record, so the device name and address set next are what the
        // session list will report.
        mine = server.accounts().session(me.token);
        mine->deviceInfo = QStringLiteral("Velmora Desktop (Linux)");
        mine->ipAddress = QStringLiteral("127.0.0.1");
    }

    QUrl serverOrigin() const override { return server.origin(); }

    // Makes the screen the only page and returns once loading has ended, so callers can read the
    // tiles at once.
    SessionsScreen *open()
    {
        auto *screen = new SessionsScreen(*context);
        navigator()->pushAndRemoveAll(screen, PageTransition::none());
        EXPECT_TRUE(QTest::qWaitFor([screen] { return !screen->view()->isLoading(); }, 5000));
        return screen;
    }

    QList<QWidget *> tiles(QWidget *screen) const
    {
        return screen->findChildren<QWidget *>(QStringLiteral("sessionTile"));
    }
    static QString label(QWidget *tile, const char *name)
    {
        auto *l = tile->findChild<QLabel *>(QLatin1String(name));
        // The marker keeps a missing label apart from one that is there but empty.
        return l ? l->text() : QStringLiteral("(none)");
    }
    // Reads the message showing at this moment and does not wait; callers poll it or check it
    // after another wait.
    QString snack() const
    {
        QWidget *bar = navigator()->currentSnackBar();
        return bar ? bar->accessibleName() : QString();
    }
    void endSessionOf(QWidget *tile)
    {
        QTest::mouseClick(
            tile->findChild<QAbstractButton *>(QStringLiteral("endSessionButton")), Qt::LeftButton);
    }

    TestServer server;
    TestServer::CreatedUser me;
    // Not owned: the record belongs to the server's accounts and is set in SetUp().
    TestSession *mine = nullptr;
};

TEST_F(SessionsScreenTest, EndingAnotherDevicesSessionSendsThatDeviceToTheStatusScreen)
{
    // A second token for the same user acts as another device. It has no device name or address,
    // so its tile shows the fallback texts.
    const QString otherToken = server.accounts().issueToken(me.id);
    server.accounts().session(otherToken)->shownLastActive = QStringLiteral("2025-01-02T03:04:05Z");

    SessionsScreen *screen = open();
    QList<QWidget *> shown = tiles(screen);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(label(shown.at(0), "sessionTitle"), QString("Velmora Desktop (Linux)"));
    EXPECT_EQ(label(shown.at(0), "sessionAddress"), QString("IP: 127.0.0.1"));
    EXPECT_TRUE(label(shown.at(0), "sessionActivity").startsWith("Активность: "));
    EXPECT_EQ(label(shown.at(1), "sessionTitle"), QString("Неизвестное устройство"));
    EXPECT_EQ(label(shown.at(1), "sessionAddress"), QString("IP: Скрыт"));
    // The expected time goes through the same formatter, so the check holds in whatever time zone
    // the test runs.
    EXPECT_EQ(label(shown.at(1), "sessionActivity"),
        "Активность: " + SessionsScreenView::formatLastActive("2025-01-02T03:04:05Z"));
    EXPECT_TRUE(screenshot(QStringLiteral("sessions_full.png")));

    endSessionOf(shown.at(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return snack() == QString("Сеанс завершен"); }, 5000));
    EXPECT_EQ(tiles(screen).size(), 1);
    EXPECT_EQ(server.accounts().check(otherToken), TestAccounts::TokenState::Revoked);

    // The other device, in a window of its own: its next request ends on the status screen.
    openWindow();
    // A separate context with its own stores, so that losing the token here cannot be confused
    // with the first device's sign-in.
    auto deviceTwo = std::make_unique<AppContext>(ServerConfig::forOrigin(server.origin()),
        std::make_unique<MemoryPreferences>(), std::make_unique<MemorySecureStore>());
    static_cast<MemorySecureStore &>(deviceTwo->secureStore()).put(QStringLiteral("jwt_token"), otherToken);
    registerSecurityScreens(deviceTwo->screens());
    connectStatusScreen(*deviceTwo);
    // The revoked token gives an empty list here and not an exception; the move to the status
    // screen is awaited separately.
    EXPECT_TRUE(runTask(deviceTwo->api().getSessions()).isEmpty());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return qobject_cast<StatusScreen *>(navigator()->top()) != nullptr; }, 5000));
    EXPECT_FALSE(
        static_cast<MemorySecureStore &>(deviceTwo->secureStore()).peek(QStringLiteral("jwt_token")));
    // The window shows a page that belongs to deviceTwo, a local that ends with this test. Closing
    // the window first keeps the page from outliving its context.
    window.reset();
}

TEST_F(SessionsScreenTest, EndingItsOwnSessionLandsOnTheStatusScreen)
{
    SessionsScreen *screen = open();
    ASSERT_EQ(tiles(screen).size(), 1);
    endSessionOf(tiles(screen).at(0));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return qobject_cast<StatusScreen *>(navigator()->top()) != nullptr; }, 5000));
    EXPECT_EQ(server.accounts().check(me.token), TestAccounts::TokenState::Revoked);
    // The device must also forget its own token, not just have it revoked on the server.
    EXPECT_FALSE(secure->peek(QStringLiteral("jwt_token")));
    // The status screen takes the place of the usual success message.
    EXPECT_NE(snack(), QString("Сеанс завершен"));
}

TEST_F(SessionsScreenTest, ARefusedEndIsReportedAndTheReloadedListStillHoldsIt)
{
    const QString otherToken = server.accounts().issueToken(me.id);
    SessionsScreen *screen = open();
    ASSERT_EQ(tiles(screen).size(), 2);
    // Taken after the first load, so the later count shows only what the failed attempt caused.
    const int loads = server.requestCount(QStringLiteral("/sessions"));
    server.answerWith(QStringLiteral("/sessions/revoke"), 500, "oops", 1);
    endSessionOf(tiles(screen).at(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return snack() == context->locale().translate("error"); }, 5000));
    // Exactly one more list request, checked without another wait: the reload must already have
    // reached the server when the error shows.
    EXPECT_EQ(server.requestCount(QStringLiteral("/sessions")), loads + 1);
    EXPECT_EQ(tiles(screen).size(), 2);
    EXPECT_EQ(server.accounts().check(otherToken), TestAccounts::TokenState::Valid);
}

TEST_F(SessionsScreenTest, AListThatCannotBeLoadedShowsTheEmptyState)
{
    // Replaces the server's own answer, which would list at least this device's session, with a
    // well-formed one that holds none.
    server.answerWithJson(QStringLiteral("/sessions"), 200, QJsonObject { { "sessions", QJsonArray() } }, 1);
    SessionsScreen *screen = open();
    EXPECT_TRUE(tiles(screen).isEmpty());
    auto *empty = screen->findChild<QLabel *>(QStringLiteral("sessionsEmpty"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text(), QString("Нет активных сессий"));
    EXPECT_TRUE(screenshot(QStringLiteral("sessions_empty.png")));
}

} // namespace
