// The login screen driven offscreen with real input against the local test server.
#include "support/log_capture.h"

#include "core/app/app_context.h"
#include "core/app/locale_provider.h"
#include "core/net/api_client.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/placeholder_screen.h"
#include "core/ui/shell/main_window.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/form_text_field.h"
#include "core/ui/widgets/material_button.h"
#include "home/ui/home_screens.h"
#include "home/ui/users_list_screen.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "platform/url_launcher.h"
#include "security/device_hash.h"
#include "security/e2ee_manager.h"
#include "security/key_recovery_service.h"
#include "security/security_services.h"
#include "security/ui/login_screen.h"
#include "security/ui/login_screen_view.h"
#include "security/ui/security_screens.h"
#include "server/test_captchas.h"
#include "server/test_server.h"
#include "support/run_task.h"
#include "support/screen_fixture.h"
#include "support/server_round_trip.h"
#include "support/temp_home.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// Simulated key presses and clicks drive the login screen against a local test server, and the
// outcome is read from the widgets, the stored preferences and keys, and the requests the server
// recorded. The first test calls the static validators directly; the others share a fixture that
// starts the server, builds the app context and then registers services and screens. Scripted
// server answers and stored values have to be in place before the step that reads them, and
// network results are waited for in the event loop before they are checked. Preferences and the
// secure store outlive a window, so a new window over them stands in for a restart.
const QString kEntry = QString::fromLatin1(E2eeManager::kPrivateKeyEntry);

TEST(LoginScreenView, ValidatorsAndCountdown)
{
    const LocaleProvider russian; // every start speaks Russian
    // Binds the locale so that this two-argument validator has the same text-only signature as the
    // others and fits the one function type in the table.
    const auto validateFilled
        = [&russian](const QString &text) { return LoginScreenView::validateFilled(text, russian); };
    struct Case
    {
        // Returns the message to show, or an empty string when the text is accepted.
        std::function<QString(const QString &)> validator;
        QString text;
        QString message;
    };
    // Each rejected handle breaks one rule: "ab" is too short, 31 letters are one too many, and
    // the Cyrillic and hyphenated ones have a valid length but a character outside the set. "
    // User_Name " passes, so outer spaces are ignored, and capitals and underscores are allowed.
    const Case cases[] = {
        { validateFilled, "", "Пожалуйста, заполните все поля" },
        { validateFilled, "  \t ", "Пожалуйста, заполните все поля" },
        { validateFilled, " a ", "" },
        { &LoginScreenView::validateHandle, " ", "Придумайте @handle" },
        { &LoginScreenView::validateHandle, "ab", "3-30 латинских букв или цифр" },
        { &LoginScreenView::validateHandle, "юзер_1", "3-30 латинских букв или цифр" },
        { &LoginScreenView::validateHandle, "a-b-c", "3-30 латинских букв или цифр" },
        { &LoginScreenView::validateHandle, QString(31, 'a'), "3-30 латинских букв или цифр" },
        { &LoginScreenView::validateHandle, QString(30, 'a'), "" },
        { &LoginScreenView::validateHandle, " User_Name ", "" },
        { &LoginScreenView::validateCaptchaAnswer, " ", "Решите пример" },
        { &LoginScreenView::validateCaptchaAnswer, "12", "" },
    };
    // The input is added to the failure text because several rows expect the same message.
    for (const Case &c : cases)
        EXPECT_EQ(c.validator(c.text), c.message) << c.text.toStdString();

    // Milliseconds are rounded up to whole seconds before being split: 244001 becomes 245 s, which
    // is 4:05, the same as 245000. Rounding up keeps the display from reaching 0:00 while time is
    // left; a negative remainder is shown as 0:00.
    EXPECT_EQ(LoginScreenView::lockoutCountdown(300000), QString("5:00"));
    EXPECT_EQ(LoginScreenView::lockoutCountdown(245000), QString("4:05"));
    EXPECT_EQ(LoginScreenView::lockoutCountdown(244001), QString("4:05"));
    EXPECT_EQ(LoginScreenView::lockoutCountdown(59000), QString("0:59"));
    EXPECT_EQ(LoginScreenView::lockoutCountdown(-20), QString("0:00"));
}

// Holds the server and the helpers that find widgets by object name, feed them input and wait for
// results. GoogleTest builds a new fixture for each test, so request counts start from zero and
// tests can compare them with absolute numbers.
class LoginScreenTest : public ScreenFixture
{
protected:
    // The lockout counts down on the context's clock.
    LoginScreenTest() { onFakeClock = true; }

    // The order matters: the server must be running before the base SetUp so that serverOrigin()
    // has an address to give, and the context exists only after the base SetUp, so services and
    // screens are registered last.
    void SetUp() override
    {
        server.start();
        // Keeps the proof of work short: difficulty 1 takes about 16 tries on average, against
        // 16^12 for the 12 used in the last test.
        TestCaptchas::of(server).setDifficulty(1);
        ScreenFixture::SetUp();
        // Borrowed from the context, not owned. The cast to the recording type gives the terms
        // test access to the opened addresses and the failure switch.
        launcher = dynamic_cast<RecordingUrlLauncher *>(&context->urlLauncher());
        installSecurityServices(*context);
        registerSecurityScreens(context->screens());
        registerHomeScreens(context->screens());
    }

    QUrl serverOrigin() const override { return server.origin(); }

    // Makes a new login screen the only page, without a transition, so it can be used as soon as
    // this returns. The screen is handed to the navigator; pointers to an earlier screen should
    // not be used after another call.
    LoginScreen *open()
    {
        auto *screen = new LoginScreen(*context);
        navigator()->pushAndRemoveAll(screen, PageTransition::none());
        return screen;
    }

    // Looks through all descendants by object name. A miss is recorded as a failure with the name
    // and returns null.
    FormTextField *field(QWidget *screen, const char *name)
    {
        auto *f = screen->findChild<FormTextField *>(QLatin1String(name));
        // EXPECT rather than ASSERT, because ASSERT returns without a value and so compiles only
        // in void functions.
        EXPECT_TRUE(f) << name;
        return f;
    }

