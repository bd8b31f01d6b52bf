/*
 * Holds the state of the lock screen: the PIN typed so far, failed attempts, lockout, and which
 * face is shown. After init() it reads the stored PIN and then asks for the platform's
 * verification; a refusal or an error leads to the PIN pad. Four typed digits start a check, which
 * unlocks, reports the attempts left, or starts a countdown. Each change of state is announced
 * with changed(), on which the screen redraws itself. The longer steps are coroutines that may
 * outlast the object, so they hold a life guard.
 */
#include "profile/ui/app_lock_gate_view.h"

#include "core/app/app_context.h"
#include "core/app/first_frame.h"
#include "core/app/haptics.h"
#include "core/app/locale_provider.h"
#include "core/async/clock.h"
#include "core/async/clock_timer.h"
#include "core/async/detach.h"
#include "core/async/life_guard.h"
#include "platform/local_user_verification.h"
#include "platform/secure_store.h"
#include "profile/profile_log.h"
#include "profile/ui/open_pending_call.h"

#include <QDebug>
#include <QWidget>

AppLockGateView::AppLockGateView(AppContext &context, QWidget *screen)
    : QObject(screen)
    , m_context(context)
    , m_screen(screen)
{ }

AppLockGateView::~AppLockGateView()
{
    dispose();
}

bool AppLockGateView::shown() const
{
    return m_screen != nullptr;
}

void AppLockGateView::init()
{
    detach(loadPin(), QStringLiteral("AppLockGate: PIN"));
    AppContext *context = &m_context;
    m_context.firstFrame().after(this, [context] { openPendingCall(*context); });
}

QCoro::Task<void> AppLockGateView::loadPin()
{
    const LifeGuard guard(this);
    try {
        m_storedPin = co_await m_context.secureStore().read(QStringLiteral("app_pin"));
        if (!guard.alive())
            co_return;
        // Set only after a read that succeeded. A failed read leaves it alone, since a PIN may
        // well exist, and so does not bring up sign-out.
        m_pinAbsent = !m_storedPin;
    } catch (const std::exception &e) {
        // Every PIN then counts as wrong; a later start may read it again.
        qCWarning(lcProfile).noquote() << "AppLockGate: the PIN cannot be read:" << e.what();
        if (!guard.alive())
            co_return;
    }
    // Reached after a failed read too: the platform's verification can still open the lock without
    // a PIN.
    m_pinLoaded = true;
    Q_EMIT changed();
    detach(tryBiometricUnlock(), QStringLiteral("AppLockGate: verification"));
}

QCoro::Task<void> AppLockGateView::tryBiometricUnlock()
{
    const LifeGuard guard(this);
    LocalUserVerification &verification = m_context.service<LocalUserVerification>();
    try {
        bool can = co_await verification.canCheckBiometrics();
        // The second question is asked only if the first is answered with no; one yes is enough to
        // go on.
        if (!can)
            can = co_await verification.isDeviceSupported();
        if (!guard.alive())
            co_return;
        if (!can) {
            if (!shown())
                co_return;
            // Set directly and not through setShowPinPad, so that the pad and the sign-out button
            // arrive with a single change signal.
            m_showPinPad = true;
            // Nothing could ever open the lock: sign-out is the way on.
            m_showLogout = m_pinAbsent;
            Q_EMIT changed();
            co_return;
        }
        VerificationOptions options;
        options.biometricOnly = false;
        options.useErrorDialogs = false;
        options.stickyAuth = false;
        options.sensitiveTransaction = true;
        const bool verified = co_await verification.authenticate(
            m_context.locale().translate(QStringLiteral("unlock")), options);
        if (!guard.alive() || !shown())
            co_return;
        if (verified)
            unlock();
        else
            setShowPinPad(true);
    } catch (const std::exception &e) {
        qCWarning(lcProfile).noquote() << "Auth error: " + QString::fromUtf8(e.what());
        if (guard.alive() && shown())
            setShowPinPad(true);
    }
}

void AppLockGateView::setShowPinPad(bool show)
{
    m_showPinPad = show;
    Q_EMIT changed();
}

void AppLockGateView::unlock()
{
    m_failedAttempts = 0;
    m_unlocked = true;
    Q_EMIT changed();
}

