// The recovery methods page offscreen with real input against the local test
// server: set-up, the phrase, the friends' parts, the key file, the cloud
// copy, and a key that no phrase restores.
#include "core/app/app_context.h"
#include "core/app/locale_provider.h"
#include "core/session/session.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/widgets/top_app_bar.h"
#include "platform/file_dialogs.h"
#include "platform/secure_store.h"
#include "security/e2ee_manager.h"
#include "security/key_recovery_service.h"
#include "security/security_services.h"
#include "security/ui/qr_scanner_screen.h"
#include "security/ui/recovery_methods_screen.h"
#include "security/ui/recovery_methods_screen_view.h"
#include "server/test_server.h"
#include "support/run_task.h"
#include "support/screen_fixture.h"
#include "support/wait_until.h"

#include <QAbstractButton>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace {

const QString kEntry = QString::fromLatin1(E2eeManager::kPrivateKeyEntry);

// Runs the recovery page against a local server with a signed-in user whose stored key has equal
// halves. Tests that need another key call useKey() before opening the page.
class RecoveryMethodsTest : public ScreenFixture
{
protected:
    void SetUp() override
    {
        // The server starts before the base set-up so that serverOrigin() can already name it
        // there. The user, token and key are written afterwards, because context, prefs and secure
        // come from the base fixture.
        server.start();
        ScreenFixture::SetUp();
        installSecurityServices(*context);
        user = server.createUser();
        Session { user.id, QStringLiteral("Анна"), std::nullopt }.write(*prefs);
        secure->put(Session::kTokenKey, user.token);
        // 16 bytes repeated give a 32-byte key whose halves match, the kind a phrase can restore.
        // A key with differing halves gets no phrase, as a later test shows.
        useKey(QByteArray(16, '\x11').repeated(2));
    }

    QUrl serverOrigin() const override { return server.origin(); }

    // Stores the key as base64 text under the entry E2eeManager uses, replacing the one set
    // before.
    void useKey(const QByteArray &key) { secure->put(kEntry, QString::fromLatin1(key.toBase64())); }

    RecoveryMethodsScreen *openPage()
    {
        auto *page = new RecoveryMethodsScreen(*context);
        navigator()->push(page);
        return page;
    }

    // Searches the whole tree below root and also returns hidden widgets; the result is null when
    // there is no match. Use await() when the widget must be visible or may not exist yet.
    template <typename T = QWidget> T *find(QWidget *root, const char *name)
    {
        return root->findChild<T *>(QLatin1String(name));
    }

    // Waits for a widget of that name under root to be shown.
    template <typename T = QWidget> T *await(QWidget *root, const char *name)
    {
        T *found = nullptr;
        // A miss shows as the nullptr it returns.
        (void)QTest::qWaitFor([&] {
            // Looked up afresh on each poll, so a widget created or replaced during the wait is
            // still found.
            found = find<T>(root, name);
            return found && found->isVisible();
        });
        return found;
    }

