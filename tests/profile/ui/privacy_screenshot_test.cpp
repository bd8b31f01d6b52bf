// Pictures of the privacy page, its PIN dialogs, the blocked list and the
// lock gate's faces, in Russian and English, light and dark, for people to
// look at after a run.
#include "core/app/locale_provider.h"
#include "core/ui/navigation/navigator.h"
#include "platform/local_user_verification.h"
#include "profile/ui/app_lock_gate.h"
#include "profile/ui/app_lock_gate_view.h"
#include "profile/ui/blocked_users_screen.h"
#include "profile/ui/blocked_users_screen_view.h"
#include "profile/ui/pin_dialog.h"
#include "profile/ui/privacy_settings_screen.h"
#include "profile/ui/privacy_settings_screen_view.h"
#include "server/test_chat_state.h"
#include "server/test_server.h"
#include "support/default_theme.h"
#include "support/screen_fixture.h"

#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace {

// Puts the server and the local stores into a known state, builds a page on top of it, waits until
// it has loaded and saves a picture under a name that carries the look. Each test repeats this for
// the four looks, so whatever one round leaves behind has to be reset at the start of the next.
// The gate's test also moves a fake clock by hand, which lets it stop in the short error state and
// reach the lockout without real waiting. Pages are built after the look and the stored values are
// set, because they start from them.
class PrivacyScreenshotTest : public ScreenFixture
{
protected:
    void SetUp() override
    {
        // The clock flag and the running server come before the base set-up, so both are in place
        // when it runs; the stores and the window are touched after it.
        onFakeClock = true;
        server.start();
        me = server.createUser(QStringLiteral("anna"));
        ScreenFixture::SetUp();
        // Signs anna in by hand: her token goes to the secure store and her id to the preferences,
        // before any page is built.
        secure->put(QStringLiteral("jwt_token"), me.token);
        prefs->setInt(QStringLiteral("myId"), me.id);
        window->resize(480, 860);
    }

    void TearDown() override
    {
        // Pages taken off the stack may still be waiting for deletion. Delivering those events
        // here destroys them while the context they were given is alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ScreenFixture::TearDown();
    }

    QUrl serverOrigin() const override { return server.origin(); }

    struct Look
    {
        const char *language;
        Brightness brightness;
        QString suffix() const
        {
            // The look's part of the file name: for Russian it is "_ru_", then the shade's name,
            // then ".png". The four looks therefore write to different files.
            return QStringLiteral("_%1_%2.png").arg(QLatin1String(language), shadeName(brightness));
        }
    };
    static constexpr Look kLooks[] = { { "ru", Brightness::light }, { "ru", Brightness::dark },
        { "en", Brightness::light }, { "en", Brightness::dark } };

    void apply(const Look &look)
    {
        context->locale().setLanguage(QLatin1String(look.language));
        applyDefaultTheme(look.brightness);
    }
    PinDialog *pinDialog() const
    {
        // The first PIN dialog among the open overlays. Null means none is open, which the tests
        // also use to wait for a dialog to go away.
        for (QWidget *content : navigator()->overlays()) {
            if (auto *dialog = qobject_cast<PinDialog *>(content))
                return dialog;
        }
        return nullptr;
    }
    bool keypadShown(AppLockGate *gate) const
    {
        // The gate has a widget of this name while it shows the PIN pad and none on its biometric
        // face, so its presence tells the two apart.
        return gate->findChild<QWidget *>(QStringLiteral("keypad")) != nullptr;
    }
    void type(AppLockGate *gate, const QString &digits)
    {
        // Adds the digit to Key_0, so '4' becomes Key_4. Text passed here must be digits, since
        // digitValue() is -1 for other characters. The keys go to the gate itself, not to an input
        // field.
        for (const QChar digit : digits)
            QTest::keyClick(gate, Qt::Key(Qt::Key_0 + digit.digitValue()));
    }

