// The app lock gate on a fake clock, with real key presses and clicks.
#include "conversation/ui/conversation_screens.h"
#include "core/app/app_lock_state.h"
#include "core/app/deep_link_source.h"
#include "core/app/first_frame.h"
#include "core/app/locale_provider.h"
#include "core/app/screen_registry.h"
#include "core/ui/navigation/core_screens.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/navigator_key.h"
#include "core/ui/navigation/placeholder_screen.h"
#include "core/ui/shell/main_window.h"
#include "core/ui/shell/messenger_app.h"
#include "core/ui/shell/messenger_app_view.h"
#include "core/ui/theme/app_theme.h"
#include "platform/local_user_verification.h"
#include "profile/ui/app_lock_gate.h"
#include "profile/ui/app_lock_gate_view.h"
#include "profile/ui/lock_palette.h"
#include "profile/ui/profile_screens.h"
#include "security/ui/security_screens.h"
#include "server/test_server.h"
#include "support/default_theme.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/screen_fixture.h"
#include "support/temp_home.h"

#include <QAbstractButton>
#include <QGraphicsEffect>
#include <QJsonDocument>
#include <QLabel>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Drives the lock gate and its view through the widget tree, while the PIN check, the error pause
// and the lockout countdown move only when a test advances the fake clock. SetUp makes the
// preferences and the key store look like a signed-in user with the lock on and puts a scripted
// platform verification in place; openGate() then stores a PIN and makes the gate the only page. A
// test scripts the platform's answer before it opens the gate, because the gate may ask as soon as
// it opens. After each key or clock step the tests wait for the result, since it can arrive on a
// later turn of the event loop.
class AppLockGateTest : public ScreenFixture
{
protected:
    void SetUp() override
    {
        // The clock flag and the running server come before the base SetUp, so that it finds both
        // ready; context, secure and prefs are touched only after it.
        onFakeClock = true;
        server.start();
        me = server.createUser(QStringLiteral("anna"));
        bob = server.createUser(QStringLiteral("bob"));
        ScreenFixture::SetUp();
        // The token goes to the key store, the id and the lock flag to the preferences. The logout
        // test relies on this split: the id disappears and the token stays.
        secure->put(QStringLiteral("jwt_token"), me.token);
        prefs->setInt(QStringLiteral("myId"), me.id);
        prefs->setBool(QStringLiteral("is_app_locked"), true);
        registerCoreScreens(context->screens());
        registerSecurityScreens(context->screens());
        registerConversationScreens(context->screens());
        registerProfileScreens(context->screens());
        // The registered verification service makes way for a scripted one before any gate exists,
        // so no gate can hold the old object. The raw pointer stays with the fixture, to set
        // answers and count requests.
        delete &context->service<LocalUserVerification>();
        verification = new ScriptedLocalUserVerification;
        context->addService(verification);
        navigatorKey().install(navigator());
    }

    // Sending the posted DeferredDelete events by hand destroys what was released with
    // deleteLater, because no event loop runs between the test body and the teardown.
    void TearDown() override
    {
        // Pages taken off the stack go before the context they use.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ScreenFixture::TearDown();
    }

    QUrl serverOrigin() const override { return server.origin(); }