    // The same lookup for other widget types. With the default type it matches on the name alone;
    // with a given type, a widget of that name but another class is not found.
    template <typename T = QWidget> T *child(QWidget *root, const char *name)
    {
        auto *w = root->findChild<T *>(QLatin1String(name));
        EXPECT_TRUE(w) << name;
        return w;
    }

    // Replaces the field's content, so typing twice does not append. An empty text just clears it.
    void type(FormTextField *target, const QString &text)
    {
        target->editor()->clear();
        // Each character travels as the event's text with an unknown key code, so Cyrillic such as
        // "Алиса" can be typed although it has no matching Qt key.
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, target->editor(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }

    // Hits the centre of the widget. Links inside a label need an exact point instead, which
    // linkPosition() works out.
    void click(QWidget *widget) { QTest::mouseClick(widget, Qt::LeftButton); }

    // Text of the snack bar being shown, or an empty string when there is none. Messages still
    // queued behind it are not seen, so tests that check several messages open a new window for
    // each.
    QString snack() const
    {
        QWidget *bar = navigator()->currentSnackBar();
        return bar ? bar->accessibleName() : QString();
    }

    // Runs the event loop while polling, which lets replies and posted events be handled; a plain
    // sleep would block them. The timeout is real time and is not affected by the fake clock.
    // Returns false when it runs out.
    bool waitFor(const std::function<bool()> &condition, int timeoutMs = 5000)
    {
        return QTest::qWaitFor(condition, timeoutMs);
    }

    // Returns null when no overlay has the name, without recording a failure, so it can serve as a
    // wait condition while a dialog is still on its way.
    QWidget *overlay(const char *name)
    {
        for (QWidget *content : navigator()->overlays()) {
            if (content->objectName() == QLatin1String(name))
                return content;
        }
        return nullptr;
    }

    // Switches a screen that is in sign-in mode to registration and returns once its captcha load
    // has ended, whether it succeeded or failed. An ASSERT that fails here leaves only this
    // helper, not the calling test.
    void toRegistration(LoginScreen *screen)
    {
        // Taken before the click, since the switch itself may send the request that is waited for
        // below.
        const int before = server.requestCount(QStringLiteral("/captcha"));
        click(child(screen, "toggleModeButton"));
        ASSERT_FALSE(screen->view()->isLogin());
        // A screen that already holds a captcha sends no request, so waiting for one would time
        // out.
        if (!screen->view()->captchaId()) {
            ASSERT_TRUE(waitFor([&] { return server.requestCount(QStringLiteral("/captcha")) > before; }));
        }
        // The request reaching the server is not enough: the reply must also have replaced the
        // loading text. An error text ends the wait too.
        ASSERT_TRUE(
            waitFor([&] { return screen->view()->captchaQuestion() != QStringLiteral("Загрузка..."); }));
    }

    // Fills the form without submitting it. The password is typed with a trailing space so that
    // tests can check that it is sent trimmed.
    void fillRegistration(
        LoginScreen *screen, const QString &name, const QString &handle, const QString &answer)
    {
        type(field(screen, "usernameField"), name);
        type(field(screen, "handleField"), handle);
        type(field(screen, "passwordField"), QStringLiteral("secret "));
        type(field(screen, "captchaField"), answer);
        // A click toggles the box, so clicking one that is already ticked would withdraw the
        // consent.
        if (!screen->view()->termsAccepted())
            click(child<QCheckBox>(screen, "termsCheckBox"));
    }

    // Reads the answer to the newest captcha straight from the server. Call it after
    // toRegistration() and before another captcha is requested, or it will not belong to the
    // question on screen.
    QString captchaAnswer() { return TestCaptchas::of(server).last()->answer; }

    // Searches from the newest request backwards. Returns an empty object when the path was never
    // requested or the body is not a JSON object.
    QJsonObject lastBody(const QString &path)
    {
        // Kept in a local so that both iterators below belong to the same list.
        const auto requests = server.requests();
        for (auto it = requests.crbegin(); it != requests.crend(); ++it) {
            if (it->path == path)
                return QJsonDocument::fromJson(it->body).object();
        }
        return {};
    }

    // The lower part of the form, where the registration's own fields and the button are.
    void scrollToBottom(QWidget *screen)
    {
        QScrollBar *bar = child<QScrollArea>(screen, "loginScroll")->verticalScrollBar();
        bar->setValue(bar->maximum());
    }

    // Reads the key from the server's own account record, so it shows what arrived and not what
    // the app believes it sent. The id must belong to an existing account; one without a published
    // key gives an empty string.
    QString publishedKey(qint64 userId)
    {
        return server.accounts().find(userId)->profile.value(QLatin1String("public_key")).toString();
    }

    // Derives the public key from the stored private one, in the Base64 form the server holds. It
    // is empty when no usable key is stored, and so is publishedKey() for an unpublished one, so
    // an equality check between them needs a separate check that a key exists.
    QString publicKeyOfStored()
    {
        const auto key = E2eeManager::decodePrivateKeyText(secure->peek(kEntry).value_or(QString()));
        return key ? QString::fromLatin1(E2eeManager::publicKeyFor(*key).toBase64()) : QString();
    }

    // Signs in as alice ("secret" typed with a trailing space) with Return in the password field.
    void signIn(LoginScreen *screen)
    {
        type(field(screen, "usernameField"), QStringLiteral("alice"));
        type(field(screen, "passwordField"), QStringLiteral("secret "));
        // Submits only because the screen is in sign-in mode, so callers pass a freshly opened
        // screen.
        QTest::keyClick(field(screen, "passwordField")->editor(), Qt::Key_Return);
    }

    TestServer server;
    // Null until SetUp has built the context.
    RecordingUrlLauncher *launcher = nullptr;
};

// Submits once by button and once by Return, to show that both go through the same checks.
TEST_F(LoginScreenTest, EmptyFieldsShowTheirMessagesAndNothingIsSent)
{
    LoginScreen *screen = open();
    EXPECT_EQ(child<QLabel>(screen, "loginTitle")->text(), QString("Вход"));
    EXPECT_FALSE(field(screen, "handleField")->isVisible());
    EXPECT_FALSE(child(screen, "captchaRow")->isVisible());
    EXPECT_EQ(field(screen, "usernameField")->errorText(), QString());
    EXPECT_TRUE(screenshot(QStringLiteral("login_signin_ru.png")));

    click(child(screen, "submitButton"));
    EXPECT_EQ(field(screen, "usernameField")->errorText(), QString("Пожалуйста, заполните все поля"));
    EXPECT_EQ(field(screen, "passwordField")->errorText(), QString("Пожалуйста, заполните все поля"));
    // Spaces alone count as unfilled, while the one-letter password is enough to clear the other
    // message; each field is judged separately.
    type(field(screen, "usernameField"), QStringLiteral("   "));
    type(field(screen, "passwordField"), QStringLiteral("x"));
    QTest::keyClick(field(screen, "passwordField")->editor(), Qt::Key_Return);
    EXPECT_EQ(field(screen, "usernameField")->errorText(), QString("Пожалуйста, заполните все поля"));
    EXPECT_EQ(field(screen, "passwordField")->errorText(), QString());
    EXPECT_TRUE(screenshot(QStringLiteral("login_signin_errors_ru.png")));
    // A count of zero right after the key press might only mean that a request is still on its
    // way. An exchange with the server first gives a stray one time to be counted.
    ASSERT_TRUE(serverRoundTrip(server.origin()));
    EXPECT_EQ(server.requestCount(QStringLiteral("/login")), 0);

    // The password's eye shows and hides it.
    QLineEdit *password = field(screen, "passwordField")->editor();
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    click(child(screen, "passwordToggle"));
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);