    // The gate's pictures: without a snack bar left over from the look
    // before, and the lockout's endless pulse held at full strength so the
    // picture can settle.
    bool gateScreenshot(AppLockGate *gate, const QString &name)
    {
        // Each snack bar's life is one animation: ending it shows the next.
        while (QWidget *bar = navigator()->currentSnackBar()) {
            for (QVariantAnimation *life : bar->findChildren<QVariantAnimation *>())
                life->setCurrentTime(life->totalDuration());
            // The same bar still being current means that ending its animation did not remove it.
            // Giving up here fails the caller's check instead of looping for ever.
            if (navigator()->currentSnackBar() == bar)
                return false;
        }
        if (auto *pulse = gate->findChild<QVariantAnimation *>(QStringLiteral("timerPulse"));
            pulse && pulse->state() == QAbstractAnimation::Running) {
            // Paused first, so that the time set next stays where it is put.
            pulse->pause();
            pulse->setCurrentTime(0);
        }
        return screenshot(name);
    }

    TestServer server;
    TestServer::CreatedUser me;
};

TEST_F(PrivacyScreenshotTest, ThePrivacyPageAndItsPinDialogs)
{
    for (const Look &look : kLooks) {
        apply(look);
        // The second half of the round leaves the lock on, so each look switches it off again
        // before the first page is built.
        prefs->setBool("is_app_locked", false);
        secure->put("app_pin", "4821");
        auto *page = new PrivacySettingsScreen(*context);
        navigator()->pushAndRemoveAll(page, PageTransition::none());
        ASSERT_TRUE(QTest::qWaitFor([page] { return !page->view()->loading(); }));
        EXPECT_TRUE(screenshot(QStringLiteral("privacy_settings") + look.suffix()));

        QWidget *lock = page->findChild<QWidget *>(QStringLiteral("appLock"));
        ASSERT_TRUE(QTest::qWaitFor([lock] { return lock->isVisible(); }));
        QTest::mouseClick(lock, Qt::LeftButton, {}, lock->rect().center());
        ASSERT_TRUE(QTest::qWaitFor([this] { return pinDialog() != nullptr; }));
        // The title is found as a plain QWidget, so its text is read through the property system.
        // It is compared in the current language and shows that this is the set-up dialog, even
        // though a PIN is already stored.
        EXPECT_EQ(pinDialog()->findChild<QWidget *>("dialogTitle")->property("text").toString(),
            context->locale().translate("pin_setup"));
        EXPECT_TRUE(screenshot(QStringLiteral("privacy_pin_setup") + look.suffix()));
        navigator()->closeOverlay(pinDialog(), false);
        // The dialog must be gone before the next part, or the later wait for a PIN dialog would
        // be met by this one.
        ASSERT_TRUE(QTest::qWaitFor([this] { return pinDialog() == nullptr; }));

        // With the lock on, the same click leads to the confirming dialog. The page is built anew
        // to start from the changed flag.
        prefs->setBool("is_app_locked", true);
        page = new PrivacySettingsScreen(*context);
        navigator()->pushAndRemoveAll(page, PageTransition::none());
        ASSERT_TRUE(QTest::qWaitFor([page] { return !page->view()->loading(); }));
        lock = page->findChild<QWidget *>(QStringLiteral("appLock"));
        ASSERT_TRUE(QTest::qWaitFor([lock] { return lock->isVisible(); }));
        QTest::mouseClick(lock, Qt::LeftButton, {}, lock->rect().center());
        ASSERT_TRUE(QTest::qWaitFor([this] { return pinDialog() != nullptr; }));
        EXPECT_TRUE(screenshot(QStringLiteral("privacy_pin_confirm") + look.suffix()));
        navigator()->closeOverlay(pinDialog(), false);
        ASSERT_TRUE(QTest::qWaitFor([this] { return pinDialog() == nullptr; }));
    }
}