    // The gate around a stand-in home, on the window, its PIN read.
    void openGate(std::optional<QString> pin = QStringLiteral("1234"))
    {
        // With nullopt nothing is written, so the gate finds no PIN unless an earlier call in the
        // same test stored one.
        if (pin)
            secure->put(QStringLiteral("app_pin"), *pin);
        // The home is handed to the gate and the gate to the navigator. Because the whole stack is
        // replaced, a second call in one test yields a new gate around a new home, and both
        // members then point to the new pair.
        home = new PlaceholderScreen(QStringLiteral("Home"));
        gate = new AppLockGate(*context, home);
        navigator()->pushAndRemoveAll(gate, PageTransition::none());
        // A PIN that has been read does not mean that a face is on show yet, so tests that need
        // the keypad wait for pinPadShown() as well.
        ASSERT_TRUE(QTest::qWaitFor([this] { return gate->view()->pinLoaded(); }));
    }
    // Looks for the keypad's existence, not its visibility: turning to the platform's face is
    // noticed by the keypad no longer being among the gate's children.
    bool pinPadShown() const { return gate->findChild<QWidget *>(QStringLiteral("keypad")) != nullptr; }
    void type(const QString &digits)
    {
        // Qt numbers the digit keys in a row, so '7' becomes Key_0 + 7, which is Key_7. Pass
        // digits only: digitValue() is -1 for other characters, which would press the key before
        // Key_0.
        for (const QChar digit : digits)
            QTest::keyClick(gate, Qt::Key(Qt::Key_0 + digit.digitValue()));
    }
    QString snack() const
    {
        // The message is read from the bar's accessible name. No bar gives an empty string, so
        // comparing with QString() checks that nothing was said.
        QWidget *bar = navigator()->currentSnackBar();
        return bar ? bar->accessibleName() : QString();
    }
    QString lockoutLine() const
    {
        // A missing label and a label without text both read as empty, so waiting for an empty
        // line covers either way of ending the lockout.
        auto *line = gate->findChild<QLabel *>(QStringLiteral("lockoutLine"));
        return line ? line->text() : QString();
    }
    QVariantAnimation *animation(const QString &name) const
    {
        // Only the gate's own animations are searched, not those of nested widgets. The result is
        // null for an unknown name, so callers assert it before use.
        return gate->findChild<QVariantAnimation *>(name, Qt::FindDirectChildrenOnly);
    }
    // Whether the motion, once run toward target, ends there (the change
    // that starts it may come on a later turn of the event loop).
    static bool settlesAt(QVariantAnimation *motion, qreal target)
    {
        // Stopped alone also describes a motion that has not started, so the end value must match
        // too. The first dot shows why: after a digit it must rest with end value 16, and after
        // Backspace the same object must rest with end value 12.
        return QTest::qWaitFor([=] {
            return motion->state() == QAbstractAnimation::Stopped && motion->endValue().isValid()
                && motion->endValue().toReal() == target;
        }) && motion->currentValue().toReal() == target;
    }
    void click(const QString &name)
    {
        // The faces are swapped while the event loop runs, so the widget is looked up afresh on
        // each poll until it is visible. A failed ASSERT here ends only this helper, not the
        // calling test.
        QWidget *widget = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            widget = gate->findChild<QWidget *>(name);
            return widget && widget->isVisible();
        }));
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    TestServer server;
    TestServer::CreatedUser me, bob;
    ScriptedLocalUserVerification *verification = nullptr;
    // Both point to the pair made last, so a pointer copied before another openGate() must not be
    // used after it.
    QWidget *home = nullptr;
    AppLockGate *gate = nullptr;
};

// The scripted service keeps its default settings here, which must lead to the PIN face without a
// single request. The home is checked as hidden and as disabled, since hiding alone says nothing
// about shortcuts.
TEST_F(AppLockGateTest, WithoutPlatformVerificationThePinPadShowsOnceThePinIsReadAndTheHomeStaysHidden)
{
    openGate();
    ASSERT_TRUE(QTest::qWaitFor([this] { return pinPadShown(); }));
    EXPECT_EQ(verification->requests, 0);
    EXPECT_FALSE(home->isVisible());
    EXPECT_FALSE(home->isEnabled()) << "no key or shortcut reaches the guarded screen";
    EXPECT_TRUE(context->service<AppLockState>().isLocked());

    type(QStringLiteral("1234"));
    EXPECT_EQ(gate->view()->enteredPin(), "1234");
    EXPECT_FALSE(gate->view()->unlocked()) << "the check waits 200 ms";
    // Moving the clock by exactly the delay lets the check run. The home appears through the event
    // loop afterwards, hence a wait and not a direct expectation.
    clock->advance(AppLockGateView::kVerifyDelayMs);
    ASSERT_TRUE(QTest::qWaitFor([this] { return home->isVisible(); }));
    EXPECT_TRUE(home->isEnabled());
    EXPECT_FALSE(context->service<AppLockState>().isLocked());
}

