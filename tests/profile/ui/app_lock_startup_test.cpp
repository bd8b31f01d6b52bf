// Two starts of the client in a temporary home: the lock is switched on
// through the privacy page, and the next start stands behind the gate until
// the PIN is typed on the keyboard; a profile link given at start waits.
#include "core/app/app_context.h"
#include "core/app/app_main.h"
#include "core/app/deep_link_source.h"
#include "core/app/screen_registry.h"
#include "core/session/session.h"
#include "core/ui/navigation/core_screens.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/shell/first_screen.h"
#include "core/ui/shell/main_window.h"
#include "core/ui/shell/messenger_app.h"
#include "core/ui/shell/startup_gate.h"
#include "core/ui/shell/startup_gate_view.h"
#include "core/ui/widgets/form_text_field.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "profile/ui/app_lock_gate.h"
#include "profile/ui/app_lock_gate_view.h"
#include "profile/ui/pin_dialog.h"
#include "profile/ui/privacy_settings_screen.h"
#include "profile/ui/privacy_settings_screen_view.h"
#include "profile/ui/profile_screens.h"
#include "server/test_server.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Plays two runs of the client within one test by carrying the stored data from one AppContext to
// the next. start() saves the key store and the preferences of the current context, tears that
// context down with its windows, and builds a new one from the saved values before it runs
// appMain. The first run sets the PIN through the privacy page; the second builds its first screen
// from the startup result and must stay locked until that PIN is typed. Each run has its own fake
// clock, so store and clock must be read again from the members after every start().
class AppLockStartupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.start();
        me = server.createUser(QStringLiteral("anna"));
        bob = server.createUser(QStringLiteral("bob"));
        // The handle is what the profile link ends in, so the server can find this user once the
        // lookup is allowed.
        server.accounts().find(bob.id)->profile.insert("handle", "bob");
        documents = home.folder(QStringLiteral("Documents"));
        secrets.insert(QString(Session::kTokenKey), me.token);
        auto preferences = std::make_unique<MemoryPreferences>();
        // The session writes itself into throwaway preferences, whose entries are then copied to
        // the map. The first start() can so read its data from the same place as a later one.
        Session { me.id, QStringLiteral("Anna"), std::nullopt }.write(*preferences);
        for (const QString &key : preferences->keys())
            preferenceValues.insert(key, *preferences->value(key));
    }

    void TearDown() override
    {
        // The app and the window go before the context they were built on, and the deletions still
        // queued are carried out last.
        app.reset();
        window.reset();
        context.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A start over what the last one left: the key store and the preferences.
    StartupResult start()
    {
        // On a repeated call the stores are read out before the context is reset, because they end
        // with it. The maps are cleared first, so a key removed during the last run does not come
        // back.
        if (context) {
            secrets.clear();
            for (const QString &key : store->keys())
                secrets.insert(key, *store->peek(key));
            preferenceValues.clear();
            for (const QString &key : context->preferences().keys())
                preferenceValues.insert(key, *context->preferences().value(key));
            app.reset();
            window.reset();
            context.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        auto secure = std::make_unique<MemorySecureStore>();
        // The raw pointer is taken before the store moves into the context, and the clock is
        // handled the same way.
        store = secure.get();
        for (auto it = secrets.begin(); it != secrets.end(); ++it)
            secure->put(it.key(), it.value());
        auto preferences = std::make_unique<MemoryPreferences>();
        for (auto it = preferenceValues.begin(); it != preferenceValues.end(); ++it)
            preferences->setValue(it.key(), it.value());
        PlatformServices platform;
        auto fake = std::make_unique<FakeClock>();
        clock = fake.get();
        platform.clock = std::move(fake);
        context = std::make_unique<AppContext>(ServerConfig::forOrigin(server.origin()),
            std::move(preferences), std::move(secure), std::move(platform));
        registerCoreScreens(context->screens());
        registerProfileScreens(context->screens());
        StartupOptions options;
        // Both runs share one documents folder, so files written by the first are there for the
        // second.
        options.documentsFolder = documents;
        return runTask(appMain(context.get(), options));
    }

    TestServer server;
    TestServer::CreatedUser me, bob;
    TempHome home;
    QString documents;
    QHash<QString, QString> secrets;
    QHash<QString, Preferences::Value> preferenceValues;
    // Both point into the current context and are replaced by each start().
    MemorySecureStore *store = nullptr;
    FakeClock *clock = nullptr;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MessengerApp> app;
};

// The lock is set through the page and not written straight to the stores, so the test also proves
// that the page saves what the next start reads.
TEST_F(AppLockStartupTest, TheLockSetOnThePageGuardsTheNextStartAndALinkGivenAtStartOpensOnlyAfterThePin)
{
    StartupResult first = start();
    ASSERT_FALSE(first.firstScreen.appLocked);
    window = std::make_unique<MainWindow>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto *privacy = new PrivacySettingsScreen(*context);
    window->navigator()->pushAndRemoveAll(privacy, PageTransition::none());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !privacy->view()->loading(); }));
    QWidget *toggle = privacy->findChild<QWidget *>(QStringLiteral("appLock"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return toggle->isVisible(); }));
    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
    PinDialog *dialog = nullptr;
    // The dialog opens some time after the click, so it is searched for until it is visible.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        dialog = window->findChild<PinDialog *>();
        return dialog && dialog->isVisible();
    }));
    QTest::keyClicks(dialog->field()->editor(), QStringLiteral("2468"));
    QTest::keyClick(dialog->field()->editor(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return privacy->view()->isAppLocked(); }));
    // This is the entry that start() carries over and the gate compares with.
    EXPECT_EQ(store->peek(QStringLiteral("app_pin")), "2468");

    // The next start, with a profile link on its command line.
    StartupResult second = start();
    // start() has destroyed the first window, so privacy, toggle and dialog must not be used from
    // here on.
    ASSERT_TRUE(second.firstScreen.appLocked);
    DeepLinkSource links;
    // The link is set before the app is built, as it would be when it comes with the command line.
    links.setInitialLink(QUrl(server.origin().toString() + "/user/bob"));
    auto *gate = new StartupGate(*context, createFirstScreen(*context, second.firstScreen));
    app = std::make_unique<MessengerApp>(*context, gate, &links);
    app->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app->window()));
    // The clock may move only once the splash has asked for its delay. Advanced earlier, the time
    // would pass before the wait began and the splash would stay.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return clock->requested.contains(StartupGateView::kMinimumSplashMs); }, 20000));
    clock->advance(StartupGateView::kMinimumSplashMs);
    AppLockGate *lock = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        lock = app->window()->findChild<AppLockGate *>();
        return lock && lock->isVisible() && lock->findChild<QWidget *>(QStringLiteral("keypad"));
    }));
    Navigator *root = app->window()->navigator();
    // The request count shows more than the page stack does: a lookup made behind the lock would
    // leave no page but would be counted.
    EXPECT_EQ(server.requestCount("/get_user_by_handle/bob"), 0) << "the link waits, not even looked up";
    EXPECT_EQ(root->pages().size(), 1);
    QWidget *homeScreen = lock->child();
    ASSERT_NE(homeScreen, nullptr);
    EXPECT_FALSE(homeScreen->isVisible());

    lock->setFocus();
    QTest::keyClicks(lock, QStringLiteral("1357"));
    clock->advance(AppLockGateView::kVerifyDelayMs + AppLockGateView::kErrorPauseMs);
    // Waiting for the cleared entry matters, because digits typed while four are still entered
    // would be dropped and the right PIN would be incomplete.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return lock->view()->failedAttempts() == 1 && lock->view()->enteredPin().isEmpty(); }));
    EXPECT_FALSE(homeScreen->isVisible());
    EXPECT_EQ(root->pages().size(), 1);

    QTest::keyClicks(lock, QStringLiteral("2468"));
    clock->advance(AppLockGateView::kVerifyDelayMs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return homeScreen->isEnabled() && lock->view()->unlocked(); }));
    // The profile needs a lookup on the server first, hence the longer limit. The count afterwards
    // proves that the link was followed just once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return root->top()->objectName() == "UserProfileScreen"; }, 10000));
    EXPECT_EQ(server.requestCount("/get_user_by_handle/bob"), 1);
}

} // namespace
