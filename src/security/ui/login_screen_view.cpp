/*
 * Holds the login form's state and runs its operations: validation, the captcha, sign-in,
 * registration and the lockout after failed attempts. The screen feeds it texts and clicks, and it
 * answers by signals alone, with changed() asking for a rebuild. submit() checks the input, solves
 * a proof of work when registering, calls the server and passes the answer to
 * handleAuthResponse(), which stores the session, sets up keys and opens the users list. Its
 * coroutines hold a LifeGuard across their waits, because this object is a child of the screen and
 * goes with it. The lockout lives in preferences and so outlasts a restart.
 */
#include "security/ui/login_screen_view.h"

#include "core/app/app_context.h"
#include "core/app/core_routes.h"
#include "core/app/locale_provider.h"
#include "core/app/screen_registry.h"
#include "core/async/clock.h"
#include "core/async/clock_timer.h"
#include "core/async/detach.h"
#include "core/async/life_guard.h"
#include "core/net/api_client.h"
#include "core/net/json_util.h"
#include "core/session/session.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/widgets/language_sheet.h"
#include "platform/preferences.h"
#include "platform/url_launcher.h"
#include "security/device_hash.h"
#include "security/proof_of_work.h"
#include "security/security_log.h"
#include "security/security_routes.h"

#include <QDebug>
#include <QRegularExpression>

#include <algorithm>
#include <climits>

namespace {

// These names are the link to what earlier runs stored. Renaming one would forget a running
// lockout or the count of failures.
const QString kFailedAttemptsKey = QStringLiteral("auth_failed_attempts");
const QString kLockoutUntilKey = QStringLiteral("auth_lockout_until");
const QString kLoadingQuestion = QStringLiteral("Загрузка...");
const QString kFailedQuestion = QStringLiteral("Ошибка загрузки");

// A failure's text as the user reads it.
QString shownMessage(const std::exception &error)
{
    QString message = QString::fromUtf8(error.what());
    // Removes the prefix wherever it occurs, so "Exception: no route" is shown as "no route".
    message.remove(QStringLiteral("Exception: "));
    return message;
}

} // namespace

LoginScreenView::LoginScreenView(AppContext &context, QWidget *screen)
    : QObject(screen)
    , m_context(context)
    , m_screen(screen)
    , m_lockoutTimer(context.clock().createTimer(this))
{
    // Repeats until stopped: one tick per countdown step. The timer comes from the same clock as
    // now(), so ticks and comparisons follow one source of time.
    m_lockoutTimer->setSingleShot(false);
    connect(m_lockoutTimer, &ClockTimer::timeout, this, &LoginScreenView::onLockoutTick);
    // A new language changes no state here, but the texts from t() differ, so the screen has to
    // rebuild.
    connect(&m_context.locale(), &LocaleProvider::changed, this, &LoginScreenView::changed);
}

LoginScreenView::~LoginScreenView()
{
    dispose();
}

QDateTime LoginScreenView::now() const
{
    return m_context.clock().now().toLocalTime();
}

Navigator *LoginScreenView::navigator() const
{
    return m_screen ? Navigator::of(m_screen) : nullptr;
}

// Kept out of the constructor because it may emit changed(), which nobody could be connected to at
// that point.
void LoginScreenView::initState()
{
    loadLockout();
}

void LoginScreenView::togglePasswordHidden()
{
    m_passwordHidden = !m_passwordHidden;
    Q_EMIT changed();
}

// Judges the view's own copies of the texts with the same static functions that the fields use, so
// messages and verdict agree. The handle and the captcha answer count in registration only, since
// sign-in does not show them.
bool LoginScreenView::validateForm()
{
    // Every field shows its message at once, not only the first failing one.
    Q_EMIT formValidated();
    const LocaleProvider &locale = m_context.locale();
    bool valid = validateFilled(m_username, locale).isEmpty() && validateFilled(m_password, locale).isEmpty();
    if (!m_isLogin)
        valid
            = valid && validateHandle(m_handle).isEmpty() && validateCaptchaAnswer(m_captchaAnswer).isEmpty();
    return valid;
}