    click(child(screen, "forgotPasswordButton"));
    ASSERT_TRUE(navigator()->top());
    EXPECT_EQ(navigator()->top()->objectName(), QString("AccountRecoveryScreen"));
}

// The request count tells the story: 0 in sign-in mode, 1 after the failed load, 2 after the
// retry, still 2 after switching back and forth, and 3 after the refresh button.
TEST_F(LoginScreenTest, ModeSwitchLoadsACaptchaOnlyWhileNoneIsLoaded)
{
    LoginScreen *screen = open();
    LoginScreenView *view = screen->view();
    EXPECT_EQ(server.requestCount(QStringLiteral("/captcha")), 0);

    // A failed load leaves none loaded, so the next switch tries again.
    server.answerWith(QStringLiteral("/captcha"), 500, "down", 1);
    toRegistration(screen);
    EXPECT_EQ(view->captchaQuestion(), QString("Ошибка загрузки"));
    EXPECT_EQ(field(screen, "captchaField")->label(), QString("Решите: Ошибка загрузки"));
    EXPECT_FALSE(view->captchaId());

    // Back to sign-in first, because toRegistration() starts with a switch of its own. The
    // scripted failure covered one request, so this load gets a real captcha.
    click(child(screen, "toggleModeButton"));
    toRegistration(screen);
    EXPECT_EQ(server.requestCount(QStringLiteral("/captcha")), 2);
    // A copy, because the refresh at the end makes another captcha the server's last one and the
    // old id is still needed for comparison.
    const TestCaptchas::Captcha loaded = *TestCaptchas::of(server).last();
    EXPECT_EQ(view->captchaId(), loaded.id);
    EXPECT_EQ(view->captchaChallenge(), loaded.challenge);
    EXPECT_EQ(view->captchaDifficulty(), 1);
    EXPECT_EQ(field(screen, "captchaField")->label(), QString("Решите: ") + loaded.question);
    EXPECT_EQ(child<QLabel>(screen, "loginTitle")->text(), QString("Регистрация"));
    EXPECT_TRUE(field(screen, "handleField")->isVisible());

    // Return in the password field only moves on while registering.
    type(field(screen, "handleField"), QStringLiteral("abc"));
    type(field(screen, "passwordField"), QStringLiteral("pw"));
    QTest::keyClick(field(screen, "passwordField")->editor(), Qt::Key_Return);
    // Both fields had text when Return was pressed, so the zero below is checked only after an
    // exchange with the server.
    ASSERT_TRUE(serverRoundTrip(server.origin()));
    EXPECT_EQ(server.requestCount(QStringLiteral("/register")), 0);

    // Back and forth: the captcha stays, the handle is emptied, messages go.
    click(child(screen, "submitButton"));
    // The answer is still empty, so submitting leaves a message here; the switches that follow
    // must remove it.
    EXPECT_FALSE(field(screen, "captchaField")->errorText().isEmpty());
    click(child(screen, "toggleModeButton"));
    EXPECT_TRUE(view->isLogin());
    click(child(screen, "toggleModeButton"));
    ASSERT_TRUE(serverRoundTrip(server.origin()));
    EXPECT_EQ(server.requestCount(QStringLiteral("/captcha")), 2);
    EXPECT_EQ(view->captchaId(), loaded.id);
    EXPECT_EQ(field(screen, "handleField")->text(), QString());
    EXPECT_EQ(field(screen, "captchaField")->errorText(), QString());

    // The refresh button always loads a new one.
    click(child(screen, "captchaRefreshButton"));
    ASSERT_TRUE(waitFor([&] { return view->captchaId() != loaded.id; }));
    EXPECT_EQ(server.requestCount(QStringLiteral("/captcha")), 3);
}