// The reaction to a wrong PIN has two stages, and the clock is advanced separately for each: the
// red state after the check delay, then the message and the cleared digits after the error pause.
TEST_F(AppLockGateTest, AWrongPinTurnsRedThenNamesTheAttemptsLeftAndAFifthKeyDoesNothing)
{
    openGate();
    ASSERT_TRUE(QTest::qWaitFor([this] { return pinPadShown(); }));
    type(QStringLiteral("12"));
    QTest::keyClick(gate, Qt::Key_Backspace);
    EXPECT_EQ(gate->view()->enteredPin(), "1");
    // Backspace left "1", so 2, 3 and 5 complete "1235" and the 9 is dropped. The full entry stays
    // as it is until the check has run.
    type(QStringLiteral("2359"));
    EXPECT_EQ(gate->view()->enteredPin(), "1235") << "a fifth key after four digits does nothing";

    clock->advance(AppLockGateView::kVerifyDelayMs);
    ASSERT_TRUE(QTest::qWaitFor([this] { return gate->view()->pinError(); }));
    EXPECT_EQ(snack(), QString());
    // The lock above the dots shakes with them, then comes back to its place.
    const auto lockOffset = [this]() -> std::optional<int> {
        // The offset is the distance from the centred place: in a parent 400 wide an icon 80 wide
        // rests at 160, so x = 168 gives 8. A missing or hidden icon gives nullopt, which counts
        // neither as shaking nor as settled.
        auto *icon = gate->findChild<QWidget *>(QStringLiteral("headerIcon"));
        if (!icon || !icon->isVisible())
            return std::nullopt;
        return icon->x() - (icon->parentWidget()->width() - icon->width()) / 2;
    };
    // The fake clock stands still during these two waits, so the shake runs by itself and does not
    // depend on the error pause.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lockOffset().value_or(0) != 0; })) << "the lock shakes";
    ASSERT_TRUE(QTest::qWaitFor([&] { return lockOffset() == 0; })) << "and settles";
    clock->advance(AppLockGateView::kErrorPauseMs);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !snack().isEmpty(); }));
    const LocaleProvider &locale = context->locale();
    // One failure out of five attempts leaves 4. The number is part of the message, so a change of
    // kMaxAttempts changes this text too.
    EXPECT_EQ(snack(), locale.translate("wrong_pin") + ". " + locale.translate("attempts_left") + ": 4");
    EXPECT_FALSE(gate->view()->pinError());
    EXPECT_EQ(gate->view()->enteredPin(), "");
    EXPECT_FALSE(gate->view()->unlocked());
}

// Starts are counted, because looking at the final state could not tell one run from two or from
// none.
TEST_F(AppLockGateTest, EachFaceBringsTheBadgeInOnceTheIconScalesInWithItsFaceAndEachDotFollowsItsDigit)
{
    openGate();
    QVariantAnimation *badge = animation("badgeIn");
    QVariantAnimation *icon = animation("iconIn");
    ASSERT_TRUE(badge && icon);
    EXPECT_EQ(badge->duration(), 400);
    EXPECT_EQ(icon->duration(), 500);
    ASSERT_TRUE(QTest::qWaitFor([this] { return pinPadShown(); }));
    // The badge's first run has to be over before counting begins, or its start could be taken for
    // one caused by a key.
    EXPECT_TRUE(settlesAt(badge, 1));
    int badgeStarts = 0;
    int iconStarts = 0;
    const auto countStarts = [](QVariantAnimation *motion, int &starts) {
        // The comparison binds tighter than +=, so 1 is added when the motion enters Running and 0
        // for any other state.
        QObject::connect(motion, &QAbstractAnimation::stateChanged, motion,
            [&starts](QAbstractAnimation::State state) { starts += state == QAbstractAnimation::Running; });
    };
    countStarts(badge, badgeStarts);
    countStarts(icon, iconStarts);

    QVariantAnimation *first = animation("dotGrowth0");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->duration(), 150);
    type(QStringLiteral("1"));
    // The dot's value is 16 while its digit is entered and returns to 12 when the digit is
    // deleted.
    EXPECT_TRUE(settlesAt(first, 16));
    EXPECT_EQ(badgeStarts, 0) << "a key does not bring the badge in again";
    QTest::keyClick(gate, Qt::Key_Backspace);
    EXPECT_TRUE(settlesAt(first, 12));

    click(QStringLiteral("biometricKey"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return gate->findChild<QWidget *>(QStringLiteral("lockIcon")); }));
    // Both counters are read as soon as the platform face has its icon, so the motions must start
    // together with the face and just once.
    EXPECT_EQ(iconStarts, 1) << "the icon scales in on its face's return";
    EXPECT_EQ(badgeStarts, 1);
    EXPECT_TRUE(settlesAt(icon, 1));
    EXPECT_TRUE(settlesAt(badge, 1));
    EXPECT_TRUE(QTest::qWaitFor([this] { return !isAnimating(); }));
}