TEST_F(PrivacyScreenshotTest, TheBlockedListFullAndEmpty)
{
    for (const Look &look : kLooks) {
        apply(look);
        // Removes the blocks of the look before, so the empty picture is empty in every round and
        // the full one has three rows, not six in the second round.
        TestChatState::of(server).blocks.clear();
        auto *page = new BlockedUsersScreen(*context);
        navigator()->pushAndRemoveAll(page, PageTransition::none());
        ASSERT_TRUE(QTest::qWaitFor([page] { return !page->view()->loading(); }));
        EXPECT_TRUE(screenshot(QStringLiteral("blocked_users_empty") + look.suffix()));

        for (const char *name : { "Мария", "bob", "Алексей" }) {
            const qint64 id = server.createUser(QString::fromUtf8(name)).id;
            // The handle is made from the new account's id, so id 7 gets "user7" and the repeated
            // names of later looks still have handles of their own.
            server.accounts().find(id)->profile.insert("handle", QStringLiteral("user%1").arg(id));
            // Written straight into the server's state under anna's id, without a request; the
            // page built next loads it.
            TestChatState::of(server).blocks[me.id].insert(id);
        }
        page = new BlockedUsersScreen(*context);
        navigator()->pushAndRemoveAll(page, PageTransition::none());
        ASSERT_TRUE(QTest::qWaitFor([page] { return !page->view()->loading(); }));
        EXPECT_EQ(page->view()->allRows().size(), 3);
        EXPECT_TRUE(screenshot(QStringLiteral("blocked_users_full") + look.suffix()));
    }
}

TEST_F(PrivacyScreenshotTest, TheGatesTwoFacesItsErrorAndItsLockout)
{
    // The scripted service takes the place of the context's own before the first gate is built, so
    // each gate in the loop finds the scripted one.
    delete &context->service<LocalUserVerification>();
    auto *verification = new ScriptedLocalUserVerification;
    verification->supported = true;
    // A cancelled request does not open the gate, so it stays on screen for the pictures.
    verification->answer = ScriptedLocalUserVerification::Answer::cancel;
    context->addService(verification);
    secure->put("app_pin", "1234");
    for (const Look &look : kLooks) {
        apply(look);
        auto *gate = new AppLockGate(*context, new QWidget);
        navigator()->pushAndRemoveAll(gate, PageTransition::none());
        ASSERT_TRUE(QTest::qWaitFor([&] { return keypadShown(gate); }));
        EXPECT_TRUE(gateScreenshot(gate, QStringLiteral("app_lock_gate_pin_pad") + look.suffix()));

        QWidget *biometric = gate->findChild<QWidget *>(QStringLiteral("biometricKey"));
        QTest::mouseClick(biometric, Qt::LeftButton, {}, biometric->rect().center());
        // Pressing the biometric key swaps the pad for the other face. The request is cancelled,
        // and the pad comes back when the view is told to show it below.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !keypadShown(gate); }));
        EXPECT_TRUE(gateScreenshot(gate, QStringLiteral("app_lock_gate_biometric") + look.suffix()));
        gate->view()->setShowPinPad(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return keypadShown(gate); }));

        // One digit off the stored 1234. The check runs after a delay on the fake clock, so
        // nothing is decided until the clock is advanced.
        type(gate, QStringLiteral("1235"));
        clock->advance(AppLockGateView::kVerifyDelayMs);
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate->view()->pinError(); }));
        EXPECT_TRUE(gateScreenshot(gate, QStringLiteral("app_lock_gate_error") + look.suffix()));
        clock->advance(AppLockGateView::kErrorPauseMs);
        // Starts at 1 because 1235 was already the first failure. With a limit of 5, say, the loop
        // would add four more, for attempts 1 to 4.
        for (int attempt = 1; attempt < AppLockGateView::kMaxAttempts; ++attempt) {
            // The old digits are cleared after the error pause; typing sooner would mix them with
            // the next attempt.
            ASSERT_TRUE(QTest::qWaitFor([&] { return gate->view()->enteredPin().isEmpty(); }));
            type(gate, QStringLiteral("0000"));
            // Passes the check's delay and the error pause in one step, as no picture is taken in
            // between.
            clock->advance(AppLockGateView::kVerifyDelayMs + AppLockGateView::kErrorPauseMs);
        }
        // Waits for the view's state and for the widget that shows it, so the picture is not taken
        // between the two.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return gate->view()->lockedOut() && gate->findChild<QWidget *>(QStringLiteral("lockoutLine"));
        }));
        EXPECT_TRUE(gateScreenshot(gate, QStringLiteral("app_lock_gate_lockout") + look.suffix()));
    }
}

} // namespace