// Follows one registration through the request body, the saved session and the published key.
TEST_F(LoginScreenTest, RegistrationSavesTheSessionMakesKeysAndOpensTheHomeScreen)
{
    LoginScreen *screen = open();
    toRegistration(screen);
    fillRegistration(screen, QStringLiteral("Алиса"), QStringLiteral("User_Name"), captchaAnswer());
    scrollToBottom(screen);
    EXPECT_TRUE(screenshot(QStringLiteral("login_registration_ru.png")));

    click(child(screen, "submitButton"));
    // The home screen appears only after the captcha's proof of work and the server calls, so its
    // arrival is the signal that the results can be read.
    ASSERT_TRUE(waitFor([&] { return qobject_cast<UsersListScreen *>(navigator()->top()) != nullptr; }));
    auto *home = qobject_cast<UsersListScreen *>(navigator()->top());
    // The login screen was replaced, not covered, so there is no page to go back to.
    EXPECT_EQ(navigator()->pages().size(), 1);

    const QJsonObject sent = lastBody(QStringLiteral("/register"));
    // The handle was typed as "User_Name" and the password as "secret ": one is sent in lower
    // case, the other trimmed. The display name keeps its capital.
    EXPECT_EQ(sent.value("handle").toString(), QString("user_name"));
    EXPECT_EQ(sent.value("password").toString(), QString("secret"));
    EXPECT_EQ(sent.value("username").toString(), QString("Алиса"));
    EXPECT_EQ(sent.value("terms_accepted"), QJsonValue(true));
    // Can be computed again here because the app takes the time from the same fake clock, which
    // this test does not advance.
    EXPECT_EQ(sent.value("device_hash").toString(), deviceHash(context->clock().now()));
    EXPECT_EQ(sent.value("difficulty"), QJsonValue(1));
    EXPECT_TRUE(sent.value("nonce").isString());

    // A missing id becomes 0 and stops the test at the next line, before it is used to look up an
    // account.
    const qint64 id = prefs->getInt(QStringLiteral("myId")).value_or(0);
    ASSERT_GT(id, 0);
    EXPECT_EQ(home->myId(), id);
    EXPECT_EQ(home->myName(), QString("Алиса"));
    EXPECT_EQ(prefs->getString(QStringLiteral("myName")), QString("Алиса"));
    // Stored as an empty string; a missing entry would not compare equal.
    EXPECT_EQ(prefs->getString(QStringLiteral("myAvatarUrl")), QString(""));
    EXPECT_TRUE(secure->peek(QStringLiteral("jwt_token")));
    // Registration makes keys without asking, and publishes them.
    EXPECT_TRUE(navigator()->overlays().isEmpty());
    EXPECT_FALSE(publicKeyOfStored().isEmpty());
    // The line above rules out that both sides are merely empty.
    EXPECT_EQ(publishedKey(id), publicKeyOfStored());
    EXPECT_EQ(prefs->getBool(QStringLiteral("has_keys")), std::optional<bool>(true));
    EXPECT_TRUE(screenshot(QStringLiteral("home_after_registration.png")));
}

// Three groups: consent missing, registration refused by the server or answered unusably, and
// captchas that cannot be worked on. In the last two the form stays open and exactly one
// replacement captcha is fetched.
TEST_F(LoginScreenTest, RegistrationProblemsAreShownAndANewCaptchaIsLoaded)
{
    LoginScreen *screen = open();
    LoginScreenView *view = screen->view();
    toRegistration(screen);
    // Filled field by field, since fillRegistration() would tick the terms box that has to stay
    // empty here.
    type(field(screen, "usernameField"), QStringLiteral("bob"));
    type(field(screen, "handleField"), QStringLiteral("bob"));
    type(field(screen, "passwordField"), QStringLiteral("pw"));
    type(field(screen, "captchaField"), captchaAnswer());
    click(child(screen, "submitButton"));
    EXPECT_EQ(snack(), QString("Необходимо принять Политику конфиденциальности и Условия использования."));
    EXPECT_EQ(server.requestCount(QStringLiteral("/register")), 0);

    struct Case
    {
        const char *what;
        // Runs after the form is filled and before it is submitted, so it can overwrite a field or
        // script the next answer.
        std::function<void()> arrange;
        QString message;
    };
    // The lambdas capture the screen variable by reference, so each one acts on the screen opened
    // in its own round, not on the one open now.
    const Case cases[] = {
        { "wrong answer", [&] { type(field(screen, "captchaField"), QStringLiteral("999")); },
            "Неверный ответ на капчу" },
        { "answer without user or error",
            [&] {
                // A success status is not enough: without a user in the body the registration
                // counts as failed and shows the general message.
                server.answerWithJson(
                    QStringLiteral("/register"), 200, QJsonObject { { "status", "ok" } }, 1);
            },
            "Ошибка" },
        { "no answer", [&] { server.answerWith(QStringLiteral("/register"), 502, "<html>", 1); }, "Ошибка" },
    };
    for (const Case &c : cases) {
        // A new window has an empty snack queue, so the message of the previous round cannot be
        // read by mistake.
        openWindow();
        screen = open();
        view = screen->view();
        toRegistration(screen);
        fillRegistration(screen, QStringLiteral("bob"), QStringLiteral("bob"), captchaAnswer());
        c.arrange();
        // Counts add up over the rounds, so the check is against this value. Taken after the
        // form's own load, it makes +1 mean exactly one replacement.
        const int captchas = server.requestCount(QStringLiteral("/captcha"));
        click(child(screen, "submitButton"));
        ASSERT_TRUE(waitFor([&] { return !view->isLoading(); })) << c.what;
        EXPECT_EQ(snack(), c.message) << c.what;
        ASSERT_TRUE(waitFor([&] { return server.requestCount(QStringLiteral("/captcha")) == captchas + 1; }))
            << c.what;
        EXPECT_TRUE(view->isLogin() == false && navigator()->top() == screen) << c.what;
    }

    // Captchas the proof of work cannot be done for: nothing is sent, a new one is loaded.
    const struct
    {
        // Sent in place of a captcha from the server. Difficulties 65 and -1 lead to the
        // difficulty message; a body without a challenge leads to the challenge message.
        QJsonObject captcha;
        QString message;
    } unusable[] = {
        { { { "captcha_id", 50 }, { "question", "1 + 1" }, { "challenge", "abc" }, { "difficulty", 65 } },
            "Некорректная сложность капчи. Попробуйте обновить капчу." },
        { { { "captcha_id", 51 }, { "question", "1 + 1" }, { "challenge", "abc" }, { "difficulty", -1 } },
            "Некорректная сложность капчи. Попробуйте обновить капчу." },
        { { { "captcha_id", 52 }, { "question", "1 + 1" } },
            "Ошибка криптографического челленджа. Попробуйте обновить капчу." },
    };
    for (const auto &u : unusable) {
        openWindow();
        screen = open();
        view = screen->view();
        // Scripted before the switch, because the switch is what loads the captcha. It holds for
        // one request, so the replacement comes from the server itself.
        server.answerWithJson(QStringLiteral("/captcha"), 200, u.captcha, 1);
        toRegistration(screen);
        // 2 is the right answer to "1 + 1", so the answer cannot be the reason for the refusal.
        fillRegistration(screen, QStringLiteral("bob"), QStringLiteral("bob"), QStringLiteral("2"));
        // The rounds above already sent registrations, so the check is that this number stays the
        // same, not that it is zero.
        const int registers = server.requestCount(QStringLiteral("/register"));
        const int captchas = server.requestCount(QStringLiteral("/captcha"));
        click(child(screen, "submitButton"));
        ASSERT_TRUE(waitFor([&] { return !view->isLoading(); }));
        EXPECT_EQ(snack(), u.message);
        // The unusable captcha never came from the server's own list, so matching the last id
        // there proves that the replacement was loaded and taken over.
        ASSERT_TRUE(waitFor([&] { return view->captchaId() == TestCaptchas::of(server).last()->id; }));
        EXPECT_EQ(server.requestCount(QStringLiteral("/captcha")), captchas + 1);
        EXPECT_EQ(server.requestCount(QStringLiteral("/register")), registers);
    }
}

