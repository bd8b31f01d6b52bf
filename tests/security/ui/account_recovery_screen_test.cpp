/*
 * Drives the account recovery screen through its real widgets against a running test server, from
 * typing the phrase to the signed-in home screen. The fixture first creates alice on device A,
 * registers the hash of her recovery phrase and keeps her phrase and key for comparison. Each test
 * then opens the screen on a device without keys, types and clicks, and lets the event loop run
 * until a message, dialog or page appears. Results are checked on both sides: in the requests and
 * accounts of the server, and in the local stores and the navigator. A pointer to a screen or one
 * of its fields is fetched again after openWindow(), which starts a new window.
 */
#include "core/app/app_context.h"
#include "core/app/locale_provider.h"
#include "core/net/api_client.h"
#include "core/net/socket_provider.h"
#include "core/session/session.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/widgets/form_text_field.h"
#include "home/ui/home_screens.h"
#include "home/ui/users_list_screen.h"
#include "platform/file_dialogs.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "security/e2ee_manager.h"
#include "security/key_recovery_service.h"
#include "security/key_setup.h"
#include "security/security_services.h"
#include "security/ui/account_recovery_screen.h"
#include "security/ui/account_recovery_screen_view.h"
#include "security/ui/friend_parts_dialog.h"
#include "security/ui/pin_entry_dialog.h"
#include "security/ui/security_screens.h"
#include "server/test_server.h"
#include "support/run_task.h"
#include "support/screen_fixture.h"
#include "support/test_client.h"
#include "support/temp_file.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A valid 12-word phrase (16 zero bytes) that no account here is set up with.
const QString kOtherPhrase = QStringLiteral(
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about");

// Device A has recovery set up; the screen runs on a fresh device B.
class AccountRecoveryScreenTest : public ScreenFixture
{
protected:
    // The server starts before the base set-up because serverOrigin() answers with its origin.
    // Services and screens are registered on the context that the base set-up leaves behind.
    void SetUp() override
    {
        server.start();
        ScreenFixture::SetUp();
        installSecurityServices(*context);
        registerSecurityScreens(context->screens());
        registerHomeScreens(context->screens());
        // The tests script the file picker's answers, so the context must hold the scripted kind.
        // A failed assertion here keeps the test body from running with a null pointer.
        dialogs = dynamic_cast<ScriptedFileDialogs *>(&context->fileDialogs());
        ASSERT_TRUE(dialogs);

        deviceA = std::make_unique<TestClient>(server, QStringLiteral("alice"));
        // The phrase is derived from A's private key, and the server is given only its hash.
        // Recovery on B must therefore rebuild the key from the phrase, which the tests prove by
        // comparing with keyOfA.
        phrase = runTask(KeyRecoveryService(deviceA->e2ee()).phraseFromKey());
        runTask(deviceA->api().setupRecovery(KeyRecoveryService::hashPhrase(phrase)));
        keyOfA = *deviceA->store->peek(QLatin1String(E2eeManager::kPrivateKeyEntry));
    }

    QUrl serverOrigin() const override { return server.origin(); }

    AccountRecoveryScreen *open()
    {
        auto *screen = new AccountRecoveryScreen(*context);
        navigator()->push(screen, PageTransition::none());
        return screen;
    }

    // Searches the whole tree below root by object name. ASSERT_TRUE cannot be used in a function
    // that returns a value, so a missing child is recorded as a failure and null is still
    // returned.
    template <typename T = QWidget> T *child(QWidget *root, const char *name)
    {
        auto *w = root->findChild<T *>(QLatin1String(name));
        EXPECT_TRUE(w) << name;
        return w;
    }

    // Sends each character as a key press carrying its text, so the field's own input handling
    // runs, which setting the text directly would bypass. Key_unknown lets any character through
    // without a key code for it. Text is added to what the field already holds.
    void typeInto(QWidget *target, const QString &text)
    {
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    // Clears the field first, so the result is exactly the given text even when the screen is used
    // again.
    void type(FormTextField *field, const QString &text)
    {
        field->editor()->clear();
        typeInto(field->editor(), text);
    }
    void typePhrase(AccountRecoveryScreen *screen, const QString &text)
    {
        auto *field = child<QPlainTextEdit>(screen, "phraseField");
        field->clear();
        typeInto(field, text);
    }
    void fill(AccountRecoveryScreen *screen, const QString &handle, const QString &typedPhrase,
        const QString &password)
    {
        type(child<FormTextField>(screen, "handleField"), handle);
        typePhrase(screen, typedPhrase);
        type(child<FormTextField>(screen, "newPasswordField"), password);
    }

    // Without a position, the click lands in the centre of the widget.
    void click(QWidget *widget) { QTest::mouseClick(widget, Qt::LeftButton); }

    // The message is read from the bar's accessible name. An empty string means that no snack bar
    // is showing, which the cases without a message rely on.
    QString snack() const
    {
        QWidget *bar = navigator()->currentSnackBar();
        return bar ? bar->accessibleName() : QString();
    }

    // Keeps the event loop running while it waits, so network answers and dialogs can make
    // progress. It returns as soon as the condition holds, and false once the time is up.
    bool waitFor(const std::function<bool()> &condition, int timeoutMs = 5000)
    {
        return QTest::qWaitFor(condition, timeoutMs);
    }

    // Looks for the first overlay of the wanted type and gives null if there is none, so the same
    // call serves to wait for a dialog to open and to close.
    template <typename T> T *dialog()
    {
        for (QWidget *content : navigator()->overlays()) {
            if (auto *d = qobject_cast<T *>(content))
                return d;
        }
        return nullptr;
    }

    bool home() const { return qobject_cast<UsersListScreen *>(navigator()->top()) != nullptr; }
    int recoverRequests() const { return server.requestCount(QStringLiteral("/recover_account")); }
    // Empty until a recovery has succeeded, because this device starts without a private key.
    std::optional<QString> storedKey() const
    {
        return secure->peek(QLatin1String(E2eeManager::kPrivateKeyEntry));
    }

    QString writeFile(const QString &name, const QByteArray &bytes) { return writeTempFile(folder, name, bytes); }

    // Declared before deviceA and therefore destroyed after it, so the client goes before the
    // server it talks to.
    TestServer server;
    // Borrowed from the context, not owned here.
    ScriptedFileDialogs *dialogs = nullptr;
    std::unique_ptr<TestClient> deviceA;
    QString phrase;
    QString keyOfA;
    QTemporaryDir folder;
};

TEST_F(AccountRecoveryScreenTest, AFreshDeviceRecoversTheAccountSignsInAndReceivesLive)
{
    AccountRecoveryScreen *screen = open();
    // Extra spaces, a line break and capitals: the hash is that of the normalised phrase.
    QString messy = QStringLiteral("  ") + phrase.toUpper();
    // Doubles every space, so the two leading ones become four and each gap between words becomes
    // two.
    messy.replace(QLatin1Char(' '), QStringLiteral("  "));
    // The first word begins at position 4 and has at most eight letters, so the first space from
    // position 10 on lies in a gap between words. The line break replaces that one and leaves the
    // other space of the pair beside it.
    messy.replace(messy.indexOf(QLatin1Char(' '), 10), 1, QStringLiteral("\n"));
    // The password ends in a space on purpose: it must be sent as "brand new", with the outer
    // space dropped and the inner one kept.
    fill(screen, QStringLiteral("alice"), messy, QStringLiteral("brand new "));
    click(child(screen, "recoverButton"));
    ASSERT_TRUE(waitFor([&] { return home(); }));

    // The server records other requests as well, so they are filtered by path. If there were
    // several recoveries, the last one would be kept.
    QJsonObject sent;
    for (const TestServer::RecordedRequest &request : server.requests()) {
        if (request.path == QLatin1String("/recover_account"))
            sent = QJsonDocument::fromJson(request.body).object();
    }
    // The expected hash is taken from the clean phrase, so it matches only if the screen
    // normalised the messy one before hashing.
    EXPECT_EQ(sent.value("recovery_key").toString(), KeyRecoveryService::hashPhrase(phrase));
    EXPECT_EQ(sent.value("new_password").toString(), QString("brand new"));
    EXPECT_EQ(sent.value("handle").toString(), QString("alice"));

    // The key is A's; the user is signed in as a sign-in would leave it.
    EXPECT_EQ(storedKey(), keyOfA);
    const Session session = Session::read(*prefs);
    EXPECT_EQ(session.myId, deviceA->id());
    EXPECT_EQ(session.myName, QString("alice"));
    EXPECT_EQ(session.myAvatarUrl, QString());
    const std::optional<QString> token = secure->peek(Session::kTokenKey);
    ASSERT_TRUE(token);
    // The stored token is checked against the server's accounts, since a token that is merely
    // present could still be unusable.
    EXPECT_EQ(server.accounts().check(*token), TestAccounts::TokenState::Valid);
    EXPECT_EQ(prefs->getBool(QLatin1String(KeySetup::kHasKeysPreference)), true);
    // The profile still shows A's public key: the recovered device goes on with the same key pair
    // and does not publish a new one.
    EXPECT_EQ(server.accounts().find(deviceA->id())->profile.value("public_key").toString(),
        QString::fromLatin1(deviceA->publicKey.toBase64()));
    auto *homeScreen = qobject_cast<UsersListScreen *>(navigator()->top());
    EXPECT_EQ(homeScreen->myId(), deviceA->id());
    EXPECT_EQ(homeScreen->myName(), QString("alice"));
    EXPECT_EQ(snack(), context->locale().translate("recovery_success"));

    // The new password signs in.
    MemoryPreferences otherPrefs;
    MemorySecureStore otherStore;
    ApiClient other(ServerConfig::forOrigin(server.origin()), otherPrefs, otherStore, context->clock());
    // login() takes the password before the handle. The separate stores keep this sign-in from
    // touching the session under test.
    EXPECT_TRUE(runTask(other.login("brand new", "alice")).contains("user"));

    // The socket reads the stored user: it connects and a third client's message arrives live.
    QObject probe;
    QList<QJsonObject> frames;
    context->startSocket();
    context->socket().frames().subscribe(&probe).onPlain(
        QLatin1StringView("message"), [&frames](const QJsonObject &frame) { frames.append(frame); });
    // The connection must stand before carol sends, or her message could go out with no socket
    // open to deliver it live.
    ASSERT_TRUE(waitFor([&] { return context->socket().state() == SocketConnectionState::connected; }));
    TestClient carol(server, QStringLiteral("carol"));
    SendMessageRequest request;
    request.text = QStringLiteral("hello B");
    request.receiverId = deviceA->id();
    runTask(carol.api().sendMessage(request));
    ASSERT_TRUE(waitFor([&] { return !frames.isEmpty(); }));
    EXPECT_EQ(frames.first().value("sender_id").toInteger(), carol.id());
}

TEST_F(AccountRecoveryScreenTest, TheKeyFileAndTheFriendsPartsFillThePhraseAndSendNothing)
{
    AccountRecoveryScreen *screen = open();
    auto *phraseField = child<QPlainTextEdit>(screen, "phraseField");
    // One file serves both PIN cases: it opens with 4321 and must be refused with 1234.
    const QString file = KeyRecoveryService::encryptWithPin(phrase, QStringLiteral("4321"));
    const QString keyFile = writeFile(QStringLiteral("velmora_backup.qkey"), file.toUtf8());

    struct Case
    {
        const char *what;
        std::function<void()> arrange;
        QString pin; // empty: no PIN dialog is expected
        QString message;
        bool filled;
    };
    // The first three cases end before a PIN is asked for. A file's content is judged only after
    // the PIN is entered, so "hello" in notes.txt also brings up the dialog and then gives the
    // same message as a wrong PIN. A file holding only white space counts as empty.
    const Case cases[] = {
        { "picker cancelled", [&] { dialogs->answerCancel(); }, {}, {}, false },
        { "empty file", [&] { dialogs->answer(writeFile("empty.qkey", "  \n")); }, {},
            "Не удалось прочитать выбранный файл восстановления.", false },
        { "unreadable file", [&] { dialogs->answer(folder.filePath("missing.qkey")); }, {},
            "Ошибка импорта файла: Не удалось прочитать выбранный файл восстановления.", false },
        { "wrong PIN", [&] { dialogs->answer(keyFile); }, "1234",
            "Неверный PIN-код или поврежденный файл восстановления.", false },
        { "a file of another kind", [&] { dialogs->answer(writeFile("notes.txt", "hello")); }, "4321",
            "Неверный PIN-код или поврежденный файл восстановления.", false },
        { "right PIN", [&] { dialogs->answer(keyFile); }, " 4321",
            "Мастер-ключ успешно дешифрован и загружен!", true },
    };
    for (const Case &c : cases) {
        // A fresh window each time: snack bars queue one after another.
        openWindow();
        screen = open();
        phraseField = child<QPlainTextEdit>(screen, "phraseField");
        // The picker's answer has to be in place before the click, because the click is what opens
        // the picker.
        c.arrange();
        click(child(screen, "importKeyFileButton"));
        if (!c.pin.isEmpty()) {
            ASSERT_TRUE(waitFor([&] { return dialog<PinEntryDialog>() != nullptr; })) << c.what;
            PinEntryDialog *pin = dialog<PinEntryDialog>();
            EXPECT_EQ(pin->pinField()->editor()->echoMode(), QLineEdit::Password);
            typeInto(pin->pinField()->editor(), c.pin.trimmed());
            click(child(pin, "okButton"));
        }
        // A cancelled picker shows no message to wait for. Its recorded request proves that the
        // click was handled, and the posted events are then run so that a late change would still
        // be seen below.
        if (!c.message.isEmpty())
            EXPECT_TRUE(waitFor([&] { return snack() == c.message; }))
                << c.what << ": " << snack().toStdString();
        else
            EXPECT_TRUE(waitUntil([&] { return !dialogs->requests().isEmpty(); }) && waitForPosted())
                << c.what;
        // Every outcome, a failure or a cancel included, must end the loading state, or the screen
        // would stay busy.
        EXPECT_FALSE(screen->view()->isLoading()) << c.what;
        EXPECT_EQ(phraseField->toPlainText(), c.filled ? phrase : QString()) << c.what;
    }
    // The PIN dialog closed by "Отмена" does nothing.
    dialogs->answer(keyFile);
    click(child(screen, "importKeyFileButton"));
    ASSERT_TRUE(waitFor([&] { return dialog<PinEntryDialog>() != nullptr; }));
    click(child(dialog<PinEntryDialog>(), "cancelButton"));
    // The dialog has to be gone before the loading state is checked, since the import continues
    // only after it closes.
    ASSERT_TRUE(waitFor([&] { return dialog<PinEntryDialog>() == nullptr; }));
    EXPECT_FALSE(screen->view()->isLoading());

    // The friends' parts: an empty part keeps the dialog open; spaces around parts are dropped.
    const QStringList parts = KeyRecoveryService::splitPhrase(phrase);
    openWindow();
    screen = open();
    phraseField = child<QPlainTextEdit>(screen, "phraseField");
    click(child(screen, "friendPartsButton"));
    ASSERT_TRUE(waitFor([&] { return dialog<FriendPartsDialog>() != nullptr; }));
    FriendPartsDialog *friends = dialog<FriendPartsDialog>();
    EXPECT_LE(friends->width(), FriendPartsDialog::kMaxWidth);
    // Parts 0 and 2 carry stray outer spaces and part 1 stays empty, so the first attempt meets
    // the message about filling in all three.
    typeInto(friends->part(0)->editor(), QStringLiteral("  ") + parts.at(0));
    typeInto(friends->part(2)->editor(), parts.at(2) + QStringLiteral(" "));
    click(child(friends, "assembleButton"));
    EXPECT_TRUE(waitFor([&] { return snack() == QString("Пожалуйста, заполните все 3 поля частей"); }));
    // Comparing with the same pointer shows that the dialog stayed open and was not replaced. The
    // texts already typed are still there, so only part 1 is added before the second attempt.
    EXPECT_EQ(dialog<FriendPartsDialog>(), friends);
    typeInto(friends->part(1)->editor(), parts.at(1));
    click(child(friends, "assembleButton"));
    // Waits for both conditions, because the phrase may reach the field a turn of the event loop
    // after the dialog has closed.
    ASSERT_TRUE(waitFor(
        [&] { return dialog<FriendPartsDialog>() == nullptr && !phraseField->toPlainText().isEmpty(); }));
    EXPECT_EQ(phraseField->toPlainText(), phrase);
    EXPECT_EQ(screen->view()->phrase(), phrase);
    // After the red message's 4 s, the green one.
    EXPECT_TRUE(waitFor([&] { return snack() == QString("Мастер-ключ успешно воссоздан!"); }, 10000));

    // Both ways of filling in the phrase are purely local: up to here no recovery was requested
    // and no key was stored. Only the recover button does that.
    EXPECT_EQ(recoverRequests(), 0);
    EXPECT_FALSE(storedKey());

    // The assembled phrase recovers the account.
    type(child<FormTextField>(screen, "handleField"), QStringLiteral("alice"));
    type(child<FormTextField>(screen, "newPasswordField"), QStringLiteral("from friends"));
    click(child(screen, "recoverButton"));
    ASSERT_TRUE(waitFor([&] { return home(); }));
    EXPECT_EQ(storedKey(), keyOfA);
}

TEST_F(AccountRecoveryScreenTest, RefusedOrFailedRecoveriesShowTheErrorAndChangeNothingHere)
{
    AccountRecoveryScreen *screen = open();
    const QString fillFields = context->locale().translate("fill_fields");
    const QString recoveryError = context->locale().translate("recovery_error");
    // These 24 words pass the checksum, yet the screen must refuse them without a request: being a
    // valid phrase is not enough for recovery here.
    const QString twentyFour = QStringLiteral("abandon ").repeated(23) + QStringLiteral("art");
    // section() includes both ends, so fields 0 to 10 are the first eleven words.
    const QString elevenWords = phrase.section(QLatin1Char(' '), 0, 10);
    // The last word carries the checksum: the first replacement that breaks it.
    QString badChecksum;
    // Four of the last word's eleven bits are checksum, so about one word in 16 fits any given
    // first eleven. A single fixed replacement could therefore be valid by chance, and several are
    // tried until one fails.
    for (const char *word : { "zoo", "abandon", "ability", "able", "about" }) {
        badChecksum = phrase.section(QLatin1Char(' '), 0, 10) + QLatin1Char(' ') + QLatin1String(word);
        if (!KeyRecoveryService::isValidPhrase(badChecksum))
            break;
    }
    ASSERT_FALSE(KeyRecoveryService::isValidPhrase(badChecksum));

    struct Case
    {
        const char *what;
        QString handle;
        QString phrase;
        QString password;
        std::function<void()> arrange;
        QString message; // empty: no message at all
        // Tells whether the input may reach the server at all. Input refused on the device must
        // cause no request.
        bool sent;
    };
    const Case cases[] = {
        { "no handle", " ", phrase, "p", [] {}, fillFields, false },
        { "no password", "alice", phrase, "  ", [] {}, fillFields, false },
        // The device checks the phrase first: the server would change the password already.
        { "eleven words", "alice", elevenWords, "p", [] {}, recoveryError, false },
        { "wrong checksum", "alice", badChecksum, "p", [] {}, recoveryError, false },
        { "valid 24 words", "alice", twentyFour, "p", [] {}, recoveryError, false },
        { "phrase of another key", "alice", kOtherPhrase, "p", [] {}, recoveryError, true },
        { "handle with capitals, sent as typed", "Alice", phrase, "p", [] {}, recoveryError, true },
        { "server gone", "alice", phrase, "p",
            [&] { server.answerWith(QStringLiteral("/recover_account"), 500, "oops", 1); }, recoveryError,
            true },
        { "success without a token", "alice", phrase, "p",
            [&] {
                // The final 1 limits the scripted answer to one request, so the cases that follow
                // meet the server's normal handling again. A success without a token cannot sign
                // anyone in and has to be shown as an error.
                server.answerWithJson(QStringLiteral("/recover_account"), 200,
                    QJsonObject { { "status", "success" }, { "user_id", 5 } }, 1);
            },
            recoveryError, true },
        { "another status", "alice", phrase, "p",
            [&] {
                // A status that is neither success nor an error ends the loading state without a
                // message and without signing in.
                server.answerWithJson(
                    QStringLiteral("/recover_account"), 200, QJsonObject { { "status", "pending" } }, 1);
            },
            QString(), true },
    };
    for (const Case &c : cases) {
        // The server's count runs on through all cases, so each one compares with its own starting
        // value. The first five must leave it unchanged and the other five must add exactly one.
        const int before = recoverRequests();
        c.arrange();
        fill(screen, c.handle, c.phrase, c.password);
        click(child(screen, "recoverButton"));
        EXPECT_TRUE(waitFor([&] {
            return !screen->view()->isLoading() && recoverRequests() == before + int(c.sent);
        })) << c.what;
        if (!c.message.isEmpty())
            EXPECT_TRUE(waitFor([&] { return snack() == c.message; }))
                << c.what << ": " << snack().toStdString();
        else
            EXPECT_EQ(snack(), QString()) << c.what;
        // The case is picked by the start of its description, so rewording that text would
        // silently skip this check. The body shows that the handle is sent as "Alice", not lowered
        // on the device.
        if (c.sent && QString(c.what).startsWith("handle")) {
            EXPECT_EQ(
                QJsonDocument::fromJson(server.requests().last().body).object().value("handle").toString(),
                QString("Alice"));
        }
        // Key, token and user id must all be missing: a refused recovery may not leave the device
        // half signed in.
        EXPECT_FALSE(storedKey()) << c.what;
        EXPECT_FALSE(secure->peek(Session::kTokenKey)) << c.what;
        EXPECT_FALSE(Session::read(*prefs).myId) << c.what;
        EXPECT_EQ(navigator()->top(), screen) << c.what;
        // Each case begins without the previous message on screen.
        openWindow();
        screen = open();
    }
    // Neither the refused phrases nor the scripted answers may have touched the account, so its
    // password is still the one it was created with.
    EXPECT_EQ(server.accounts().find(deviceA->id())->password, QString("password"));
}

TEST_F(AccountRecoveryScreenTest, Screenshots)
{
    AccountRecoveryScreen *screen = nullptr;
    for (const char *language : { "ru", "en" }) {
        // The language is set before the window and screen are created, so their texts are built
        // in it. After the loop the English screen stays open for the dialog pictures.
        context->locale().setLanguage(QLatin1String(language));
        openWindow();
        screen = open();
        fill(screen, QStringLiteral("alice"), phrase, QStringLiteral("secret"));
        EXPECT_TRUE(screenshot(QStringLiteral("account_recovery_%1.png").arg(QLatin1String(language))));
    }
    dialogs->answer(writeFile("a.qkey", KeyRecoveryService::encryptWithPin(phrase, "1234").toUtf8()));
    click(child(screen, "importKeyFileButton"));
    ASSERT_TRUE(waitFor([&] { return dialog<PinEntryDialog>() != nullptr; }));
    // Two digits are enough to show a partly filled field, as this dialog is cancelled and the PIN
    // is never checked.
    typeInto(dialog<PinEntryDialog>()->pinField()->editor(), QStringLiteral("12"));
    EXPECT_TRUE(screenshot(QStringLiteral("account_recovery_pin_dialog.png")));
    click(child(dialog<PinEntryDialog>(), "cancelButton"));
    // The PIN dialog must have closed before the next one opens, or both could end up in the
    // picture.
    ASSERT_TRUE(waitFor([&] { return dialog<PinEntryDialog>() == nullptr; }));
    click(child(screen, "friendPartsButton"));
    ASSERT_TRUE(waitFor([&] { return dialog<FriendPartsDialog>() != nullptr; }));
    typeInto(dialog<FriendPartsDialog>()->part(0)->editor(), KeyRecoveryService::splitPhrase(phrase).at(0));
    EXPECT_TRUE(screenshot(QStringLiteral("account_recovery_friend_parts.png")));
    // Closed before the window goes: an open dialog's waiting step would be left behind.
    navigator()->pop();
    // Popping only begins the close, so the overlays are waited for. The events run after that let
    // the step that was waiting on the dialog finish while its screen still exists.
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigator()->overlays().isEmpty(); }));
    QCoreApplication::processEvents();
}

} // namespace
