/*
 * Tests history export and import through the page: a backup is written under a password, read
 * back, and merged into the box or put in its place. Each flow presses a tile, enters a password
 * and, for an import, picks a mode, with the scripted file dialog supplying the path. The results
 * are checked in the snack bar, in the file on disk and in the box's contents. Failed and
 * cancelled imports must leave the box exactly as it was. The size texts and the dialogs'
 * screenshots are covered as well.
 */
#include "core/app/app_context.h"
#include "core/app/locale_provider.h"
#include "core/store/box_json.h"
#include "core/store/chat_message.h"
#include "core/store/message_store_service.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/widgets/form_text_field.h"
#include "db/qelt.h"
#include "platform/file_dialogs.h"
#include "profile/ui/backup_password_dialog.h"
#include "profile/ui/data_management_fixture.h"
#include "profile/ui/data_management_screen.h"
#include "profile/ui/data_management_screen_view.h"
#include "profile/ui/import_mode_dialog.h"
#include "security/history_backup_service.h"
#include "security/key_recovery_service.h"
#include "support/creation_watch.h"
#include "support/screen_fixture.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(DataManagementScreenView, SizesReadInTwoDecimalsOfTheLargestUnitUpToGigabytes)
{
    // The unit is chosen before rounding: 1048575 bytes are just under 1024 KB, so they read
    // "1024.00 KB" and not "1.00 MB". Gigabytes are the last unit, so 2^40 bytes read "1024.00
    // GB". A negative size reads the same as zero.
    const std::pair<qint64, const char *> cases[] = {
        { -5, "0 B" },
        { 0, "0 B" },
        { 1, "1.00 B" },
        { 500, "500.00 B" },
        { 1023, "1023.00 B" },
        { 1024, "1.00 KB" },
        { 1536, "1.50 KB" },
        { 1048575, "1024.00 KB" },
        { 5LL << 30, "5.00 GB" },
        { 1LL << 40, "1024.00 GB" },
        { 2LL << 40, "2048.00 GB" },
    };
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(DataManagementScreenView::formatBytes(bytes), QString(text)) << bytes;
}

TEST_F(DataManagementScreenTest, TheExportedBackupIsTheUsersAloneFromItsFirstByte)
{
    // Under this mask an ordinary new file would come out as 0644, so the 0600 expected below has
    // to come from the export itself.
    const ScopedUmask umask(022);
    storeTwo();
    DataManagementScreen *screen = open();
    // The watch starts before the export, because it has to see the file at the moment it is
    // created; the mode read at the end cannot show an earlier, wider one.
    CreationWatch watch(files.path());
    const QString path = files.filePath(QStringLiteral("history.qbackup"));
    dialogs->answer(path);
    tile(screen, "exportHistoryTile");
    enterPassword(QStringLiteral("pass word"));
    ASSERT_TRUE(waitFor([&] { return snack() == QString("Резервная копия истории успешно создана!"); }))
        << snack().toStdString();
    EXPECT_EQ(modeOf(path), 0600);
    // Shows that the watch did notice the file. Without this, an empty notPrivate() could also
    // mean that nothing was watched.
    EXPECT_TRUE(watch.entries().contains(QStringLiteral("history.qbackup")));
    EXPECT_EQ(watch.notPrivate(), "");
}