// The fifth failure starts a lockout of 300 seconds. Screens are reopened at three and at four
// failures, and again after the lockout, to show that both the count and the end time are read
// back from the preferences.
TEST_F(LoginScreenTest, FiveFailedSignInsLockTheFormAcrossARestart)
{
    server.createUser(QStringLiteral("alice"), QStringLiteral("secret"));
    LoginScreen *screen = open();
    // One wrong sign-in. It waits for the count and for the loading state to end, because the next
    // attempt needs a form that accepts input again.
    auto failOnce = [&](LoginScreen *s, int expectedCount) {
        type(field(s, "usernameField"), QStringLiteral("alice"));
        type(field(s, "passwordField"), QStringLiteral("wrong"));
        QTest::keyClick(field(s, "passwordField")->editor(), Qt::Key_Return);
        ASSERT_TRUE(
            waitFor([&] { return s->view()->failedAttempts() == expectedCount && !s->view()->isLoading(); }));
    };
    failOnce(screen, 1);
    // Five attempts less the one used leaves 4; after the fourth failure the message says 1.
    EXPECT_EQ(snack(), QString("Неверный логин или пароль. Осталось попыток: 4"));
    failOnce(screen, 2);
    failOnce(screen, 3);
    EXPECT_EQ(prefs->getInt(QStringLiteral("auth_failed_attempts")), std::optional<qint64>(3));

    // A fresh window for each message checked, so that none waits in the snack queue.
    openWindow();
    screen = open();
    EXPECT_EQ(screen->view()->failedAttempts(), 3);
    failOnce(screen, 4);
    EXPECT_EQ(snack(), QString("Неверный логин или пароль. Осталось попыток: 1"));
    // Four failures are still below the limit, so no end time is set.
    EXPECT_FALSE(screen->view()->lockoutUntil());

    openWindow();
    screen = open();
    failOnce(screen, 5);
    EXPECT_EQ(snack(), QString("Слишком много попыток. Попробуйте позже."));
    ASSERT_TRUE(screen->view()->lockoutUntil());
    // Exactly 300, since the fake clock has not moved since the failure.
    EXPECT_EQ(clock->now().toLocalTime().secsTo(*screen->view()->lockoutUntil()), 300);
    EXPECT_TRUE(prefs->getString(QStringLiteral("auth_lockout_until")));
    EXPECT_EQ(server.requestCount(QStringLiteral("/login")), 5);

    // A restart: a new window and screen over the same preferences.
    window.reset();
    openWindow();
    screen = open();
    // Nothing was typed on this screen, so the lockout can only come from the stored end time.
    EXPECT_TRUE(screen->view()->lockoutUntil());
    EXPECT_TRUE(child(screen, "lockoutBanner")->isVisible());
    // Accepts 5:00 and 4:50 to 4:59, so a few seconds passing during the restart do not matter.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Повторите через (5:00|4:5\\d)$"))
                    .match(child<QLabel>(screen, "lockoutText")->text())
                    .hasMatch())
        << child<QLabel>(screen, "lockoutText")->text().toStdString();
    EXPECT_FALSE(field(screen, "usernameField")->isEnabled());
    EXPECT_FALSE(field(screen, "passwordField")->isEnabled());
    EXPECT_FALSE(child(screen, "submitButton")->isEnabled());
    EXPECT_TRUE(screenshot(QStringLiteral("login_lockout_ru.png")));

    // The captcha answer's Return still submits, and is refused at once.
    toRegistration(screen);
    // The submit button is disabled but this field still takes input, so the lockout has to be
    // checked on submitting and not only through the button's state.
    type(field(screen, "captchaField"), QStringLiteral("3"));
    QTest::keyClick(field(screen, "captchaField")->editor(), Qt::Key_Return);
    EXPECT_EQ(snack(), QString("Слишком много попыток. Попробуйте позже."));
    ASSERT_TRUE(serverRoundTrip(server.origin()));
    // Five sign-ins came before the lockout; the refused submit added neither a sign-in nor a
    // registration.
    EXPECT_EQ(server.requestCount(QStringLiteral("/login")), 5);
    EXPECT_EQ(server.requestCount(QStringLiteral("/register")), 0);
}