// As with the other validators, an empty result means valid and anything else is the message to
// show. Text made of spaces alone counts as empty.
QString LoginScreenView::validateFilled(const QString &text, const LocaleProvider &locale)
{
    return text.trimmed().isEmpty() ? locale.translate(QStringLiteral("fill_fields")) : QString();
}

QString LoginScreenView::t(const char *key) const
{
    return m_context.locale().translate(QLatin1String(key));
}

QString LoginScreenView::validateHandle(const QString &text)
{
    const QString handle = text.trimmed();
    if (handle.isEmpty())
        return QStringLiteral("Придумайте @handle");
    static const QRegularExpression rule(QStringLiteral("^[a-z0-9_]{3,30}$"));
    // Capitals are accepted because the test is made on the lowered text, and submit() sends it
    // trimmed and lowered in the same way: "Ivan_1" passes and goes out as "ivan_1", while "ab" is
    // too short.
    if (!rule.match(handle.toLower()).hasMatch())
        return QStringLiteral("3-30 латинских букв или цифр");
    return QString();
}

QString LoginScreenView::validateCaptchaAnswer(const QString &text)
{
    return text.trimmed().isEmpty() ? QStringLiteral("Решите пример") : QString();
}

QString LoginScreenView::lockoutCountdown(qint64 msecondsLeft)
{
    // Rounded up: the banner shows 5:00 at the start and 0:01 in the last second.
    const qint64 seconds = msecondsLeft <= 0 ? 0 : (msecondsLeft + 999) / 1000;
    // Seconds are padded to two digits and minutes are not: 61000 ms gives 1:01. Zero or less
    // gives 0:00, and an hour or more simply counts on in minutes.
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void LoginScreenView::toggleMode()
{
    // Before the flip: the screen fades out what the old mode showed.
    Q_EMIT formReset();
    m_isLogin = !m_isLogin;
    m_handle.clear();
    Q_EMIT changed();
    // A captcha that is already there is kept, so switching back and forth does not ask the server
    // each time.
    if (!m_isLogin && !m_captchaId)
        detach(loadCaptcha(), QStringLiteral("LoginScreen: the captcha"));
}

QCoro::Task<void> LoginScreenView::loadCaptcha()
{
    const LifeGuard guard(m_screen);
    m_captchaQuestion = kLoadingQuestion;
    m_captchaAnswer.clear();
    Q_EMIT captchaCleared();
    Q_EMIT changed();
    QJsonObject captcha;
    captcha = co_await m_context.api().getCaptcha();
    // The screen, and this object with it, may have gone during the wait. The guard lies in the
    // coroutine's own frame, so it can be asked before a member is touched.
    if (!guard.alive())
        co_return;

    // A missing or null difficulty means 4. A value that is present but not an integer leaves this
    // empty and makes the whole captcha count as failed.
    std::optional<qint64> difficulty = 4;
    const QJsonValue difficultyValue = captcha.value(QLatin1String("difficulty"));
    if (!difficultyValue.isNull() && !difficultyValue.isUndefined())
        difficulty = json::toInt(difficultyValue);
    if (captcha.isEmpty() || !difficulty) {
        if (!captcha.isEmpty())
            qCWarning(lcSecurity, "LoginScreen: the captcha's difficulty is not an integer");
        m_captchaQuestion = kFailedQuestion;
        Q_EMIT changed();
        co_return;
    }
    // Keeps a missing value apart from an empty one: submit() refuses to register without a
    // challenge, and toggleMode() loads a captcha while there is no id.
    auto optionalText = [&captcha](const char *key) -> std::optional<QString> {
        const QJsonValue value = captcha.value(QLatin1String(key));
        if (value.isNull() || value.isUndefined())
            return std::nullopt;
        return json::toText(value);
    };
    m_captchaId = optionalText("captcha_id");
    m_captchaQuestion = optionalText("question").value_or(QString());
    m_captchaChallenge = optionalText("challenge");
    // Out-of-range values stay out of range: the proof of work refuses them.
    m_captchaDifficulty = int(std::clamp<qint64>(*difficulty, INT_MIN, INT_MAX));
    Q_EMIT changed();
}

QCoro::Task<std::optional<QString>> LoginScreenView::solveProofOfWork(QString challenge, int difficulty)
{
    // The token belongs to m_stop, so dispose() can end a search that is still running. submit()
    // takes an empty result to mean just that.
    return ProofOfWork::solve(std::move(challenge), difficulty, m_stop.get_token());
}

QString LoginScreenView::deviceHash() const
{
    // The leading :: picks the free function. Without it the name would mean this member, which
    // takes no argument.
    return ::deviceHash(m_context.clock().now());
}

void LoginScreenView::setLoading(bool loading)
{
    m_isLoading = loading;
    Q_EMIT changed();
}

// Refuses during a lockout, then validates, and ignores a second press while a request is under
// way. There is no wait between that test and setLoading(true), so two presses cannot both get
// through.
QCoro::Task<void> LoginScreenView::submit()
{
    if (m_lockoutUntil) {
        showError(t("too_many_attempts"));
        co_return;
    }
    if (!validateForm() || m_isLoading)
        co_return;
    if (!m_isLogin) {
        // The checkbox is no text field and has no part in validateForm(), so its refusal is shown
        // as an error message instead.
        if (!m_termsAccepted) {
            showError(
                QStringLiteral("Необходимо принять Политику конфиденциальности и Условия использования."));
            co_return;
        }
        if (m_captchaAnswer.trimmed().isEmpty()) {
            showError(QStringLiteral("Пожалуйста, решите пример (защита от ботов)."));
            co_return;
        }
        if (m_handle.trimmed().isEmpty()) {
            showError(QStringLiteral("Пожалуйста, придумайте уникальное имя пользователя (handle)."));
            co_return;
        }
    }
    Q_EMIT submitting();
    setLoading(true);

    const LifeGuard guard(m_screen);
    // Mode and texts are copied before the first wait, since the user can still edit or switch
    // mode while it lasts. Outer spaces are dropped from the password in both modes, so the one
    // registered and the one used to sign in are treated alike.
    const bool registering = !m_isLogin;
    const QString username = m_username.trimmed();
    const QString password = m_password.trimmed();
    try {
        AppContext *context = &m_context;
        QJsonObject answer;
        if (registering) {
            RegisterRequest request;
            request.deviceHash = deviceHash();
            // Thrown before the costly search. The handler for std::exception below shows the text
            // and loads a new captcha.
            if (!m_captchaChallenge)
                throw std::runtime_error("Ошибка криптографического челленджа. Попробуйте обновить капчу.");
            request.username = username;
            request.password = password;
            request.handle = m_handle.trimmed().toLower();
            request.termsAccepted = true;
            request.challenge = *m_captchaChallenge;
            request.difficulty = m_captchaDifficulty;
            request.captchaId = m_captchaId.value_or(QString());
            request.captchaAnswer = m_captchaAnswer.trimmed();
            const std::optional<QString> nonce
                = co_await solveProofOfWork(request.challenge, request.difficulty);
            // An empty nonce means dispose() has stopped the search, possibly from the destructor,
            // so this path leaves without touching a member.
            if (!nonce) {
                qCInfo(lcSecurity,
                    "LoginScreen: registration stopped: the screen was closed during the proof of work");
                co_return;
            }
            if (!guard.alive())
                co_return;
            request.nonce = *nonce;
            answer = co_await context->api().registerUser(request);
        } else {
            // The password comes first. Both arguments are strings, so the compiler would not
            // notice a swap.
            answer = co_await context->api().login(password, username);
        }
        if (!guard.alive())
            co_return;
        co_await handleAuthResponse(answer);
    } catch (const ApiError &error) {
        if (!Navigator::mounted(guard, m_screen) || error.kind() == ApiError::Kind::Cancelled)
            co_return;
        qCWarning(lcSecurity).noquote()
            << "LoginScreen:" << (registering ? "registration" : "sign-in") << "failed:" << error.message();
        // The order matters: connection trouble has its own text, and other failures without a
        // response show theirs. Of the answers that did arrive, only a 403 at sign-in counts
        // towards the lockout; a 500, or a 403 at registration, gives the general error.
        if (error.kind() == ApiError::Kind::Timeout || error.kind() == ApiError::Kind::Network)
            showError(t("no_connection"));
        else if (!error.hasResponse())
            showError(shownMessage(error));
        else if (!registering && error.status() == 403)
            registerFailedAttempt();
        else
            showError(t("error"));
        // The next try then starts with a new question and challenge.
        if (registering)
            detach(loadCaptcha(), QStringLiteral("LoginScreen: the captcha"));
    } catch (const std::exception &error) {
        if (!guard.alive())
            co_return;
        qCWarning(lcSecurity).noquote() << "LoginScreen:" << (registering ? "registration" : "sign-in")
                                        << "failed:" << QString::fromUtf8(error.what());
        showError(shownMessage(error));
        if (registering)
            detach(loadCaptcha(), QStringLiteral("LoginScreen: the captcha"));
    }
    // Reached after success too, when handleAuthResponse() may have replaced this screen, hence
    // the test.
    if (guard.alive())
        setLoading(false);
}

QCoro::Task<void> LoginScreenView::handleAuthResponse(QJsonObject answer)
{
    const QJsonValue userValue = answer.value(QLatin1String("user"));
    // An answer without a user object is a refusal. Registration shows the server's own text if
    // there is one; sign-in counts it as a failed attempt, just like a 403.
    if (!userValue.isObject()) {
        if (!m_isLogin) {
            const QJsonValue error = answer.value(QLatin1String("error"));
            showError(error.isString() ? error.toString() : t("error"));
            detach(loadCaptcha(), QStringLiteral("LoginScreen: the captcha"));
        } else {
            registerFailedAttempt();
        }
        co_return;
    }
    const QJsonObject user = userValue.toObject();
    const std::optional<qint64> id = json::toInt(user.value(QLatin1String("id")));
    // A user without a usable id is an error of the answer and not of the password, so it does not
    // count as a failed attempt.
    if (!id) {
        qCWarning(lcSecurity, "LoginScreen: the answer's user has no integer id");
        showError(t("error"));
        if (!m_isLogin)
            detach(loadCaptcha(), QStringLiteral("LoginScreen: the captcha"));
        co_return;
    }
    const QString name = json::toText(user.value(QLatin1String("username")));
    const QString avatarUrl = json::toText(user.value(QLatin1String("avatar_url")));

    clearLockout();
    // Written before the wait in setUpKeys(), so the session is already stored if the screen goes
    // away meanwhile.
    Session { *id, name, avatarUrl }.write(m_context.preferences());

    const LifeGuard guard(m_screen);
    co_await setUpKeys(m_isLogin);
    if (!Navigator::mounted(guard, m_screen))
        co_return;
    Navigator *navigator = this->navigator();
    navigator->pushAndRemoveAll(m_context.screens().create<UsersListRoute>());
}

void LoginScreenView::storeFailedAttempts()
{
    if (Preferences *prefs = &m_context.preferences())
        prefs->setInt(kFailedAttemptsKey, m_failedAttempts);
}

void LoginScreenView::loadLockout()
{
    Preferences *prefs = &m_context.preferences();
    if (!prefs)
        return;
    // Read before the lockout, so that failures short of the limit also carry over to the next
    // start.
    m_failedAttempts = int(prefs->getInt(kFailedAttemptsKey).value_or(0));
    const std::optional<QString> stored = prefs->getString(kLockoutUntilKey);
    if (!stored)
        return;
    // Milliseconds are the form registerFailedAttempt() writes; a time without them is accepted as
    // well.
    QDateTime until = QDateTime::fromString(*stored, Qt::ISODateWithMs);
    if (!until.isValid())
        until = QDateTime::fromString(*stored, Qt::ISODate);
    if (until.isValid() && now() < until) {
        m_lockoutUntil = until;
        startLockoutTimer();
    } else {
        // An expired or unreadable time also resets the count. Otherwise it would still stand at
        // the limit and a single new failure would lock again.
        clearLockout();
    }
}

void LoginScreenView::registerFailedAttempt()
{
    // Counted in memory first: if storing fails, that is logged and the limit still holds for this
    // run. Were the limit 5, the third failure would report 2 attempts left.
    ++m_failedAttempts;
    try {
        storeFailedAttempts();
    } catch (const std::exception &e) {
        qCWarning(lcSecurity).noquote()
            << "LoginScreen: the failed attempt could not be stored:" << QString::fromUtf8(e.what());
    }
    if (m_failedAttempts < kMaxFailedAttempts) {
        showError(t("auth_error") + QStringLiteral(". ") + t("attempts_left") + QStringLiteral(": ")
            + QString::number(kMaxFailedAttempts - m_failedAttempts));
        return;
    }
    m_lockoutUntil = now().addSecs(kLockoutSeconds);
    try {
        if (Preferences *prefs = &m_context.preferences())
            prefs->setString(kLockoutUntilKey, m_lockoutUntil->toString(Qt::ISODateWithMs));
    } catch (const std::exception &e) {
        qCWarning(lcSecurity).noquote()
            << "LoginScreen: the lockout could not be stored:" << QString::fromUtf8(e.what());
    }
    // Shows the banner at once instead of at the first tick.
    Q_EMIT changed();
    startLockoutTimer();
    showError(t("too_many_attempts"));
}

void LoginScreenView::clearLockout()
{
    try {
        if (Preferences *prefs = &m_context.preferences()) {
            prefs->remove(kLockoutUntilKey);
            prefs->setInt(kFailedAttemptsKey, 0);
        }
    } catch (const std::exception &e) {
        qCWarning(lcSecurity).noquote()
            << "LoginScreen: the lockout could not be cleared:" << QString::fromUtf8(e.what());
    }
    // Outside the try block, so the user is let in again even when the stored values could not be
    // removed.
    m_lockoutUntil.reset();
    m_failedAttempts = 0;
    Q_EMIT changed();
}

void LoginScreenView::startLockoutTimer()
{
    m_lockoutTimer->start(kLockoutTickMs);
}

void LoginScreenView::onLockoutTick()
{
    // At the exact end time the banner still shows 0:00 and the next tick lifts the lockout. Until
    // then submit() refuses, because it tests just whether m_lockoutUntil is set, not whether it
    // has passed.
    if (m_lockoutUntil && now() > *m_lockoutUntil) {
        clearLockout();
        m_lockoutTimer->stop();
        return;
    }
    Q_EMIT changed();
}

QCoro::Task<void> LoginScreenView::selectLanguage()
{
    Navigator *navigator = this->navigator();
    if (!navigator)
        co_return;
    // The sheet sets the language; every screen rebuilds on the change.
    co_await navigator->showBottomSheet(new LanguageSheet(m_context.locale()));
}

void LoginScreenView::openTerms()
{
    AppContext *context = &m_context;
    // Called from a signal handler, and Qt does not support exceptions leaving one. A failed
    // launch is logged and the form stays as it is.
    try {
        context->urlLauncher().openExternal(QUrl(context->server().originText() + QStringLiteral("/terms")));
    } catch (const std::exception &e) {
        qCWarning(lcSecurity).noquote() << "LoginScreen: Error:" << QString::fromUtf8(e.what());
    }
}

void LoginScreenView::openPrivacy()
{
    AppContext *context = &m_context;
    try {
        context->urlLauncher().openExternal(
            QUrl(context->server().originText() + QStringLiteral("/privacy")));
    } catch (const std::exception &e) {
        qCWarning(lcSecurity).noquote() << "LoginScreen: Error:" << QString::fromUtf8(e.what());
    }
}

void LoginScreenView::openRecovery()
{
    if (Navigator *navigator = this->navigator())
        navigator->push(m_context.screens().create<AccountRecoveryRoute>());
}

void LoginScreenView::showError(const QString &message)
{
    Q_EMIT errorShown(message);
}

void LoginScreenView::dispose()
{
    // Ends a proof of work in progress. Repeating the request has no further effect, so the
    // destructor may call this again.
    m_stop.request_stop();
    if (m_lockoutTimer)
        m_lockoutTimer->stop();
}