TEST_F(DataManagementScreenTest, ExportedHistoryComesBackMergedOrAlone)
{
    storeTwo();
    const QJsonArray stored = contents();
    DataManagementScreen *screen = open();
    // The label is compared with the real size of the box's file on disk, not with a number the
    // page supplies.
    EXPECT_EQ(screen->findChild<QLabel *>(QStringLiteral("dbSize"))->text(),
        DataManagementScreenView::formatBytes(
            QFileInfo(QString::fromStdString(box().path().string())).size()));
    EXPECT_NE(screen->view()->dbSize(), 0);

    const QString path = files.filePath(QStringLiteral("history.qbackup"));
    dialogs->answer(path);
    tile(screen, "exportHistoryTile");
    // The trailing space is part of the password. The file must open with "pass word " exactly, so
    // the dialog may not trim it.
    enterPassword(QStringLiteral("pass word "));
    ASSERT_TRUE(waitFor([&] { return snack() == QString("Резервная копия истории успешно создана!"); }))
        << snack().toStdString();
    ASSERT_EQ(dialogs->requests().size(), 1);
    EXPECT_EQ(dialogs->requests().first().title, QString("Сохранить резервную копию истории:"));
    EXPECT_EQ(dialogs->requests().first().detail, QString("velmora_history_backup.qbackup"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Decrypting the file directly proves its contents without relying on the import that is
    // tested next.
    EXPECT_EQ(HistoryBackupService::decryptBackup(QString::fromUtf8(file.readAll()), "pass word "), stored);

    // Merge keeps what is not in the file and replaces what is.
    box().clear();
    // The box now holds ids 50 and 7, the file ids 7 and -3. After the merge there must be three
    // records: 50 kept, 7 taken from the file, and -3 added.
    context->messageStore().save(ChatMessage(parse(R"({"id":50,"text":"kept"})")));
    context->messageStore().save(ChatMessage(parse(R"({"id":7,"text":"changed here"})")));
    openWindow();
    screen = open();
    dialogs->answer(path);
    tile(screen, "importHistoryTile");
    enterPassword(QStringLiteral("pass word "));
    ASSERT_TRUE(waitFor([&] { return dialog<ImportModeDialog>() != nullptr; }));
    // The dialog states how many messages the file holds before the user picks a mode.
    EXPECT_TRUE(dialog<ImportModeDialog>()
                    ->findChild<QLabel *>(QStringLiteral("importModeText"))
                    ->text()
                    .startsWith("Найдено сообщений: 2.\n\n"));
    chooseMode("mergeButton");
    ASSERT_TRUE(waitFor([&] { return snack() == QString("Успешно импортировано сообщений: 2"); }))
        << snack().toStdString();
    EXPECT_EQ(contents().size(), 3);
    // Record 7 must equal the exported one, so the text "changed here" is gone.
    EXPECT_EQ(box().get(Key(7)), Value(boxjson::fromJson(stored.at(0))));
    // The restored message -3 is still recognised as pending, so its state survived the trip
    // through the file.
    EXPECT_EQ(context->messageStore().pendingMessages().size(), 1);

    // Clear and replace leaves only the file's messages.
    openWindow();
    // The box still holds the merged three records here, so the comparison with the two exported
    // ones also proves that id 50 was removed.
    screen = open();
    dialogs->answer(path);
    tile(screen, "importHistoryTile");
    enterPassword(QStringLiteral("pass word "));
    chooseMode("clearButton");
    ASSERT_TRUE(waitFor([&] { return snack() == QString("Успешно импортировано сообщений: 2"); }));
    EXPECT_EQ(contents(), stored);
    EXPECT_FALSE(screen->view()->loading());
}

TEST_F(DataManagementScreenTest, AnEmptyBoxOrAnEmptyPasswordExportsNothing)
{
    DataManagementScreen *screen = open();
    // With nothing cached, the total is the size of the database alone.
    EXPECT_EQ(screen->findChild<QLabel *>(QStringLiteral("totalSize"))->text(),
        DataManagementScreenView::formatBytes(screen->view()->dbSize()));
    tile(screen, "exportHistoryTile");
    ASSERT_TRUE(waitFor([&] { return dialog<BackupPasswordDialog>() != nullptr; }));
    BackupPasswordDialog *password = dialog<BackupPasswordDialog>();
    EXPECT_EQ(password->passwordField()->editor()->echoMode(), QLineEdit::Password);
    click(password->findChild<QWidget *>(QStringLiteral("passwordToggle")));
    EXPECT_EQ(password->passwordField()->editor()->echoMode(), QLineEdit::Normal);
    // The action does nothing while the field is empty.
    click(password->findChild<QWidget *>(QStringLiteral("actionButton")));
    // Lets everything the click may have queued run first; finding the same dialog still open then
    // means that the press was ignored.
    ASSERT_TRUE(waitForPosted());
    EXPECT_EQ(dialog<BackupPasswordDialog>(), password);
    // Types into the dialog that is already open, whose field is still empty.
    enterPassword(QStringLiteral("x"));
    ASSERT_TRUE(waitFor([&] { return snack() == QString("Ваша локальная база данных сообщений пуста."); }));
    // The empty box is reported before a place to save is asked for, so no file dialog was opened.
    EXPECT_TRUE(dialogs->requests().isEmpty());
    EXPECT_FALSE(screen->view()->loading());
}

TEST_F(DataManagementScreenTest, AFileThatCannotBeRestoredLeavesTheBoxAsItWas)
{
    storeTwo();
    const QJsonArray before = contents();
    const QString good = HistoryBackupService::exportBackup(before, QStringLiteral("secret"));
    // A record whose id the store cannot key, after one it could.
    QJsonArray withBad = before;
    // 4294967296 is 2^32, one more than an unsigned 32-bit number can hold. Because valid records
    // come before it, an import that wrote records as it read them would leave the box half
    // changed.
    withBad.append(parse(R"({"id":4294967296,"text":"beyond"})"));
    const QString bad = HistoryBackupService::exportBackup(withBad, QStringLiteral("secret"));
    // A file that is properly encrypted but holds a recovery phrase, not messages, and so must be
    // refused like a damaged backup.
    const QString keyFile = KeyRecoveryService::encryptWithPin(
        QStringLiteral(
            "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about"),
        QStringLiteral("1234"));
    const QString failed = QStringLiteral("Ошибка импорта: неверный пароль или поврежденный архив");

    struct Case
    {
        const char *what;
        QByteArray file;
        QString password; // empty: no password dialog
        const char *mode; // nullptr: no mode dialog
        QString message;
    };
    // The wrong password differs only by a trailing space. The bad record is tried in both modes,
    // since clearing the box before all records are checked would lose the old messages.
    const Case cases[] = {
        { "blank file", " \n", {}, nullptr, "Не удалось прочитать выбранный файл." },
        { "wrong password", good.toUtf8(), "secret ", nullptr, failed },
        { "a key file", keyFile.toUtf8(), "secret", nullptr, failed },
        { "a record without a key, cleared", bad.toUtf8(), "secret", "clearButton", failed },
        { "a record without a key, merged", bad.toUtf8(), "secret", "mergeButton", failed },
        { "mode dialog cancelled", good.toUtf8(), "secret", "cancelButton", QString() },
    };
    // All cases share one box and are compared with the same contents, so a case that changed it
    // would also fail those after it.
    for (const Case &c : cases) {
        openWindow();
        DataManagementScreen *screen = open();
        dialogs->answer(writeFile(QStringLiteral("file.qbackup"), c.file));
        tile(screen, "importHistoryTile");
        if (!c.password.isEmpty())
            enterPassword(c.password);
        if (c.mode)
            chooseMode(c.mode);
        // A cancelled import shows no message to wait for. Its end is known from the closed dialog
        // and the finished loading.
        if (!c.message.isEmpty())
            EXPECT_TRUE(waitFor([&] { return snack() == c.message; }))
                << c.what << ": " << snack().toStdString();
        else
            EXPECT_TRUE(
                waitFor([&] { return dialog<ImportModeDialog>() == nullptr && !screen->view()->loading(); }));
        EXPECT_FALSE(screen->view()->loading()) << c.what;
        EXPECT_EQ(contents(), before) << c.what;
    }
    // A cancelled file picker ends it without a word.
    openWindow();
    DataManagementScreen *screen = open();
    dialogs->answerCancel();
    // The scripted dialogs keep the requests of the earlier cases, so the count is taken before
    // the tile is pressed and the wait looks for one more.
    const qsizetype asked = dialogs->requests().size();
    tile(screen, "importHistoryTile");
    ASSERT_TRUE(waitUntil([&] { return dialogs->requests().size() > asked; }));
    // Gives the page time to react to the cancelled picker, so that a password dialog opened by
    // mistake would be found.
    ASSERT_TRUE(waitForPosted());
    EXPECT_EQ(dialog<BackupPasswordDialog>(), nullptr);
    EXPECT_EQ(snack(), QString());
}

TEST_F(DataManagementScreenTest, Screenshots)
{
    storeTwo();
    for (const char *language : { "ru", "en" }) {
        context->locale().setLanguage(QLatin1String(language));
        openWindow();
        open();
        EXPECT_TRUE(screenshot(QStringLiteral("data_management_%1.png").arg(QLatin1String(language))));
    }
    // The loop keeps no pointer to its pages, so the last one is taken from the navigator. It is
    // in English, and so are the dialogs pictured next.
    DataManagementScreen *screen = qobject_cast<DataManagementScreen *>(navigator()->top());
    tile(screen, "exportHistoryTile");
    ASSERT_TRUE(waitFor([&] { return dialog<BackupPasswordDialog>() != nullptr; }));
    EXPECT_TRUE(screenshot(QStringLiteral("backup_password_dialog.png")));
    click(dialog<BackupPasswordDialog>()->findChild<QWidget *>(QStringLiteral("cancelButton")));
    ASSERT_TRUE(waitFor([&] { return dialog<BackupPasswordDialog>() == nullptr; }));
    // The backup is made from the box's own contents with a known password, so the import gets as
    // far as the mode dialog.
    dialogs->answer(
        writeFile(QStringLiteral("b.qbackup"), HistoryBackupService::exportBackup(contents(), "p").toUtf8()));
    tile(screen, "importHistoryTile");
    enterPassword(QStringLiteral("p"));
    ASSERT_TRUE(waitFor([&] { return dialog<ImportModeDialog>() != nullptr; }));
    EXPECT_TRUE(screenshot(QStringLiteral("backup_import_mode_dialog.png")));
    // Closed before the window goes: an open dialog's waiting step would be left behind.
    navigator()->pop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigator()->overlays().isEmpty(); }));
    QCoreApplication::processEvents();
}

} // namespace