// Writes the lockout into the preferences instead of failing five times, then moves the fake clock
// to exact points around each tick.
TEST_F(LoginScreenTest, TheBannerCountsDownAndTheLockoutEndsOnItsOwn)
{
    const auto localNow = [this] { return clock->now().toLocalTime(); };
    // Must be written before open(), because the screen reads the lockout when it is created.
    prefs->setInt(QStringLiteral("auth_failed_attempts"), 5);
    prefs->setString(
        QStringLiteral("auth_lockout_until"), localNow().addMSecs(65500).toString(Qt::ISODateWithMs));
    LoginScreen *screen = open();
    QLabel *countdown = child<QLabel>(screen, "lockoutText");
    // 65.5 s round up to 66, shown as 1:06.
    EXPECT_EQ(countdown->text(), QStringLiteral("Повторите через 1:06"));
    // It moves on by one second a second.
    clock->advance(999);
    // 64.501 s are left, which would already round to 1:05, but the text changes only on the
    // one-second tick.
    EXPECT_EQ(countdown->text(), QStringLiteral("Повторите через 1:06"));
    clock->advance(1);
    // The tick at 1000 ms finds 64.5 s, rounded up to 65. The next one finds 63.5 s and shows
    // 1:04.
    EXPECT_EQ(countdown->text(), QStringLiteral("Повторите через 1:05"));
    clock->advance(1000);
    EXPECT_EQ(countdown->text(), QStringLiteral("Повторите через 1:04"));

    // An end that is reached while the screen is shown opens the form again.
    prefs->setString(
        QStringLiteral("auth_lockout_until"), localNow().addMSecs(1200).toString(Qt::ISODateWithMs));
    screen = open();
    EXPECT_TRUE(child(screen, "lockoutBanner")->isVisible());
    clock->advance(1000);
    // 200 ms of the 1200 are left at this tick, so the form stays locked.
    EXPECT_TRUE(screen->view()->lockoutUntil());
    clock->advance(1000);
    // 2000 ms have passed and the end lies 800 ms back, so the lockout is lifted without any
    // input.
    EXPECT_FALSE(screen->view()->lockoutUntil());
    EXPECT_FALSE(child(screen, "lockoutBanner")->isVisible());
    EXPECT_TRUE(field(screen, "passwordField")->isEnabled());
    EXPECT_TRUE(child(screen, "submitButton")->isEnabled());
    EXPECT_FALSE(prefs->contains(QStringLiteral("auth_lockout_until")));
    // The count returns to zero along with the end time; left at 5, it would carry the old
    // failures into the next attempt.
    EXPECT_EQ(prefs->getInt(QStringLiteral("auth_failed_attempts")), std::optional<qint64>(0));

    // An end already past at start, or one that is no time, is cleared at once.
    for (const QString &stored :
        { localNow().addSecs(-5).toString(Qt::ISODateWithMs), QStringLiteral("soon") }) {
        // Both entries are written again for each round because opening the screen clears them.
        prefs->setInt(QStringLiteral("auth_failed_attempts"), 5);
        prefs->setString(QStringLiteral("auth_lockout_until"), stored);
        screen = open();
        EXPECT_FALSE(screen->view()->lockoutUntil()) << stored.toStdString();
        EXPECT_FALSE(prefs->contains(QStringLiteral("auth_lockout_until")));
        EXPECT_EQ(prefs->getInt(QStringLiteral("auth_failed_attempts")), std::optional<qint64>(0));
    }
}

// With a key already on the device there is no restore question: sign-in leads straight to the
// home screen and only the public half is sent.
TEST_F(LoginScreenTest, SignInWithAStoredKeyKeepsItAndPublishesIt)
{
    const TestServer::CreatedUser alice
        = server.createUser(QStringLiteral("alice"), QStringLiteral("secret"));
    server.accounts().find(alice.id)->profile.insert(
        QStringLiteral("avatar_url"), QStringLiteral("/uploads/me.png"));
    // A fixed key, so that its text can be compared afterwards to show it was not regenerated.
    const QString storedKey = QString::fromLatin1(QByteArray(32, '\x2a').toBase64());
    secure->put(kEntry, storedKey);
    // Failures below the limit, to show that a successful sign-in resets them.
    prefs->setInt(QStringLiteral("auth_failed_attempts"), 3);

    LoginScreen *screen = open();
    signIn(screen);
    ASSERT_TRUE(waitFor([&] { return qobject_cast<UsersListScreen *>(navigator()->top()) != nullptr; }));
    // Compares the whole object, so an extra field would fail as well. The password was typed with
    // a trailing space.
    EXPECT_EQ(lastBody(QStringLiteral("/login")),
        (QJsonObject { { "username", "alice" }, { "password", "secret" } }));
    EXPECT_EQ(prefs->getInt(QStringLiteral("auth_failed_attempts")), std::optional<qint64>(0));
    EXPECT_EQ(prefs->getInt(QStringLiteral("myId")), std::optional<qint64>(alice.id));
    // The server gave a relative path; the stored address has the server's base address in front
    // of it.
    EXPECT_EQ(
        prefs->getString(QStringLiteral("myAvatarUrl")), context->api().baseAddress() + "/uploads/me.png");
    EXPECT_EQ(secure->peek(kEntry), storedKey);
    EXPECT_EQ(publishedKey(alice.id), publicKeyOfStored());
    EXPECT_EQ(prefs->getBool(QStringLiteral("has_keys")), std::optional<bool>(true));
}

// The key is stored beforehand so that no restore dialog gets in the way, and the first attempt to
// publish it is answered with an error.
TEST_F(LoginScreenTest, APublicationThatFailsLeavesHasKeysUnsetAndTheSignInGoesOn)
{
    const TestServer::CreatedUser alice
        = server.createUser(QStringLiteral("alice"), QStringLiteral("secret"));
    secure->put(kEntry, QString::fromLatin1(QByteArray(32, '\x2a').toBase64()));
    server.answerWith(QStringLiteral("/set_public_key"), 500, "down", 1);
    LoginScreen *screen = open();
    signIn(screen);
    ASSERT_TRUE(waitFor([&] { return qobject_cast<UsersListScreen *>(navigator()->top()) != nullptr; }));
    // The entry is present and false, not missing. The home screen was still reached, so
    // publishing is not a condition for signing in.
    EXPECT_EQ(prefs->getBool(QStringLiteral("has_keys")), std::optional<bool>(false));
    EXPECT_TRUE(publishedKey(alice.id).isEmpty());
}