// Covers the whole lockout: how it begins, which inputs it blocks, each second of the countdown,
// how the line leaves, and a successful unlock afterwards.
TEST_F(AppLockGateTest, TheFifthWrongPinLocksTheKeypadForThirtySecondsThenFiveAttemptsAreBack)
{
    openGate();
    ASSERT_TRUE(QTest::qWaitFor([this] { return pinPadShown(); }));
    for (int attempt = 1; attempt <= AppLockGateView::kMaxAttempts; ++attempt) {
        type(QStringLiteral("0000"));
        // One step covers both the check delay and the error pause, since the stages in between
        // have their own test.
        clock->advance(AppLockGateView::kVerifyDelayMs + AppLockGateView::kErrorPauseMs);
        // Either condition ends the wait, because the last attempt may show as a lockout and not
        // as a count of 5.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return gate->view()->failedAttempts() == attempt || gate->view()->lockedOut(); }));
    }
    ASSERT_TRUE(gate->view()->lockedOut());
    ASSERT_TRUE(QTest::qWaitFor([this] { return lockoutLine() == "Повторите через: 30 сек."; }));
    QVariantAnimation *lineSwitch = animation("lockoutSwitch");
    QVariantAnimation *pulse = animation("timerPulse");
    ASSERT_TRUE(lineSwitch && pulse);
    EXPECT_EQ(lineSwitch->duration(), 250);
    EXPECT_TRUE(settlesAt(lineSwitch, 1));
    EXPECT_EQ(pulse->state(), QAbstractAnimation::Running) << "the timer icon pulses";
    // In Qt a loop count of -1 repeats without end, so this motion stops only when something stops
    // it; the end of the lockout must do that.
    EXPECT_EQ(pulse->loopCount(), -1);
    // Once the line has faded in, the pill's graphics effect must be switched off again.
    EXPECT_FALSE(gate->findChild<QWidget *>(QStringLiteral("lockoutPill"))->graphicsEffect()->isEnabled());
    // Clicks and key presses are two ways in, so the disabled button and the ignored key are
    // checked separately.
    EXPECT_FALSE(gate->findChild<QAbstractButton *>(QStringLiteral("key1"))->isEnabled());
    type(QStringLiteral("1"));
    EXPECT_EQ(gate->view()->enteredPin(), "") << "keys do nothing during the lockout";

    // The line starts at 30, so 29 ticks lead to 1 and the tick after the loop, the thirtieth,
    // ends the lockout. Waiting for each text proves that no second is skipped.
    for (int left = 29; left >= 1; --left) {
        clock->advance(AppLockGateView::kLockoutTickMs);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return lockoutLine() == QStringLiteral("Повторите через: %1 сек.").arg(left);
        })) << left;
    }
    clock->advance(AppLockGateView::kLockoutTickMs);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !gate->view()->lockedOut() && lockoutLine().isEmpty(); }));
    EXPECT_EQ(gate->view()->failedAttempts(), 0);
    EXPECT_TRUE(settlesAt(lineSwitch, 0)) << "the line fades out";
    // The text goes first, then the switch runs back to 0, and the pill itself is removed last.
    EXPECT_TRUE(
        QTest::qWaitFor([this] { return !gate->findChild<QWidget *>(QStringLiteral("lockoutPill")); }));
    EXPECT_NE(pulse->state(), QAbstractAnimation::Running);
    type(QStringLiteral("1234"));
    clock->advance(AppLockGateView::kVerifyDelayMs);
    EXPECT_TRUE(QTest::qWaitFor([this] { return home->isVisible(); }));
}

// The attempts and the lockout belong to one gate's view and are not carried over, so a new gate
// starts from zero failures.
TEST_F(AppLockGateTest, ANewGateDuringALockoutStartsWithoutOne)
{
    openGate();
    ASSERT_TRUE(QTest::qWaitFor([this] { return pinPadShown(); }));
    for (int attempt = 0; attempt < AppLockGateView::kMaxAttempts; ++attempt) {
        type(QStringLiteral("0000"));
        clock->advance(AppLockGateView::kVerifyDelayMs + AppLockGateView::kErrorPauseMs);
    }
    ASSERT_TRUE(QTest::qWaitFor([this] { return gate->view()->lockedOut(); }));
    openGate();
    EXPECT_FALSE(gate->view()->lockedOut());
    EXPECT_EQ(gate->view()->failedAttempts(), 0);
}

