/*
 * Runs the splash page that decides at start what the user sees first, against a local test server
 * and a clock that moves only when a test advances it. The gate is put on the navigator, its
 * checks are started, and the test then waits in real time for an outcome: the splash delay being
 * requested, the first screen on top, or the status screen. The delay is requested only after the
 * checks have let the app through or failed for want of a network; maintenance, an outdated
 * version and a ringing call skip it. The gate is replaced in its own slot, so pages above it
 * stay.
 */
#include "core/app/app_context.h"
#include "core/app/first_frame.h"
#include "core/app/locale_provider.h"
#include "core/app/screen_registry.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/placeholder_screen.h"
#include "core/ui/navigation/status_screen_route.h"
#include "core/ui/shell/main_window.h"
#include "core/ui/shell/startup_gate.h"
#include "core/ui/shell/startup_gate_view.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "server/test_server.h"
#include "support/run_task.h"
#include "support/screen_fixture.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(StartupGateView, ComparesVersionsByTheirFirstThreeNumbers)
{
    struct Case
    {
        const char *current;
        const char *required;
        bool updateRequired;
    };
    // Missing positions count as zero, so "1" is compared as 1.0.0 and lies below 1.0.1. Where
    // either text is empty or has a part that is no integer, no update is asked for.
    const Case cases[] = {
        { "1.2.0", "1.10.0", true }, // numbers, not texts
        { "2.0", "1.9.9", false },
        { "1.0.0", "1.0.0", false }, // a missing minimum reads as "1.0.0"
        { "1.0.0-beta", "1.0.1", false }, // a part that is no integer
        { "1.0.0", "1.0.1-rc", false },
        { "1", "1.0.1", true },
        { "1.0.0.5", "1.0.0.9", false }, // only three positions count
        { "0.9.9", "1.0", true },
        { "", "1.0.0", false },
        { "1.0.0", "", false },
        { "3.1.4", "3.1.3", false },
    };
    for (const Case &c : cases)
        EXPECT_EQ(StartupGateView::isUpdateRequired(c.current, c.required), c.updateRequired)
            << c.current << " vs " << c.required;
}

class StartupGateTest : public ScreenFixture
{
protected:
    // The splash waits on the context's clock.
    StartupGateTest() { onFakeClock = true; }

    void SetUp() override
    {
        // The server has to run before the base set-up, which needs its address through
        // serverOrigin().
        server.start();
        user = server.createUser(QStringLiteral("alice"));
        ScreenFixture::SetUp();
        secure->put(QStringLiteral("jwt_token"), user.token);
        // The version that the minimums in app_init are compared with.
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
        context->screens().add<StatusRoute>(
            [this](AppContext &, const StatusScreenArguments &arguments) -> QWidget * {
                statusArguments.append(arguments);
                return new PlaceholderScreen(QStringLiteral("StatusScreen"));
            });
    }

    QUrl serverOrigin() const override { return server.origin(); }

    void TearDown() override
    {
        // The window and the widgets waiting for deletion go first, while the context they refer
        // to still exists.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ScreenFixture::TearDown();
    }

    // The token is stored for every test, so it is the user id in the preferences that makes the
    // gate ask for an active call.
    void signIn() { context->preferences().setInt(QStringLiteral("myId"), user.id); }

    // The gate alone on the root navigator with its first screen, checks started.
    void startGate()
    {
        firstScreen = new PlaceholderScreen(QStringLiteral("UsersListScreen"));
        gate = new StartupGate(*context, firstScreen);
        navigator()->pushAndRemoveAll(gate, PageTransition::none());
        // The gate must be on the navigator by now: with a stored call it replaces itself before
        // this returns.
        gate->view()->initState();
    }

    // Counts how often the clock was asked for exactly the splash delay. One means that the checks
    // are over and the gate is waiting, zero that it took a shorter way.
    qsizetype splashWaits() const { return clock->requested.count(StartupGateView::kMinimumSplashMs); }
    QString topName() const { return navigator()->top() ? navigator()->top()->objectName() : QString(); }

    TestServer server;
    TestServer::CreatedUser user;
    QList<StatusScreenArguments> statusArguments;
    // The navigator deletes the gate once it is replaced, so tests have to see it turn null
    // instead of keeping a dangling pointer.
    QPointer<StartupGate> gate;
    QPointer<QWidget> firstScreen;
};