// Goes through the ways out of the restore dialog. Skipping or cancelling ends with new keys, and
// only the right phrase brings back the old one.
TEST_F(LoginScreenTest, SignInWithoutAKeyAsksHowToRestoreIt)
{
    const TestServer::CreatedUser alice
        = server.createUser(QStringLiteral("alice"), QStringLiteral("secret"));
    // The phrase of a key this user made on another device.
    MemorySecureStore otherDevice;
    // Works on its own store, so the phrase and its key exist without touching the key entry of
    // the device under test.
    E2eeManager otherE2ee(otherDevice);
    // Must come before the phrase, which is derived from the stored key.
    runTask(otherE2ee.generateAndStoreKeyPair());
    const QString otherKey = *otherDevice.peek(kEntry);
    const QString phrase = runTask(KeyRecoveryService(otherE2ee).phraseFromKey());

    auto signInUntilAsked = [&]() -> QWidget * {
        // Each earlier round leaves a key behind, and with a key present the question would not be
        // asked.
        runTask(secure->remove(kEntry));
        openWindow();
        signIn(open());
        EXPECT_TRUE(waitFor([&] { return overlay("keyRestoreChoiceDialog") != nullptr; }));
        return overlay("keyRestoreChoiceDialog");
    };
    auto reachesHome = [&] {
        return waitFor([&] { return qobject_cast<UsersListScreen *>(navigator()->top()) != nullptr; });
    };

    // Skip: new keys.
    QWidget *choice = signInUntilAsked();
    ASSERT_TRUE(choice);
    EXPECT_TRUE(screenshot(QStringLiteral("key_restore_choice.png")));
    click(child(choice, "skipRestoreButton"));
    ASSERT_TRUE(reachesHome());
    ASSERT_TRUE(secure->peek(kEntry));
    // Skipping must not bring back the other device's key; the next check shows that the new one
    // replaced whatever was published before.
    EXPECT_NE(secure->peek(kEntry), otherKey);
    EXPECT_EQ(publishedKey(alice.id), publicKeyOfStored());

    // QR, then cancel: new keys.
    choice = signInUntilAsked();
    click(child(choice, "restoreByQrButton"));
    ASSERT_TRUE(waitFor([&] { return overlay("deviceLinkDialog") != nullptr; }));
    // Cancelling does not return to the choice or to the login form: sign-in carries on with new
    // keys.
    click(child(overlay("deviceLinkDialog"), "cancelButton"));
    ASSERT_TRUE(reachesHome());
    ASSERT_TRUE(secure->peek(kEntry));
    EXPECT_EQ(publishedKey(alice.id), publicKeyOfStored());

    // Phrase, then cancel: new keys.
    choice = signInUntilAsked();
    click(child(choice, "restoreBySeedButton"));
    ASSERT_TRUE(waitFor([&] { return overlay("phraseRestoreDialog") != nullptr; }));
    click(child(overlay("phraseRestoreDialog"), "cancelButton"));
    ASSERT_TRUE(reachesHome());
    EXPECT_NE(secure->peek(kEntry), otherKey);

    // Phrase: empty does nothing, a wrong phrase keeps the dialog, the right one restores the key.
    choice = signInUntilAsked();
    click(child(choice, "restoreBySeedButton"));
    ASSERT_TRUE(waitFor([&] { return overlay("phraseRestoreDialog") != nullptr; }));
    QWidget *dialog = overlay("phraseRestoreDialog");
    click(child(dialog, "restoreButton"));
    // Lets posted events run first, so a dialog that was about to close would be gone by the next
    // check.
    ASSERT_TRUE(waitForPosted());
    // Compares the pointer, so a dialog closed and opened again would not pass.
    EXPECT_EQ(overlay("phraseRestoreDialog"), dialog);
    auto *phraseField = child<QPlainTextEdit>(dialog, "phraseField");
    QTest::keyClicks(phraseField, QStringLiteral("abandon abandon abandon"));
    click(child(dialog, "restoreButton"));
    ASSERT_TRUE(waitFor([&] { return snack() == QStringLiteral("Неверная или поврежденная фраза"); }));
    EXPECT_EQ(overlay("phraseRestoreDialog"), dialog);
    // A rejected phrase stores nothing, and no new keys are made while the dialog is still
    // waiting.
    EXPECT_FALSE(secure->peek(kEntry));
    phraseField->clear();
    // Capitals and outer spaces are added on purpose: the phrase has to be accepted regardless of
    // either.
    QTest::keyClicks(phraseField, QStringLiteral("  ") + phrase.toUpper() + QStringLiteral(" "));
    EXPECT_TRUE(screenshot(QStringLiteral("key_restore_phrase.png")));
    click(child(dialog, "restoreButton"));
    ASSERT_TRUE(reachesHome());
    // The private key text is identical to the other device's, not merely a valid key.
    EXPECT_EQ(secure->peek(kEntry), otherKey);
    EXPECT_EQ(publishedKey(alice.id), publicKeyOfStored());
    EXPECT_EQ(prefs->getBool(QStringLiteral("has_keys")), std::optional<bool>(true));
}

