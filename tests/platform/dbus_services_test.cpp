// The wake lock and background execution against fake desktop services on a
// private session bus (dbus-run-session), and with no such service at all.
#include "platform/dbus_background_execution.h"
#include "platform/dbus_wake_lock.h"
#include "support/log_capture.h"
#include "support/run_task.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QStringList>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace {

// Stands in for the desktop's screen saver and records what it is asked. The class info sets the
// interface name under which the slots are exported; without it a call addressed to that interface
// would not find them.
class FakeScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QStringList applications;
    QList<uint> released;
    // Starts at an unusual number, so a cookie that comes back can only be the one handed out
    // here.
    uint nextCookie = 7001;

public Q_SLOTS:
    uint Inhibit(const QString &application, const QString &reason)
    {
        Q_UNUSED(reason);
        applications.append(application);
        // The first inhibition gets 7001 and the next 7002, so a test can tell which one was
        // released.
        return nextCookie++;
    }
    void UnInhibit(uint cookie) { released.append(cookie); }
};

// Stands in for the notification service: keeps the parts of a notification that the tests look
// at, and the ids it was asked to close.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown
    {
        QString application;
        QString summary;
        QString body;
        QVariantMap hints;
    };
    QList<Shown> shown;
    QList<uint> closed;

public Q_SLOTS:
    // D-Bus matches a call to a slot by name and argument types, so the eight parameters stay in
    // this order even though four are ignored.
    uint Notify(const QString &application, uint replaces, const QString &icon, const QString &summary,
        const QString &body, const QStringList &actions, const QVariantMap &hints, int timeout)
    {
        Q_UNUSED(replaces);
        Q_UNUSED(icon);
        Q_UNUSED(actions);
        Q_UNUSED(timeout);
        shown.append({application, summary, body, hints});
        // Taken after the append, so the first notification gets 1 + 40 = 41. Like the cookie, it
        // is a number a client would not hit upon by itself.
        return uint(shown.size()) + 40;
    }
    void CloseNotification(uint id) { closed.append(id); }
};

// The fake services live on a connection of their own, as another process's would.
class DBusServices : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp() leaves out the test body, but TearDown() still runs, with m_bus unset.
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus (runs under dbus-run-session)";
    }

    // Called by the tests themselves. The objects are registered before the names are claimed, so
    // whoever sees a name on the bus finds its object already there.
    void publish()
    {
        // A connection name of its own makes Qt open a second connection and not share the one
        // behind sessionBus().
        m_bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("velmora-fake-services")));
        ASSERT_TRUE(m_bus->registerObject(
            QStringLiteral("/org/freedesktop/ScreenSaver"), &screenSaver, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(m_bus->registerObject(
            QStringLiteral("/org/freedesktop/Notifications"), &notifications, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(m_bus->registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
        ASSERT_TRUE(m_bus->registerService(QStringLiteral("org.freedesktop.Notifications")));
    }

    void TearDown() override
    {
        // Null when the test was skipped or did not call publish().
        if (m_bus) {
            m_bus->unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
            m_bus->unregisterService(QStringLiteral("org.freedesktop.Notifications"));
            // Qt keeps connections by name and m_bus is only a handle to one. Dropping the name
            // lets the next test's publish() open a fresh connection under it.
            QDBusConnection::disconnectFromBus(QStringLiteral("velmora-fake-services"));
        }
    }

    // Both fakes are declared before m_bus and so are destroyed after it: the registered objects
    // outlive the handle to their connection.
    FakeScreenSaver screenSaver;
    FakeNotifications notifications;

private:
    std::unique_ptr<QDBusConnection> m_bus;
};

TEST_F(DBusServices, theWakeLockInhibitsOnceAndGivesItsCookieBack)
{
    publish();
    DBusWakeLock lock;
    // Enabling twice must reach the service once: the list of applications below holds a single
    // entry.
    runTask(lock.enable());
    runTask(lock.enable());
    EXPECT_TRUE(lock.isEnabled());
    EXPECT_EQ(screenSaver.applications, QStringList {QStringLiteral("Velmora")});

    // The second call has no cookie left to give back, so 7001 is released once and not twice.
    runTask(lock.disable());
    runTask(lock.disable());
    EXPECT_FALSE(lock.isEnabled());
    EXPECT_EQ(screenSaver.released, QList<uint> {7001});

    // On again after off: a new inhibition with a new cookie.
    runTask(lock.enable());
    runTask(lock.disable());
    EXPECT_EQ(screenSaver.released, (QList<uint> {7001, 7002}));
}

TEST_F(DBusServices, backgroundExecutionShowsItsNotificationAndClosesIt)
{
    publish();
    DBusBackgroundExecution background;
    // Without options from initialize() there is nothing to show, so enabling is refused.
    EXPECT_FALSE(runTask(background.enable()));
    BackgroundExecutionOptions options;
    options.notificationTitle = QStringLiteral("Velmora");
    options.notificationText = QStringLiteral("Трансляция экрана активна");
    options.notificationIconName = QStringLiteral("launcher_icon");
    options.notificationIconType = QStringLiteral("mipmap");
    options.enableWifiLock = true;
    options.showBadge = true;
    options.requestBatteryOptimizationsOff = true;
    ASSERT_TRUE(runTask(background.initialize(options)));

    EXPECT_TRUE(runTask(background.enable()));
    EXPECT_TRUE(background.isEnabled());
    ASSERT_EQ(notifications.shown.size(), 1);
    EXPECT_EQ(notifications.shown.first().summary, QStringLiteral("Velmora"));
    EXPECT_EQ(notifications.shown.first().body, QStringLiteral("Трансляция экрана активна"));
    // In the desktop notification specification, urgency 0 is low.
    EXPECT_EQ(notifications.shown.first().hints.value(QStringLiteral("urgency")).toInt(), 0);

    EXPECT_TRUE(runTask(background.disable()));
    EXPECT_FALSE(background.isEnabled());
    // The id the fake returned for its first notification, 1 + 40, so the client kept the answer
    // and closed that very one.
    EXPECT_EQ(notifications.closed, QList<uint> {41});
}

// Runs on the private bus (no such services on it) and with no bus at all.
TEST(DBusServicesMissing, nothingBreaksAndTheWakeLockSaysSoOnce)
{
    // Made before the lock, so that lines from its first attempt are caught too.
    LogCapture log;
    DBusWakeLock lock;
    runTask(lock.enable());
    runTask(lock.disable());
    // A second failing attempt, after a disable: it must not log again.
    runTask(lock.enable());
    EXPECT_FALSE(lock.isEnabled());
    // Counts by prefix, so lines logged by other code do not disturb the result.
    const auto wakeLockLines = std::count_if(log.lines().cbegin(), log.lines().cend(),
        [](const QString &line) { return line.startsWith(QLatin1String("WakeLock:")); });
    EXPECT_EQ(wakeLockLines, 1);

    DBusBackgroundExecution background;
    EXPECT_FALSE(runTask(background.initialize({})));
    EXPECT_FALSE(runTask(background.enable()));
    // Nothing was ever shown, so there is nothing to close, and disabling succeeds even though
    // enabling did not.
    EXPECT_TRUE(runTask(background.disable()));
}

} // namespace

#include "dbus_services_test.moc"