// With a PIN stored, any platform answer other than a yes falls back to the keypad, and no logout
// is offered.
TEST_F(AppLockGateTest, APlatformThatRefusesIsCancelledOrThrowsLeavesThePinPadAndOnlyTheThrowIsLogged)
{
    struct Case
    {
        ScriptedLocalUserVerification::Answer answer;
        bool logged;
    };
    for (const Case c : { Case { ScriptedLocalUserVerification::Answer::refuse, false },
             Case { ScriptedLocalUserVerification::Answer::cancel, false },
             Case { ScriptedLocalUserVerification::Answer::fail, true } }) {
        // A new capture for each case keeps the log of one answer from counting for the next.
        LogCapture log;
        verification->supported = true;
        verification->answer = c.answer;
        // The service lives through all the cases and its count keeps growing, so each case
        // compares with the count before its own gate. The one added request comes from opening
        // alone; nothing is clicked.
        const int before = verification->requests;
        openGate();
        ASSERT_TRUE(QTest::qWaitFor([this] { return pinPadShown(); }));
        EXPECT_EQ(verification->requests, before + 1);
        EXPECT_EQ(verification->lastReason, context->locale().translate("unlock"));
        EXPECT_FALSE(verification->lastOptions.biometricOnly);
        EXPECT_FALSE(verification->lastOptions.useErrorDialogs);
        EXPECT_FALSE(verification->lastOptions.stickyAuth);
        EXPECT_TRUE(verification->lastOptions.sensitiveTransaction);
        EXPECT_EQ(log.contains("Auth error: "), c.logged);
        EXPECT_FALSE(gate->view()->showLogout());
    }
    // Accepted: the home opens at once; the biometric key only switches faces.
    verification->answer = ScriptedLocalUserVerification::Answer::accept;
    // The service is still marked as supported from the loop, so opening the gate asks it, and its
    // yes unlocks without a key or a clock step.
    openGate();
    EXPECT_TRUE(QTest::qWaitFor([this] { return home->isVisible(); }));
}

// The request count separates the two controls: opening makes it 1, the keypad's biometric key
// leaves it at 1, and the button on the platform face makes it 2.
TEST_F(AppLockGateTest, TheBiometricKeyOnlySwitchesToThePlatformFaceWhoseButtonAsksThePlatform)
{
    verification->supported = true;
    verification->answer = ScriptedLocalUserVerification::Answer::refuse;
    openGate();
    ASSERT_TRUE(QTest::qWaitFor([this] { return pinPadShown(); }));
    click(QStringLiteral("biometricKey"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !pinPadShown(); }));
    EXPECT_EQ(verification->requests, 1);
    verification->answer = ScriptedLocalUserVerification::Answer::accept;
    click(QStringLiteral("unlockButton"));
    EXPECT_TRUE(QTest::qWaitFor([this] { return home->isVisible(); }));
    EXPECT_EQ(verification->requests, 2);
}

// Without a PIN and without platform verification nothing could open the gate, so logging out is
// the way on.
TEST_F(AppLockGateTest, WithTheLockOnNoPinAndNoVerificationLogoutEndsOnTheLoginScreen)
{
    openGate(std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([this] { return gate->view()->showLogout(); }));
    EXPECT_FALSE(pinPadShown()) << "no PIN could ever match";
    prefs->setString(QStringLiteral("myName"), QStringLiteral("Anna"));
    click(QStringLiteral("logout"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return navigator()->top()->objectName() == "LoginScreen"; }));
    // getInt() gives an optional, so this checks that the id is gone, not that it is zero.
    EXPECT_FALSE(prefs->getInt(QStringLiteral("myId")));
    EXPECT_FALSE(context->service<AppLockState>().isLocked());
    EXPECT_EQ(secure->peek(QStringLiteral("jwt_token")), me.token) << "the key store survives a sign-out";
}