// Changes the language while the login screen is open and checks that the same screen object shows
// the new texts without being opened again.
TEST_F(LoginScreenTest, LanguageSheetSwitchesEveryText)
{
    LoginScreen *screen = open();
    click(child(screen, "languageButton"));
    ASSERT_TRUE(waitFor([&] { return overlay("languageSheet") != nullptr; }));
    QWidget *sheet = overlay("languageSheet");
    EXPECT_EQ(child<QLabel>(sheet, "languageSheetTitle")->text(), QString("Выберите язык"));
    QStringList rows;
    // Rows are picked by the prefix of their object names, and the list comparison then checks
    // their order as well as their labels.
    for (QWidget *row : sheet->findChildren<QWidget *>()) {
        if (row->objectName().startsWith(QStringLiteral("languageRow_")))
            rows << row->accessibleName();
    }
    EXPECT_EQ(rows, (QStringList { "RU", "EN", "TJ", "UZ" }));
    EXPECT_TRUE(child(child(sheet, "languageRow_ru"), "currentLanguageCheck"));
    EXPECT_TRUE(screenshot(QStringLiteral("login_language_sheet.png")));

    click(child(sheet, "languageRow_en"));
    // The sheet is gone after this, so its pointer is not used below.
    ASSERT_TRUE(waitFor([&] { return navigator()->overlays().isEmpty(); }));
    EXPECT_EQ(context->locale().language(), QString("en"));
    EXPECT_EQ(child<QLabel>(screen, "loginTitle")->text(), QString("Login"));
    EXPECT_EQ(field(screen, "usernameField")->label(), QString("Username"));
    EXPECT_EQ(child<MaterialButton>(screen, "submitButton")->text(), QString("Sign in"));
    EXPECT_EQ(
        child<MaterialButton>(screen, "toggleModeButton")->text(), QString("Don't have an account? Sign up"));
    EXPECT_TRUE(screenshot(QStringLiteral("login_signin_en.png")));

    toRegistration(screen);
    // The form is only filled for the screenshots and is never submitted, so the captcha answer
    // need not be right.
    fillRegistration(screen, QStringLiteral("Alice"), QStringLiteral("alice"), QStringLiteral("7"));
    EXPECT_EQ(child<MaterialButton>(screen, "submitButton")->text(), QString("Sign up"));
    scrollToBottom(screen);
    EXPECT_TRUE(screenshot(QStringLiteral("login_registration_en.png")));

    // Applied to the open screen, so the same filled form is captured in the dark theme.
    AppTheme::apply(AppTheme::build(QColor::fromRgba(0xFF673AB7), Brightness::dark));
    EXPECT_TRUE(screenshot(QStringLiteral("login_registration_en_dark.png")));
}

// Where a link's text lies inside a rich-text label.
QPoint linkPosition(QLabel *label, const QString &linkText)
{
    // QLabel does not tell where its links are, so the text is laid out again in a separate
    // document with the same settings, and the position is read from there.
    QTextDocument document;
    document.setDefaultFont(label->font());
    // A text document has a margin by default, which would shift each position.
    document.setDocumentMargin(0);
    document.setHtml(label->text());
    // The width decides where lines break; with another value the link could end up on a different
    // line.
    document.setTextWidth(label->contentsRect().width());
    document.size(); // lays the text out
    const QTextCursor found = document.find(linkText);
    const QTextBlock block = found.block();
    const QTextLayout *layout = block.layout();
    // The cursor counts from the start of the document, the layout from the start of its block. A
    // link at 40 in a block starting at 30 gives 10, and the extra 1 moves past its first
    // character.
    const int position = found.selectionStart() - block.position() + 1;
    const QTextLine line = layout->lineForTextPosition(position);
    if (!line.isValid()) {
        // Records the failure but still returns a point, as the function needs a result.
        ADD_FAILURE() << "no line for " << linkText.toStdString();
        return label->rect().center();
    }
    const QPointF origin = document.documentLayout()->blockBoundingRect(block).topLeft() + layout->position();
    const double x = line.cursorToX(position);
    // Aims 4 pixels further right and at half the line's height: a line at 20 that is 16 high is
    // hit at 28. Adding the corner of the contents turns the result into label coordinates.
    return label->contentsRect().topLeft()
        + QPointF(origin.x() + x + 4, origin.y() + line.y() + line.height() / 2).toPoint();
}

// Clicks the links inside the consent text and reads the addresses from the recording launcher, so
// no browser is started.
TEST_F(LoginScreenTest, TermsAndPrivacyOpenTheServersPagesInTheBrowser)
{
    LoginScreen *screen = open();
    toRegistration(screen);
    auto *terms = child<QLabel>(screen, "termsLabel");
    QTest::mouseClick(terms, Qt::LeftButton, {}, linkPosition(terms, QStringLiteral("Политику")));
    QTest::mouseClick(terms, Qt::LeftButton, {}, linkPosition(terms, QStringLiteral("Условиями")));
    const QString origin = server.origin().toString();
    // The list is in click order, so this also shows which link leads to which page.
    EXPECT_EQ(launcher->opened(), (QList<QUrl> { QUrl(origin + "/privacy"), QUrl(origin + "/terms") }));
    // Following a link to read the terms does not count as accepting them.
    EXPECT_FALSE(screen->view()->termsAccepted());

    launcher->setFailing(true);
    // Created before the click so that the message is captured.
    LogCapture log;
    QTest::mouseClick(terms, Qt::LeftButton, {}, linkPosition(terms, QStringLiteral("Условиями")));
    EXPECT_TRUE(log.contains(QStringLiteral("LoginScreen: Error:")));
    // A launcher failure is only logged: the page stays and no snack bar appears.
    EXPECT_EQ(navigator()->top(), screen);
    EXPECT_EQ(snack(), QString());
}

// Leaves the screen in the middle of a registration and checks that the calculation is stopped and
// nothing is sent afterwards.
TEST_F(LoginScreenTest, ClosingTheScreenStopsTheProofOfWork)
{
    // 16^12 tries on average: it never ends on its own within the test.
    TestCaptchas::of(server).setDifficulty(12);
    LoginScreen *screen = open();
    toRegistration(screen);
    // Everything is filled in correctly, so only the unfinished proof of work can hold the
    // registration back.
    fillRegistration(screen, QStringLiteral("bob"), QStringLiteral("bob"), captchaAnswer());
    LogCapture log;
    click(child(screen, "submitButton"));
    ASSERT_TRUE(waitUntil([&] { return screen->view()->isLoading(); }));
    EXPECT_TRUE(screen->view()->isLoading());
    EXPECT_TRUE(child<MaterialButton>(screen, "submitButton")->isBusy());

    // Replaces the login screen, so its pointer must not be used from here on.
    navigator()->pushAndRemoveAll(new PlaceholderScreen(QStringLiteral("Elsewhere")), PageTransition::none());
    // Watches only the log, since the screen can no longer be asked for its state.
    ASSERT_TRUE(
        waitFor([&] { return log.contains(QStringLiteral("LoginScreen: registration stopped")); }, 3000));
    // A registration sent while stopping would have time to arrive before the count is read.
    ASSERT_TRUE(serverRoundTrip(server.origin()));
    EXPECT_EQ(server.requestCount(QStringLiteral("/register")), 0);
}

} // namespace