TEST_F(StartupGateTest, TheSplashStaysAtLeastItsMinimumAndThenShowsTheFirstScreen)
{
    struct Case
    {
        const char *name;
        bool signedIn;
        bool serverUp;
    };
    for (const Case c : { Case { "signed in", true, true }, Case { "signed out", false, true },
             Case { "no network", true, false } }) {
        SCOPED_TRACE(c.name);
        // Removes the user id left by the round before; the token is in the secure store and
        // stays.
        context->preferences().clear();
        if (c.signedIn)
            signIn();
        if (!c.serverUp)
            server.stop();
        server.clearRequests();
        clock->requested.clear();

        startGate();
        // The limit is real time, for the server's answers or the failed connection. None of it
        // counts towards the splash, whose clock stands still.
        ASSERT_TRUE(QTest::qWaitFor([&] { return splashWaits() == 1; }, 20000));
        EXPECT_EQ(splashWaits(), 1);
        if (c.serverUp) {
            EXPECT_EQ(server.requestCount("/active_call"), c.signedIn ? 1 : 0);
            EXPECT_EQ(server.requestCount("/app_init"), 1);
        }
        EXPECT_EQ(navigator()->top(), gate.data());

        clock->advance(StartupGateView::kMinimumSplashMs - 1);
        QCoreApplication::processEvents();
        EXPECT_EQ(navigator()->top(), gate.data()) << "1 ms before the minimum";
        clock->advance(1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return navigator()->top() == firstScreen.data(); }, 2000));
        EXPECT_EQ(navigator()->pages().size(), 1) << "the gate's page was replaced";
        EXPECT_TRUE(statusArguments.isEmpty());

        // The context got its address in SetUp, so the server has to come back on the same port.
        if (!c.serverUp)
            server.start(server.port());
    }
}

TEST_F(StartupGateTest, AMadeFirstScreenComesAfterTheFirstFrameOrWhenTakenBefore)
{
    int made = 0;
    const auto maker = [&made]() -> QWidget * {
        ++made;
        return new PlaceholderScreen(QStringLiteral("UsersListScreen"));
    };
    // Neither gate is put on the navigator; both wait for the context's first frame to be
    // reported.
    auto waiting = std::make_unique<StartupGate>(*context, maker);
    auto taken = std::make_unique<StartupGate>(*context, maker);
    QCoreApplication::processEvents();
    EXPECT_EQ(made, 0) << "the splash's first frame does not wait for it";
    EXPECT_EQ(waiting->child(), nullptr);

    // takeChild hands the screen over to the caller, who has to delete it.
    const std::unique_ptr<QWidget> first(taken->takeChild());
    ASSERT_NE(first, nullptr) << "taken before the frame, it is made then";
    EXPECT_EQ(first->objectName(), "UsersListScreen");
    EXPECT_EQ(made, 1);

    context->firstFrame().markPainted();
    ASSERT_TRUE(QTest::qWaitFor([&] { return waiting->child() != nullptr; }, 2000));
    EXPECT_EQ(waiting->child()->parent(), waiting.get());
    // The gate itself is not shown, so isVisible would be false in any case. isVisibleTo asks
    // whether the child would show if the gate did.
    EXPECT_FALSE(waiting->child()->isVisibleTo(waiting.get())) << "hidden behind the splash";
    QCoreApplication::processEvents();
    // One screen was made for each gate. The frame must not make the taken gate build a second
    // one, nor may another takeChild below.
    EXPECT_EQ(made, 2) << "each gate makes its screen once";
    EXPECT_EQ(taken->takeChild(), nullptr);
}

TEST_F(StartupGateTest, MaintenanceAndAnOldVersionReplaceTheSplashAtOnce)
{
    signIn();
    struct Case
    {
        const char *name;
        QJsonObject appInit;
        StatusType type;
        std::optional<QString> updateUrl;
    };
    // The first case also demands version 9.0.0, which 1.0.0 does not meet, so it shows that
    // maintenance goes before the update. In the second, "1.10" is read as 1.10.0.
    const Case cases[] = {
        { "maintenance", QJsonObject { { "maintenance_mode", true }, { "min_required_version", "9.0.0" } },
            StatusType::maintenance, std::nullopt },
        { "update required",
            QJsonObject { { "maintenance_mode", false }, { "min_required_version", "1.10" },
                { "update_url_android", "https://example.org/velmora.apk" } },
            StatusType::updateRequired, QStringLiteral("https://example.org/velmora.apk") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        statusArguments.clear();
        clock->requested.clear();
        server.answerWithJson("/app_init", 200, c.appInit, 1);

        startGate();
        ASSERT_TRUE(QTest::qWaitFor([&] { return topName() == "StatusScreen"; }, 20000));
        EXPECT_EQ(splashWaits(), 0) << "no minimum wait";
        ASSERT_EQ(statusArguments.size(), 1);
        const StatusScreenArguments &shown = statusArguments.first();
        EXPECT_EQ(shown.type, c.type);
        EXPECT_EQ(shown.updateUrl, c.updateUrl);
        EXPECT_EQ(navigator()->pages().size(), 1);
        // The replaced gate waits for its deferred delete, and the first screen it never showed is
        // deleted with it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(firstScreen.isNull()) << "the first screen went with the gate";
    }

    // Maintenance switched on at the server answers every path but app_init.
    statusArguments.clear();
    // Here the news has to come from a request other than app_init, such as the question about an
    // active call that a signed-in gate asks.
    server.setMaintenance(true);
    startGate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return topName() == "StatusScreen"; }, 20000));
    EXPECT_EQ(statusArguments.first().type, StatusType::maintenance);
}