// The call waits in the preferences until the first frame is reported, then opens above the gate
// without unlocking it.
TEST_F(AppLockGateTest, APendingCallOpensOverTheLockedGateAfterItsFirstFrameAndClosingItShowsTheGate)
{
    // The id and the video flag are strings as well, and the whole call is stored as JSON text.
    const QJsonObject call { { "sender_id", QString::number(bob.id) }, { "sender_name", "Bob" },
        { "is_video", "true" }, { "call_id", "c-1" }, { "sdp", "v=0" } };
    prefs->setString(QStringLiteral("pending_call"), QString::fromUtf8(QJsonDocument(call).toJson()));
    openGate();
    ASSERT_TRUE(QTest::qWaitFor([this] { return pinPadShown(); }));
    EXPECT_EQ(navigator()->top(), gate) << "nothing opens before the first frame";
    context->firstFrame().markPainted();
    ASSERT_TRUE(QTest::qWaitFor([this] { return navigator()->top()->objectName() == "CallScreen"; }));
    // The entry is removed once the call has opened, so it cannot open a second time.
    EXPECT_FALSE(prefs->getString(QStringLiteral("pending_call")));
    // The keys go to the gate beneath the call. Two digits are no full PIN, and after the call
    // closes the gate must still be locked.
    type(QStringLiteral("12"));
    navigator()->pop();
    ASSERT_TRUE(QTest::qWaitFor([this] { return navigator()->top() == gate; }));
    EXPECT_FALSE(gate->view()->unlocked());
    EXPECT_TRUE(pinPadShown());
}

TEST_F(AppLockGateTest, ThePaletteFollowsLightAndDarkAtOnceWhileLocked)
{
    openGate();
    ASSERT_TRUE(QTest::qWaitFor([this] { return pinPadShown(); }));
    // grab() renders the gate anew on each call, and the pixel close to the corner shows the
    // background only.
    auto backgroundAt = [this] { return gate->grab().toImage().pixelColor(2, 2); };
    const QColor light = backgroundAt();
    EXPECT_EQ(LockPalette::of(AppTheme::current()).background, QColor(243, 242, 246));
    applyDefaultTheme(Brightness::dark);
    EXPECT_EQ(LockPalette::of(AppTheme::current()).background, QColor(8, 3, 19));
    ASSERT_TRUE(QTest::qWaitFor([&] { return backgroundAt() != light; }));
    // The exact colours are checked on the palette; the painted pixel only has to change and be
    // dark, with a lightness below 60 on Qt's scale of 0 to 255.
    EXPECT_LT(backgroundAt().lightness(), 60);
}

// Builds the whole app and not just openGate(), because holding links back involves the app's view
// as well as the gate.
TEST_F(AppLockGateTest, LinksThatArriveWhileLockedOpenOnlyAfterTheUnlockInTheirOrder)
{
    secure->put(QStringLiteral("app_pin"), QStringLiteral("1234"));
    // Declared before the app, which gets a pointer to it, so it is destroyed after the app.
    DeepLinkSource links;
    home = new PlaceholderScreen(QStringLiteral("Home"));
    gate = new AppLockGate(*context, home);
    MessengerApp app(*context, gate, &links);
    app.window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.window()));
    Navigator *root = app.window()->navigator();
    ASSERT_TRUE(QTest::qWaitFor([this] { return pinPadShown(); }));

    // The two links arrive by different ways, one through the handler and one through the source,
    // and must still share one order.
    runTask(app.view()->handleDeepLink(QUrl(server.origin().toString() + "/user/bob")));
    links.deliver(QUrl(QStringLiteral("velmora://stickerpack/cats")));
    // Gives a page that opened too early the chance to appear before the stack is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(root->top(), gate) << "nothing opens above the lock";
    EXPECT_EQ(root->pages().size(), 1);

    type(QStringLiteral("1234"));
    clock->advance(AppLockGateView::kVerifyDelayMs);
    // The gate stays at the bottom as page 0, and the links follow as pages 1 and 2 in the order
    // they arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return root->pages().size() == 3; }));
    EXPECT_EQ(root->pages().at(1)->objectName(), "UserProfileScreen");
    EXPECT_EQ(root->pages().at(2)->objectName(), "StickerPackScreen");
    EXPECT_TRUE(home->isVisible() || root->top() != gate);
}

} // namespace
