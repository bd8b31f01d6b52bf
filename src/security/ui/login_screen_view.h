#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QPixmap>
#include <QWidget>

#include <optional>
#include <stop_token>

class AppContext;
class FormTextField;
class GlassPanel;
class IconButton;
class LocaleProvider;
class LoginScreen;
class MaterialButton;
class QCheckBox;
class QLabel;
class QTimer;

// The state and content of a LoginScreen: sign-in (the initial mode) and
// registration with a captcha and its proof of work, the lockout after five
// failed sign-ins (kept in the preferences, so it survives a restart), and,
// after a successful answer, the session, the key set-up and the home screen.
class LoginScreenView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxFailedAttempts = 5;
    static constexpr int kLockoutSeconds = 300;

    LoginScreenView(AppContext &context, LoginScreen *screen);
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

    // Field validators: the message to show, or the empty text.
    static QString validateFilled(const QString &text, const LocaleProvider &locale);
    static QString validateHandle(const QString &text);
    static QString validateCaptchaAnswer(const QString &text);
    // The banner's time left: whole minutes, ":" and two digits of seconds.
    static QString lockoutCountdown(qint64 msecondsLeft);

    void initState();
    // Shows the current state in the widgets.
    void build();
    void toggleMode();
    QCoro::Task<void> loadCaptcha();
    QCoro::Task<void> submit();
    // The nonce as decimal text; nullopt when the screen closed first. Throws
    // ProofOfWorkError for a difficulty that can never be met.
    QCoro::Task<std::optional<QString>> solveProofOfWork(QString challenge, int difficulty);
    static QString deviceHash();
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

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void createWidgets();
    void restyle();
    void setLoading(bool loading);
    bool validateForm();
    void resetForm();
    void onLockoutTick();
    void onPasswordSubmitted();
    void placeLanguageButton();
    void storeFailedAttempts();
    // The text of a key in the UI language.
    QString t(const char *key) const;

    AppContext &m_context;
    LoginScreen *m_screen;

    bool m_isLogin = true;
    bool m_isLoading = false;
    bool m_termsAccepted = false;
    bool m_passwordHidden = true;
    std::optional<QString> m_captchaId;
    QString m_captchaQuestion;
    std::optional<QString> m_captchaChallenge;
    int m_captchaDifficulty = 4;
    int m_failedAttempts = 0;
    std::optional<QDateTime> m_lockoutUntil;
    QTimer *m_lockoutTimer = nullptr;
    // Stops a running proof of work when the screen closes.
    std::stop_source m_stop;
    bool m_restyling = false;

    QPixmap m_wallpaper;
    IconButton *m_languageButton = nullptr;
    QWidget *m_illustration = nullptr;
    QLabel *m_title = nullptr;
    GlassPanel *m_card = nullptr;
    FormTextField *m_usernameField = nullptr;
    FormTextField *m_handleField = nullptr;
    FormTextField *m_passwordField = nullptr;
    IconButton *m_passwordToggle = nullptr;
    QWidget *m_captchaRow = nullptr;
    FormTextField *m_captchaField = nullptr;
    IconButton *m_captchaRefresh = nullptr;
    QWidget *m_termsRow = nullptr;
    QCheckBox *m_termsCheck = nullptr;
    QLabel *m_termsLabel = nullptr;
    QWidget *m_lockoutBanner = nullptr;
    QLabel *m_lockoutText = nullptr;
    MaterialButton *m_submitButton = nullptr;
    MaterialButton *m_forgotButton = nullptr;
    MaterialButton *m_toggleButton = nullptr;
};