void AppLockGateView::enterDigit(int digit)
{
    detach(hapticConfirm(), QStringLiteral("AppLockGate: haptic"));
    // The vibration comes before this check, so a refused key is felt as well. With the PIN full,
    // more digits are ignored until it is shortened or cleared.
    if (m_lockedOut || m_enteredPin.size() >= kPinLength || digit < 0 || digit > 9)
        return;
    m_enteredPin.append(QChar(u'0' + digit));
    Q_EMIT changed();
    if (m_enteredPin.size() == kPinLength)
        detach(verifyPin(), QStringLiteral("AppLockGate: check"));
}

void AppLockGateView::deleteDigit()
{
    detach(hapticConfirm(), QStringLiteral("AppLockGate: haptic"));
    if (m_lockedOut || m_enteredPin.isEmpty())
        return;
    m_enteredPin.chop(1);
    Q_EMIT changed();
}

QCoro::Task<void> AppLockGateView::verifyPin()
{
    const LifeGuard guard(this);
    Clock &clock = m_context.clock();
    // The fourth dot is seen filled first.
    co_await clock.sleep(std::chrono::milliseconds(kVerifyDelayMs));
    // The object or its screen may be gone after a wait, so both are checked before any member is
    // touched.
    if (!guard.alive() || !shown())
        co_return;
    // A lockout may have begun during the wait; the PIN is then dropped without being compared or
    // counted.
    if (m_lockedOut) {
        m_enteredPin.clear();
        Q_EMIT changed();
        co_return;
    }
    // Without a stored PIN no input matches, and each try counts as a failed attempt.
    if (m_storedPin && m_enteredPin == *m_storedPin) {
        unlock();
        co_return;
    }
    ++m_failedAttempts;
    detach(hapticTap(), QStringLiteral("AppLockGate: haptic"));
    // The digits stay in place during the pause, so the error is seen on a full row before the PIN
    // is cleared.
    m_pinError = true;
    Q_EMIT changed();
    co_await clock.sleep(std::chrono::milliseconds(kErrorPauseMs));
    if (!guard.alive() || !shown())
        co_return;
    // The first wrong PIN reports kMaxAttempts - 1 left. The one that reaches the limit shows no
    // message and starts the lockout instead.
    if (m_failedAttempts < kMaxAttempts) {
        const LocaleProvider &locale = m_context.locale();
        Q_EMIT snack(QStringLiteral("%1. %2: %3")
                         .arg(locale.translate(QStringLiteral("wrong_pin")),
                             locale.translate(QStringLiteral("attempts_left")))
                         .arg(kMaxAttempts - m_failedAttempts));
        m_pinError = false;
        m_enteredPin.clear();
    } else {
        m_lockedOut = true;
        m_pinError = false;
        m_enteredPin.clear();
        m_lockoutSecondsLeft = kLockoutSeconds;
        startLockoutCountdown();
    }
    Q_EMIT changed();
}

void AppLockGateView::startLockoutCountdown()
{
    // The timer is made at the first lockout and reused later, so its signal is connected only
    // once and a tick is not counted twice.
    if (m_lockoutTimer)
        m_lockoutTimer->stop();
    else {
        m_lockoutTimer = m_context.clock().createTimer(this);
        m_lockoutTimer->setSingleShot(false);
        connect(m_lockoutTimer, &ClockTimer::timeout, this, &AppLockGateView::onLockoutTick);
    }
    m_lockoutTimer->start(kLockoutTickMs);
}

void AppLockGateView::onLockoutTick()
{
    if (!shown())
        return;
    // From 3 the line shows 3, 2 and 1, and the third tick ends the lockout, so a count of 0 never
    // appears while locked out. The attempts start again from zero.
    if (m_lockoutSecondsLeft <= 1) {
        m_lockoutSecondsLeft = 0;
        m_lockedOut = false;
        m_failedAttempts = 0;
        m_lockoutTimer->stop();
    } else {
        --m_lockoutSecondsLeft;
    }
    Q_EMIT changed();
}

void AppLockGateView::dispose()
{
    // There is no timer if no lockout ever began.
    if (m_lockoutTimer)
        m_lockoutTimer->stop();
}