TEST_F(StartupGateTest, ARingingCallShowsTheFirstScreenAtOnce)
{
    signIn();
    const QJsonObject call { { "call_id", "c-1" }, { "sender_id", 7 }, { "is_video", true } };

    // One stored before: no question to the server at all.
    context->preferences().setString("pending_call", QString::fromUtf8(QJsonDocument(call).toJson()));
    startGate();
    // Checked without processing any events: a stored call is handled within startGate.
    EXPECT_EQ(navigator()->top(), firstScreen.data());
    EXPECT_EQ(server.requestCount("/app_init"), 0);
    EXPECT_EQ(server.requestCount("/active_call"), 0);

    // One the server reports is stored for the call opener.
    context->preferences().remove("pending_call");
    // With the stored call removed, the gate has to ask the server again, and this account now
    // reports one.
    server.accounts().find(user.id)->data.insert("active_call", call);
    startGate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigator()->top() == firstScreen.data(); }, 20000));
    EXPECT_EQ(splashWaits(), 0);
    // The active call is asked about before app_init, so a ringing call saves that request.
    EXPECT_EQ(server.requestCount("/app_init"), 0);
    const std::optional<QString> stored = context->preferences().getString("pending_call");
    ASSERT_TRUE(stored);
    // Parsed objects are compared, since the stored text may be laid out differently.
    EXPECT_EQ(QJsonDocument::fromJson(stored->toUtf8()).object(), call);
}

TEST_F(StartupGateTest, APagePushedAboveTheSplashStaysOnTop)
{
    signIn();
    startGate();
    auto *linked = new PlaceholderScreen(QStringLiteral("StickerPackScreen"));
    navigator()->push(linked, PageTransition::none());
    ASSERT_TRUE(QTest::qWaitFor([&] { return splashWaits() == 1; }, 20000));
    clock->advance(StartupGateView::kMinimumSplashMs);
    // The gate may have left the stack with its deletion pending or be destroyed already; either
    // ends the wait.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return gate.isNull() || !navigator()->pages().contains(gate.data()); }, 2000));
    // Bottom first: the first screen took the gate's slot beneath the linked page.
    EXPECT_EQ(navigator()->pages(), (QList<QWidget *> { firstScreen.data(), linked }));
    EXPECT_EQ(navigator()->top(), linked);
}

TEST_F(StartupGateTest, SplashPictures)
{
    for (const char *language : { "ru", "en" }) {
        context->locale().setLanguage(language);
        firstScreen = new PlaceholderScreen(QStringLiteral("UsersListScreen"));
        gate = new StartupGate(*context, firstScreen);
        navigator()->push(gate, PageTransition::none());
        // Jumps to the end of the animations, so the picture does not depend on when it is taken.
        gate->finishAnimations();
        QCoreApplication::processEvents();
        const QImage picture = window->grab().toImage();
        // The icon's circle and the title are drawn on the plain background.
        const QRgb background = picture.pixel(5, 5);
        // Every second pixel is sampled in both directions, a quarter of the picture: 230400
        // samples at 1280 by 720, of which more than 1500 must differ from the background.
        int drawn = 0;
        for (int y = 0; y < picture.height(); y += 2)
            for (int x = 0; x < picture.width(); x += 2)
                drawn += picture.pixel(x, y) != background;
        EXPECT_GT(drawn, 1500);
        ASSERT_TRUE(picture.save(testOutputDir() + QStringLiteral("/splash_%1.png").arg(language)));
    }
}

} // namespace

#include "startup_gate_test.moc"