    void click(QWidget *widget)
    {
        // A fatal assertion leaves only this helper, not the test that called it. A missing widget
        // is reported here and the test goes on to its next line.
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    // Sends one key event per character, so the field's own limits act as they do on real typing.
    // Text goes in at the cursor and nothing is cleared first; a field that is used again has to
    // be cleared by the caller.
    void type(QLineEdit *field, const QString &text)
    {
        ASSERT_NE(field, nullptr);
        field->setFocus();
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }

    // The snack bar's text once one shows; it is then ended, so the next one can come.
    QString nextSnack()
    {
        (void)QTest::qWaitFor([&] { return navigator()->currentSnackBar() != nullptr; }, 3000);
        QWidget *bar = navigator()->currentSnackBar();
        // With no snack bar in time the result is an empty string, which fails a comparison with
        // expected text instead of crashing.
        if (!bar)
            return QString();
        // Read before the animations are ended, because the bar may be gone after that.
        const QString text = bar->accessibleName();
        // Jumping the bar's animations to their end saves waiting out its display time. The wait
        // that follows keeps the next call from reading this same bar again.
        for (QVariantAnimation *life : bar->findChildren<QVariantAnimation *>())
            life->setCurrentTime(life->duration());
        (void)QTest::qWaitFor([&] { return navigator()->currentSnackBar() != bar; });
        return text;
    }

    // Collects the words in child order and checks each printed number against its position: the
    // chip at index 0 must show 1. Joining the result therefore also tests the order of the words.
    QStringList phraseChips(QWidget *page)
    {
        QStringList words;
        const QList<QWidget *> chips = page->findChildren<QWidget *>(QStringLiteral("wordChip"));
        for (int i = 0; i < chips.size(); ++i) {
            const QWidget *chip = chips.at(i);
            EXPECT_EQ(
                chip->findChild<QLabel *>(QStringLiteral("wordNumber"))->text(), QString::number(i + 1));
            words.append(chip->findChild<QLabel *>(QStringLiteral("wordText"))->text());
        }
        return words;
    }

    // Opens the methods view of a new page.
    RecoveryMethodsScreen *openMethods()
    {
        RecoveryMethodsScreen *page = openPage();
        click(await(page, "createMasterKeyButton"));
        // This must be an EXPECT, since gtest's fatal assertions only work in functions that
        // return void.
        EXPECT_NE(await(page, "methodsView"), nullptr);
        return page;
    }

    // Derives the phrase from the key now in the store through a separate service object, so the
    // tests compare with the key in use and not with a fixed text.
    QString expectedPhrase()
    {
        KeyRecoveryService recovery(e2eeManager(*context));
        return runTask(recovery.phraseFromKey());
    }

    // Gives the hash of each recorded set-up request in the order the server holds them. An empty
    // list means that no such request was recorded, and a request without the field adds an empty
    // string.
    QStringList postedHashes() const
    {
        QStringList hashes;
        for (const TestServer::RecordedRequest &request : server.requests())
            if (request.path.endsWith(QLatin1String("/setup_recovery")))
                hashes.append(
                    QJsonDocument::fromJson(request.body).object().value("recovery_hash").toString());
        return hashes;
    }

    TestServer server;
    TestServer::CreatedUser user;
};

TEST_F(RecoveryMethodsTest, EachVisitStartsInSetUpAndPostsTheSameHashThenShowsTheTwelveNumberedWords)
{
    const QString phrase = expectedPhrase();
    RecoveryMethodsScreen *page = openPage();
    ASSERT_NE(await(page, "setUpView"), nullptr);
    EXPECT_TRUE(screenshot(QStringLiteral("recovery_setup_ru.png")));
    click(await(page, "createMasterKeyButton"));
    ASSERT_NE(await(page, "methodsView"), nullptr);
    EXPECT_EQ(phraseChips(page).join(' '), phrase);
    // The server's account data must hold the hash of the phrase, computed here independently of
    // the page.
    EXPECT_EQ(server.accounts().find(user.id)->data.value("recovery_hash").toString(),
        KeyRecoveryService::hashPhrase(phrase));
    EXPECT_TRUE(screenshot(QStringLiteral("recovery_methods_ru.png")));
    context->locale().setLanguage(QStringLiteral("en"));
    // The open page must retranslate itself; it is not rebuilt for the new language.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return page->findChild<TopAppBar *>()->title() == QStringLiteral("Recovery methods"); }));
    navigator()->pop();

    RecoveryMethodsScreen *again = openPage();
    ASSERT_NE(await(again, "setUpView"), nullptr) << "a new visit forgets the phrase";
    EXPECT_TRUE(screenshot(QStringLiteral("recovery_setup_en.png")));
    click(await(again, "createMasterKeyButton"));
    ASSERT_NE(await(again, "methodsView"), nullptr);
    EXPECT_TRUE(screenshot(QStringLiteral("recovery_methods_en.png")));
    // Exactly two posts with equal hashes, one for each visit: opening the page again derives the
    // same phrase from the unchanged key.
    EXPECT_EQ(postedHashes(), QStringList(2, KeyRecoveryService::hashPhrase(phrase)));
}

TEST_F(RecoveryMethodsTest, ARefusedSetUpShowsTheErrorAndStaysInTheSetUpView)
{
    server.answerWithJson("/setup_recovery", 403, QJsonObject { { "error", "recovery_locked" } }, 1);
    RecoveryMethodsScreen *page = openPage();
    click(await(page, "createMasterKeyButton"));
    // The user sees the general error text, not the server's "recovery_locked" code.
    EXPECT_EQ(nextSnack(), QStringLiteral("Ошибка"));
    EXPECT_NE(find(page, "setUpView"), nullptr);
    EXPECT_EQ(find(page, "phraseCard"), nullptr);
    // The page must leave its busy state after a refusal too, or the user could not try again.
    EXPECT_FALSE(page->view()->isBusy());
}

TEST_F(RecoveryMethodsTest, FriendsSheetHoldsThreePartsThatJoinToThePhrase)
{
    RecoveryMethodsScreen *page = openMethods();
    click(find(page, "socialRecovery"));
    // Searched from the window and not from the page, because the sheet is shown as a navigator
    // overlay.
    QWidget *sheet = await(window.get(), "friendPartsSheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_NE(find(sheet, "guardNote"), nullptr);
    QStringList parts;
    for (int n = 1; n <= 3; ++n)
        parts.append(find(sheet, qPrintable(QStringLiteral("friendPart%1").arg(n)))
                         ->findChild<QLabel *>(QStringLiteral("partText"))
                         ->text());
    // Joining the parts in order must give the exact phrase, so no word may be lost, repeated or
    // moved between them.
    EXPECT_EQ(parts.join(' '), expectedPhrase());
    EXPECT_TRUE(screenshot(QStringLiteral("recovery_friends_ru.png")));
    click(find(sheet, "doneButton"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return navigator()->overlays().isEmpty(); }));
}

TEST_F(RecoveryMethodsTest, TheFriendsSheetAndThePinDialogInEnglish)
{
    context->locale().setLanguage(QStringLiteral("en"));
    RecoveryMethodsScreen *page = openMethods();
    click(find(page, "socialRecovery"));
    QWidget *sheet = await(window.get(), "friendPartsSheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(screenshot(QStringLiteral("recovery_friends_en.png")));
    click(find(sheet, "doneButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigator()->overlays().isEmpty(); }));

    click(find(page, "fileRecovery"));
    QWidget *dialog = await(window.get(), "pinDialog");
    ASSERT_NE(dialog, nullptr);
    type(find<QLineEdit>(dialog, "pinField"), QStringLiteral("4821"));
    EXPECT_TRUE(screenshot(QStringLiteral("recovery_pin_dialog_en.png")));
    click(find(dialog, "cancelButton"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return navigator()->overlays().isEmpty(); }));
    // A complete PIN had been typed, so this shows that cancelling alone keeps the save dialog
    // from opening.
    EXPECT_TRUE(fileDialogs->requests().isEmpty());
}

TEST_F(RecoveryMethodsTest, KeyFilePinIsCheckedBeforeTheSaveDialogAndTheFileOpensWithIt)
{
    RecoveryMethodsScreen *page = openMethods();
    // Opens a new PIN dialog each time and submits it; the caller then checks the snack bar or the
    // save request.
    auto exportWith = [&](const QString &typed) {
        click(find(page, "fileRecovery"));
        QWidget *dialog = await(window.get(), "pinDialog");
        EXPECT_NE(find(dialog, "guardNote"), nullptr);
        type(find<QLineEdit>(dialog, "pinField"), typed);
        click(find(dialog, "exportButton"));
    };
    // "123" is too short. " 123" has four characters but one is a space, so counting characters is
    // not enough. "12 " is short and has a space as well.
    for (const QString &pin : { QStringLiteral("123"), QStringLiteral(" 123"), QStringLiteral("12 ") }) {
        exportWith(pin);
        EXPECT_EQ(nextSnack(), QStringLiteral("PIN-код должен состоять ровно из 4 цифр"))
            << pin.toStdString();
    }
    EXPECT_TRUE(fileDialogs->requests().isEmpty()) << "no save dialog for a refused PIN";

    // The answer is queued before the export starts, so the save request finds it ready.
    fileDialogs->answerCancel();
    // The fifth key press is dropped and "1234" remains, a valid PIN, so this export gets as far
    // as the save dialog.
    exportWith(QStringLiteral("12345")); // the field takes four
    // A cancelled save gives no message to wait for, so the test waits for the request and the end
    // of the busy state instead.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !page->view()->isBusy() && fileDialogs->requests().size() == 1; }));
    EXPECT_EQ(fileDialogs->requests().at(0).title, QStringLiteral("Сохранить файл восстановления:"));
    EXPECT_EQ(fileDialogs->requests().at(0).detail, QStringLiteral("velmora_backup.qkey"));
    // Lets posted events run first, so a snack bar that comes late would still be caught by the
    // next check.
    ASSERT_TRUE(waitForPosted());
    EXPECT_EQ(navigator()->currentSnackBar(), nullptr) << "a cancelled save shows nothing";

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("velmora_backup.qkey"));
    fileDialogs->answer(path);
    click(find(page, "fileRecovery"));
    QWidget *dialog = await(window.get(), "pinDialog");
    type(find<QLineEdit>(dialog, "pinField"), QStringLiteral("4821"));
    EXPECT_TRUE(screenshot(QStringLiteral("recovery_pin_dialog_ru.png")));
    click(find(dialog, "exportButton"));
    EXPECT_EQ(nextSnack(), QStringLiteral("Файл восстановления сохранен!"));
    // A full round trip: the saved file, read back and decrypted with the typed PIN, must give the
    // phrase of the stored key.
    EXPECT_EQ(
        KeyRecoveryService::decryptWithPin(KeyRecoveryService::readKeyFile(path), QStringLiteral("4821")),
        expectedPhrase());
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList { "velmora_backup.qkey" });
}

TEST_F(RecoveryMethodsTest, CloudPasswordsMustMatchAndNotBeBlankAndAFailedUploadSaysSo)
{
    RecoveryMethodsScreen *page = openMethods();
    click(find(page, "cloudSync"));
    QWidget *dialog = await(window.get(), "cloudSyncDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(find(dialog, "guardNote"), nullptr);
    auto *password = find<QLineEdit>(dialog, "passwordField");
    auto *confirm = find<QLineEdit>(dialog, "confirmField");
    struct Case
    {
        QString password, confirm;
    };
    // The first pair differs. The second matches but holds only spaces, so equality alone must not
    // pass. The third is empty.
    for (const Case &c : { Case { "secret1", "secret2" }, Case { "   ", "   " }, Case { "", "" } }) {
        // type() adds to what is there, so text left from the previous case would change this one.
        password->clear();
        confirm->clear();
        type(password, c.password);
        type(confirm, c.confirm);
        click(find(dialog, "enableButton"));
        EXPECT_EQ(nextSnack(), QStringLiteral("Пароли пусты или не совпадают")) << c.password.toStdString();
        // A refused attempt leaves the dialog open, which is why the same two fields can serve
        // every case.
        EXPECT_TRUE(dialog->isVisible());
    }
    password->clear();
    confirm->clear();
    type(password, QStringLiteral("long secret"));
    type(confirm, QStringLiteral("long secret"));
    click(find(dialog, "enableButton"));
    EXPECT_EQ(nextSnack(), QStringLiteral("Ключи шифрования успешно сохранены на сервере!"));
    EXPECT_FALSE(server.accounts().find(user.id)->data.value("encrypted_keys").toString().isEmpty());

    // With the server stopped the upload itself fails, although the passwords match and are not
    // blank.
    server.stop();
    click(find(page, "cloudSync"));
    // Fetched again, as this is a new dialog; the earlier pointers belong to the one that was used
    // for the successful upload.
    dialog = await(window.get(), "cloudSyncDialog");
    type(find<QLineEdit>(dialog, "passwordField"), QStringLiteral("pw"));
    type(find<QLineEdit>(dialog, "confirmField"), QStringLiteral("pw"));
    click(find(dialog, "enableButton"));
    // Only the fixed start is compared; the text after it is left open.
    EXPECT_TRUE(nextSnack().startsWith(QStringLiteral("Ошибка настройки облака: ")));
    EXPECT_FALSE(page->view()->isBusy());
}

TEST_F(RecoveryMethodsTest, AKeyWithDifferingHalvesGetsNoPhraseButKeepsTheCloudCopyAndTheQrTransfer)
{
    QByteArray key(32, '\0');
    // Byte 0 is 1 and byte 16 is 113, so the halves differ. The last byte is 31 * 7 + 1 = 218,
    // which still fits in a byte, so no value repeats.
    for (int i = 0; i < 32; ++i)
        key[i] = char(i * 7 + 1);
    useKey(key);
    RecoveryMethodsScreen *page = openPage();
    click(await(page, "createMasterKeyButton"));
    EXPECT_EQ(nextSnack(), context->locale().translate(QStringLiteral("seed_unavailable_for_key")));
    ASSERT_NE(await(page, "methodsView"), nullptr);
    // The phrase card, the friends' parts and the key file all depend on a phrase, so none of them
    // may be offered for this key.
    EXPECT_EQ(find(page, "phraseCard"), nullptr);
    EXPECT_EQ(find(page, "socialRecovery"), nullptr);
    EXPECT_EQ(find(page, "fileRecovery"), nullptr);
    // Without a phrase there is nothing to hash, so set-up must post nothing.
    EXPECT_TRUE(postedHashes().isEmpty());

    click(find(page, "cloudSync"));
    QWidget *dialog = await(window.get(), "cloudSyncDialog");
    type(find<QLineEdit>(dialog, "passwordField"), QStringLiteral("pw"));
    type(find<QLineEdit>(dialog, "confirmField"), QStringLiteral("pw"));
    click(find(dialog, "enableButton"));
    EXPECT_EQ(nextSnack(), QStringLiteral("Ключи шифрования успешно сохранены на сервере!"));

    click(find(page, "shareByQr"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return qobject_cast<QrScannerScreen *>(navigator()->top()); }));
}

// A missing language or key reads as an empty string from the table, so a forgotten translation
// fails here with its key and language named.
TEST(RecoveryGuardNotes, EveryUiLanguageSaysWhatGuardsEachWeakCopy)
{
    const LocaleProvider::Table &table = LocaleProvider::builtInTable();
    for (const char *key :
        { "key_file_guard_note", "cloud_guard_note", "friend_parts_guard_note", "seed_unavailable_for_key" })
        for (const QString &language : LocaleProvider::languageCodes())
            EXPECT_FALSE(table.texts.value(language).value(QLatin1String(key)).isEmpty())
                << key << " " << language.toStdString();
}

} // namespace
