#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class AppContext;
class ClockTimer;
class QWidget;

// The state and operations of an AppLockGate: the platform's verification,
// the PIN pad with its attempts, and the lockout after too many wrong PINs.
// Attempts and lockouts live in memory only: each start begins afresh.
class AppLockGateView : public QObject
{
    Q_OBJECT
public:
    static constexpr int kPinLength = 4;
    static constexpr int kVerifyDelayMs = 200;
    static constexpr int kErrorPauseMs = 500;
    static constexpr int kMaxAttempts = 5;
    static constexpr int kLockoutSeconds = 30;
    static constexpr int kLockoutTickMs = 1000;

    AppLockGateView(AppContext &context, QWidget *screen);
    ~AppLockGateView() override;

    bool unlocked() const { return m_unlocked; }
    bool showPinPad() const { return m_showPinPad; }
    const QString &enteredPin() const { return m_enteredPin; }
    bool pinLoaded() const { return m_pinLoaded; }
    int failedAttempts() const { return m_failedAttempts; }
    bool lockedOut() const { return m_lockedOut; }
    bool pinError() const { return m_pinError; }
    int lockoutSecondsLeft() const { return m_lockoutSecondsLeft; }
    // The lock is on with no PIN stored and nothing else can verify the
    // user: only a sign-out leads on.
    bool showLogout() const { return m_showLogout; }

    // Starts loadPin (not awaited) and opens a pending call after the
    // window's first frame.
    void init();
    QCoro::Task<void> loadPin();
    QCoro::Task<void> tryBiometricUnlock();
    void setShowPinPad(bool show);
    void enterDigit(int digit);
    void deleteDigit();
    QCoro::Task<void> verifyPin();
    void startLockoutCountdown();
    void dispose();

signals:
    void changed();
    void snack(const QString &message);

private:
    bool shown() const;
    void unlock();
    void onLockoutTick();

    AppContext &m_context;
    QPointer<QWidget> m_screen;
    bool m_unlocked = false;
    bool m_showPinPad = false;
    QString m_enteredPin;
    std::optional<QString> m_storedPin;
    bool m_pinLoaded = false;
    // The key store answered that there is no PIN (not: could not answer).
    bool m_pinAbsent = false;
    int m_failedAttempts = 0;
    bool m_lockedOut = false;
    bool m_pinError = false;
    int m_lockoutSecondsLeft = 0;
    bool m_showLogout = false;
    ClockTimer *m_lockoutTimer = nullptr;
};
