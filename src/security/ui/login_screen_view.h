#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>
#include <stop_token>

class AppContext;
class LocaleProvider;
class Navigator;
class ClockTimer;
class QWidget;

// The state and operations of a LoginScreen, without widgets: sign-in (the
// initial mode) and registration with a captcha and its proof of work, the
// lockout after five failed sign-ins (kept in the preferences, so it
// survives a restart), and, after a successful answer, the session, the key
// set-up and the home screen. The screen shows the state on changed() and
// hands the typed texts in; dialogs and pages open on the screen's navigator.
class LoginScreenView : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxFailedAttempts = 5;
    static constexpr int kLockoutSeconds = 300;
    // The banner's countdown moves on once a second.
    static constexpr int kLockoutTickMs = 1000;

    // screen: the page whose navigator shows the view's dialogs and pages.
    LoginScreenView(AppContext &context, QWidget *screen);
    ~LoginScreenView() override;

    bool isLogin() const { return m_isLogin; }
    bool isLoading() const { return m_isLoading; }
    bool termsAccepted() const { return m_termsAccepted; }
    bool passwordHidden() const { return m_passwordHidden; }
    const std::optional<QString> &captchaId() const { return m_captchaId; }
    const QString &captchaQuestion() const { return m_captchaQuestion; }
    const std::optional<QString> &captchaChallenge() const { return m_captchaChallenge; }
    int captchaDifficulty() const { return m_captchaDifficulty; }
    int failedAttempts() const { return m_failedAttempts; }
    const std::optional<QDateTime> &lockoutUntil() const { return m_lockoutUntil; }
    // The context's clock in local time, as lockouts are stored and shown.
    QDateTime now() const;

    // The texts of the form as typed; none of them is a change to show.
    void setUsername(const QString &text) { m_username = text; }
    void setHandle(const QString &text) { m_handle = text; }
    void setPassword(const QString &text) { m_password = text; }
    void setCaptchaAnswer(const QString &text) { m_captchaAnswer = text; }
    void setTermsAccepted(bool accepted) { m_termsAccepted = accepted; }
    void togglePasswordHidden();

    // The text of a key in the UI language.
    QString t(const char *key) const;

    // Field validators: the message to show, or the empty text.
    static QString validateFilled(const QString &text, const LocaleProvider &locale);
    static QString validateHandle(const QString &text);
    static QString validateCaptchaAnswer(const QString &text);
    // The banner's time left: whole minutes, ":" and two digits of seconds.
    static QString lockoutCountdown(qint64 msecondsLeft);

    void initState();
    void toggleMode();
    QCoro::Task<void> loadCaptcha();
    QCoro::Task<void> submit();
    // The nonce as decimal text; nullopt when the screen closed first. Throws
    // ProofOfWorkError for a difficulty that can never be met.
    QCoro::Task<std::optional<QString>> solveProofOfWork(QString challenge, int difficulty);
    QString deviceHash() const;
    QCoro::Task<void> handleAuthResponse(QJsonObject answer);
    void loadLockout();
    void registerFailedAttempt();
    void clearLockout();
    void startLockoutTimer();
    QCoro::Task<void> selectLanguage();
    void openTerms();
    void openPrivacy();
    void openRecovery();
    void showError(const QString &message);
    void dispose();

    // The key set-up after a successful answer. Never throws.
    QCoro::Task<void> setUpKeys(bool isLogin);
    // "qr", "seed" or "skip"; nullopt when no choice was made.
    QCoro::Task<std::optional<QString>> askKeyRestoreMode();
    // The stored private key text after a phrase restore; nullopt on cancel.
    QCoro::Task<std::optional<QString>> restoreFromPhraseDialog();
    // The private key text received from another device; nullopt when none came.
    QCoro::Task<std::optional<QString>> linkByQr();

signals:
    // The state changed: the screen shows it again.
    void changed();
    // The mode changed: the screen empties its fields and their messages.
    void formReset();
    // A new captcha is coming: its answer field empties.
    void captchaCleared();
    // Every field of the current mode shows its validator's message.
    void formValidated();
    // The form is sent: the typing focus leaves it.
    void submitting();
    void errorShown(const QString &message);
    void snack(const QString &message);

private:
    // The navigator of the screen; nullptr once it is gone or not shown.
    Navigator *navigator() const;
    void setLoading(bool loading);
    bool validateForm();
    void onLockoutTick();
    void storeFailedAttempts();

    AppContext &m_context;
    QPointer<QWidget> m_screen;

    bool m_isLogin = true;
    bool m_isLoading = false;
    bool m_termsAccepted = false;
    bool m_passwordHidden = true;
    QString m_username;
    QString m_handle;
    QString m_password;
    QString m_captchaAnswer;
    std::optional<QString> m_captchaId;
    QString m_captchaQuestion;
    std::optional<QString> m_captchaChallenge;
    int m_captchaDifficulty = 4;
    int m_failedAttempts = 0;
    std::optional<QDateTime> m_lockoutUntil;
    ClockTimer *m_lockoutTimer = nullptr;
    // Stops a running proof of work when the screen closes.
    std::stop_source m_stop;
};
