// The storage card, the two periods and the two clean-ups of the data
// management page, driven through its widgets.
#include "core/app/dead_man_switch_service.h"
#include "core/app/locale_provider.h"
#include "core/cache/client_temp_folder.h"
#include "core/cache/network_image_cache.h"
#include "core/ui/navigation/snack_bar.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/confirm_dialog.h"
#include "profile/ui/data_management_fixture.h"
#include "support/default_theme.h"
#include "support/log_capture.h"
#include "support/undeletable_file.h"
#include "support/wait_until.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>

namespace {

using View = DataManagementScreenView;

// Writes exactly this many bytes, replacing an existing file, so tests can state the sizes they
// expect. The folder must already exist.
void writeBytes(const QString &path, qsizetype size)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(QByteArray(size, 'x'));
}

TEST(DataManagementScreenView, TheSizeBarWeighsEachPartInKibibytesRoundedPlusOne)
{
    using S = View::Segment;
    // A weight is the size in KiB, rounded, plus one: 1536 bytes are 1.5, rounded to 2, so 3. The
    // added one keeps a part of under half a KiB from vanishing, as with 511 bytes, which weigh 1.
    // A part of zero bytes is left out, and when both are zero a single empty part fills the bar.
    const struct
    {
        qint64 db, cache;
        std::vector<std::pair<S, qint64>> parts;
    } cases[] = {
        { 0, 0, { { S::empty, 1 } } },
        { 3 * 1024, 1024 * 1024, { { S::database, 4 }, { S::cache, 1025 } } },
        { 511, 0, { { S::database, 1 } } },
        { 512, 0, { { S::database, 2 } } }, // a half rounds away from zero
        { 0, 1536, { { S::cache, 3 } } },
        // Past what 32 bits hold, the weight still follows the size.
        { 1LL << 50, 1, { { S::database, (1LL << 40) + 1 }, { S::cache, 1 } } },
    };
    // The parts are compared in order as well, the database before the cache.
    for (const auto &c : cases) {
        std::vector<std::pair<S, qint64>> parts;
        for (const View::BarPart &part : View::sizeBar(c.db, c.cache))
            parts.emplace_back(part.segment, part.weight);
        EXPECT_EQ(parts, c.parts) << c.db << " + " << c.cache;
    }
}

class DataManagementStorageTest : public DataManagementScreenTest
{
protected:
    // The base class comes first because it provides the context. Files left by an earlier test
    // would otherwise count in the sizes measured here.
    void SetUp() override
    {
        DataManagementScreenTest::SetUp();
        // One temporary folder serves the whole program.
        ASSERT_TRUE(context->tempFolder().clear());
    }

    // The part of that name the page shows: a rebuild's old parts linger
    // until their deferred deletion, and its new ones show a turn later.
    template <typename T = QLabel> T *part(QWidget *screen, const char *name)
    {
        const QList<T *> found = screen->findChildren<T *>(QLatin1String(name));
        for (T *candidate : found) {
            // Old and new parts can share a name during a rebuild, and only a visible one is what
            // the user sees.
            if (candidate->isVisible())
                return candidate;
        }
        // When none is visible yet, the last one found is the best guess at the newest. Only a
        // name that is not on the page at all gives nullptr.
        return found.isEmpty() ? nullptr : found.last();
    }
    // A missing label reads as empty text, so a test can poll for it without a null check.
    QString text(QWidget *screen, const char *name)
    {
        QLabel *label = part(screen, name);
        return label ? label->text() : QString();
    }
    // Waits until the rebuilt page shows `expected` in the label `name`.
    bool shows(QWidget *screen, const char *name, const QString &expected)
    {
        // Every poll searches for the label again, because a rebuild replaces the label object and
        // a pointer kept from before would go on showing the old text.
        return waitUntil([&] { return text(screen, name) == expected; });
    }
    // Gives an invalid colour when no bar is shown, so the tests wait for the message before they
    // look at the colour.
    QColor snackColour() const
    {
        auto *bar = dynamic_cast<SnackBar *>(navigator()->currentSnackBar());
        return bar ? bar->background() : QColor();
    }
    // The bar's colour at a fraction of its width.
    QColor barColourAt(QWidget *screen, double fraction)
    {
        QWidget *bar = part<QWidget>(screen, "sizeBar");
        // Works on the rendered picture, whose width may differ from the widget's on a scaled
        // display. Subtracting one keeps a fraction of 1.0 inside the picture: at a width of 401,
        // a fraction of 0.1 reads column 40 in the middle row.
        const QImage image = bar->grab().toImage();
        return image.pixelColor(int((image.width() - 1) * fraction), image.height() / 2);
    }
    // Opens the drop-down with a click and clicks the item with that label.
    void choose(QWidget *screen, const char *comboName, const QString &label)
    {
        auto *combo = part<QComboBox>(screen, comboName);
        ASSERT_TRUE(combo);
        // A label that is not in the list gives -1 and stops here, before a popup is opened.
        const int index = combo->findText(label);
        ASSERT_GE(index, 0) << label.toStdString();
        QTest::mouseClick(combo, Qt::LeftButton);
        QAbstractItemView *list = combo->view();
        // The list has its final place only once the popup is visible, so the item's position is
        // read after this wait.
        ASSERT_TRUE(waitUntil([&] { return list->isVisible(); }));
        // The rectangle is in the viewport's coordinates, which is why the mouse events below go
        // to the viewport and not to the list.
        const QPoint at = list->visualRect(list->model()->index(index, 0)).center();
        // The pointer moves onto the item before the click, as a real mouse would, so the list
        // knows which item is under it.
        QTest::mouseMove(list->viewport(), at);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        ASSERT_TRUE(waitUntil([&] { return !list->isVisible(); }));
    }
    // QFile creates no folders, so writing to this path relies on subfolder() supplying one that
    // exists.
    QString cacheFile(const QString &name) { return context->tempFolder().subfolder("images") + u'/' + name; }
    // Translates with the context's locale, so an expected message follows the language the page
    // is using.
    QString ru(const char *key) const { return context->locale().translate(QLatin1String(key)); }
    static QColor red() { return QColor::fromRgb(255, 82, 82); }
};

TEST_F(DataManagementStorageTest, TheStorageCardAddsUpTheBoxAndTheCacheAndDrawsTheirShares)
{
    // An empty box and no temporary folder.
    box().clear();
    DataManagementScreen *screen = open();
    EXPECT_EQ(text(screen, "totalSize"), "0 B");
    EXPECT_EQ(text(screen, "dbSize"), "0 B");
    EXPECT_EQ(text(screen, "cacheSize"), "0 B");
    const ColorScheme &c = AppTheme::current().scheme();
    // With nothing stored, the bar has one colour from end to end, so both ends are sampled.
    EXPECT_EQ(barColourAt(screen, 0.1), c.outline);
    EXPECT_EQ(barColourAt(screen, 0.9), c.outline);

    storeTwo();
    writeBytes(cacheFile("a"), 1024 * 1024);
    // This file lies two folders down, outside "images", so the sum is right only if the whole
    // tree is measured: 1 MiB + 1 MiB = 2097152 bytes, shown as "2.00 MB".
    writeBytes(context->tempFolder().subfolder("files/deep") + "/b.pdf", 1024 * 1024);
    openWindow();
    screen = open();
    // The size of an encrypted box is not fixed by the test. It is read from the page, must be
    // above zero, and then serves to work out the expected total.
    const qint64 db = screen->view()->dbSize();
    ASSERT_GT(db, 0);
    EXPECT_EQ(screen->view()->cacheSizeBytes(), 2 * 1024 * 1024);
    EXPECT_EQ(text(screen, "cacheSize"), "2.00 MB");
    EXPECT_EQ(text(screen, "totalSize"), View::formatBytes(db + 2 * 1024 * 1024));
    // The database's sliver sits at the left, the cache fills the rest.
    EXPECT_EQ(barColourAt(screen, 0.9), QColor::fromRgb(156, 39, 176));
}

TEST_F(DataManagementStorageTest, ChoosingAPeriodStoresItAndTellsWhatItDid)
{
    const QString oldTime = QStringLiteral("2020-01-01T00:00:00.000");
    // Each row is one choice: the drop-down, the label clicked, the preference it must write with
    // its value, the message, and whether the choice counts as activity of the user.
    const struct
    {
        const char *combo;
        const char *label;
        const char *key;
        int stored;
        QString snack;
        bool renewsActivity;
    } cases[] = {
        { "selfDestructChoice", "1 год", "self_destruct_months", 12,
            "Таймер самоуничтожения установлен на 12 мес.", true },
        { "selfDestructChoice", "1 месяц", "self_destruct_months", 1,
            "Таймер самоуничтожения установлен на 1 мес.", true },
        { "selfDestructChoice", "Отключено", "self_destruct_months", 0, "Таймер самоуничтожения отключен", true },
        { "autoCleanupChoice", "1 неделя", "auto_cleanup_days", 7, "Успешно", false },
        { "autoCleanupChoice", "Никогда", "auto_cleanup_days", 0, "Успешно", false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        prefs->setInt(QLatin1String(c.key), 5); // in neither list
        // A known old time makes both outcomes visible: it is replaced when the choice renews the
        // activity and otherwise stays the same to the letter.
        prefs->setString(DeadManSwitchService::kLastActivityKey, oldTime);
        openWindow();
        DataManagementScreen *screen = open();
        // Starting with nothing selected makes every choice a real change, including "Отключено"
        // and "Никогда", which would already be selected if no value were stored.
        EXPECT_EQ(part<QComboBox>(screen, c.combo)->currentIndex(), -1);
        choose(screen, c.combo, QString::fromUtf8(c.label));
        ASSERT_TRUE(waitUntil([&] { return snack() == c.snack; })) << snack().toStdString();
        EXPECT_NE(snackColour(), red());
        EXPECT_EQ(prefs->getInt(QLatin1String(c.key)), c.stored);
        // The page may still have events waiting after the message appears; they run before the
        // selection is read.
        EXPECT_TRUE(waitForPosted());
        EXPECT_EQ(part<QComboBox>(screen, c.combo)->currentText(), QString::fromUtf8(c.label));
        const QString last = prefs->getString(DeadManSwitchService::kLastActivityKey).value_or(QString());
        if (c.renewsActivity) {
            const QDateTime at = QDateTime::fromString(last, Qt::ISODateWithMs);
            // The stored time comes from the running clock and cannot be matched exactly, so a
            // difference of under a minute either way is accepted.
            EXPECT_LT(std::abs(at.secsTo(context->clock().now())), 60) << last.toStdString();
        } else {
            // Choosing a clean-up period must leave the self-destruct timer's last activity alone.
            EXPECT_EQ(last, oldTime);
        }
    }
    // Nothing on this computer acts on the clean-up period.
    storeTwo();
    const QJsonArray before = contents();
    // Opening the page with a period set is also tried, since a clean-up could run at that moment.
    prefs->setInt("auto_cleanup_days", 3);
    openWindow();
    open();
    EXPECT_EQ(contents(), before);
}

TEST_F(DataManagementStorageTest, StoredValuesOutsideTheListsSelectNothingAndStayUntilTheUserChooses)
{
    // The values differ in type as well as in number. The text "12" must not pass for the number
    // 12, which is one of the choices.
    const struct
    {
        const char *what;
        Preferences::Value value;
    } cases[] = {
        { "5", qint64(5) },
        { "-1", qint64(-1) },
        { "a text", QStringLiteral("12") },
        { "a flag", true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        prefs->setValue("self_destruct_months", c.value);
        prefs->setValue("auto_cleanup_days", c.value);
        openWindow();
        DataManagementScreen *screen = open();
        EXPECT_EQ(part<QComboBox>(screen, "selfDestructChoice")->currentIndex(), -1);
        EXPECT_EQ(part<QComboBox>(screen, "autoCleanupChoice")->currentIndex(), -1);
        // Showing the page must not correct or convert a stored value that it cannot display.
        EXPECT_EQ(prefs->value("self_destruct_months"), c.value);
        EXPECT_EQ(prefs->value("auto_cleanup_days"), c.value);
    }
    // A missing value differs from an unknown one: with no preference stored, the lists show
    // "Отключено" and "Никогда" instead of nothing.
    prefs->remove("self_destruct_months");
    prefs->remove("auto_cleanup_days");
    openWindow();
    DataManagementScreen *screen = open();
    EXPECT_EQ(part<QComboBox>(screen, "selfDestructChoice")->currentText(), "Отключено");
    EXPECT_EQ(part<QComboBox>(screen, "autoCleanupChoice")->currentText(), "Никогда");
}

TEST_F(DataManagementStorageTest, ClearingTheDatabaseHappensOnlyWhenConfirmed)
{
    // The dialog and the focused widget are looked up when a refusal runs, not here, because each
    // round opens a new dialog. Escape goes to whatever has the focus, as it would from a
    // keyboard.
    const std::pair<const char *, std::function<void()>> refusals[] = {
        { "cancel", [&] { click(dialog<ConfirmDialog>()->findChild<QWidget *>("cancel")); } },
        { "Escape", [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); } },
    };
    storeTwo();
    const QJsonArray before = contents();
    for (const auto &[what, refuse] : refusals) {
        SCOPED_TRACE(what);
        openWindow();
        DataManagementScreen *screen = open();
        const QString size = text(screen, "dbSize");
        tile(screen, "clear_db_btn");
        ASSERT_TRUE(waitUntil([&] { return dialog<ConfirmDialog>() != nullptr; }));
        refuse();
        ASSERT_TRUE(waitUntil([&] { return dialog<ConfirmDialog>() == nullptr; }));
        // A deletion that had only been queued would run here, before the box is compared.
        ASSERT_TRUE(waitForPosted());
        EXPECT_EQ(contents(), before);
        EXPECT_EQ(snack(), QString());
        EXPECT_EQ(text(screen, "dbSize"), size);
    }

    openWindow();
    DataManagementScreen *screen = open();
    tile(screen, "clear_db_btn");
    ASSERT_TRUE(waitUntil([&] { return dialog<ConfirmDialog>() != nullptr; }));
    ConfirmDialog *confirm = dialog<ConfirmDialog>();
    EXPECT_TRUE(confirm->findChildren<QLabel *>().size() >= 2);
    click(confirm->findChild<QWidget *>("delete_forever"));
    ASSERT_TRUE(waitUntil([&] { return snack() == ru("success"); })) << snack().toStdString();
    // Red also marks the successful deletion of the messages, so here the text, not the colour,
    // tells success from failure.
    EXPECT_EQ(snackColour(), red());
    EXPECT_TRUE(contents().isEmpty());
    EXPECT_TRUE(context->qelt().isBoxOpen(MessageStoreService::kBoxName)) << "the box stays open";
    // The size is measured again after the deletion and may appear later than the message, so the
    // label is waited for.
    EXPECT_TRUE(shows(screen, "dbSize", "0 B")) << text(screen, "dbSize").toStdString();
    // Saves without opening the box again, which shows that clearing left it fully usable.
    context->messageStore().save(ChatMessage(parse(R"({"id":9,"text":"after"})")));
    EXPECT_EQ(contents().size(), 1);
}

TEST_F(DataManagementStorageTest, ClearingTheCacheEmptiesTheMemoryStoreAndTheFolderButNeverWhatLinksPointTo)
{
    // The targets of the links lie in a separate folder with known sizes, so both deletion and
    // truncation would be noticed.
    QTemporaryDir outside;
    writeBytes(outside.filePath("document.txt"), 100);
    ASSERT_TRUE(QDir(outside.path()).mkdir("folder"));
    writeBytes(outside.filePath("folder/inner"), 200);

    // No folder at all: only the memory store is emptied.
    NetworkImageCache &images = context->imageCache();
    // SetUp() has removed the temporary folder, so this press must succeed with nothing on disk to
    // delete.
    DataManagementScreen *screen = open();
    tile(screen, "clear_cache_btn");
    ASSERT_TRUE(waitUntil([&] { return snack() == ru("success"); })) << snack().toStdString();
    EXPECT_NE(snackColour(), red());

    writeBytes(cacheFile("picture"), 4000);
    ASSERT_TRUE(QFile::link(outside.filePath("document.txt"), cacheFile("file-link")));
    ASSERT_TRUE(QFile::link(outside.filePath("folder"), cacheFile("folder-link")));
    openWindow();
    screen = open();
    // Following the links would add the 100 and 200 bytes of their targets and give 4300.
    EXPECT_EQ(screen->view()->cacheSizeBytes(), 4000) << "links count nothing";
    tile(screen, "clear_cache_btn");
    ASSERT_TRUE(waitUntil([&] { return snack() == ru("success"); })) << snack().toStdString();
    EXPECT_EQ(images.memoryUsed(), 0);
    // The folder itself goes too, not only the files in it.
    EXPECT_FALSE(QFileInfo::exists(context->tempFolder().path()));
    EXPECT_TRUE(shows(screen, "cacheSize", "0 B")) << text(screen, "cacheSize").toStdString();
    // A folder link is the riskier case: deleting through it would take "inner" as well, so a file
    // behind each kind of link is checked.
    EXPECT_EQ(QFileInfo(outside.filePath("document.txt")).size(), 100);
    EXPECT_EQ(QFileInfo(outside.filePath("folder/inner")).size(), 200);
}

TEST_F(DataManagementStorageTest, ACleanUpThatFailsIsReportedInRedAndTheSizesAreMeasuredAgain)
{
    // A temporary folder that is a link to someone else's folder.
    QTemporaryDir outside;
    writeBytes(outside.filePath("document.txt"), 100);
    ClientTempFolder &temp = context->tempFolder();
    // The link can take the folder's own path because SetUp() cleared it away.
    ASSERT_TRUE(QFile::link(outside.path(), temp.path()));
    LogCapture log;
    DataManagementScreen *screen = open();
    // Measuring through the link would show the 100 bytes of the outside file.
    EXPECT_EQ(text(screen, "cacheSize"), "0 B") << "nothing is measured through the link";
    tile(screen, "clear_cache_btn");
    ASSERT_TRUE(waitUntil([&] { return snack() == ru("error"); })) << snack().toStdString();
    EXPECT_EQ(snackColour(), red());
    EXPECT_TRUE(log.contains("Error clearing app cache:"));
    // The refusal must come before anything behind the link is touched.
    EXPECT_TRUE(QFileInfo::exists(outside.filePath("document.txt")));
    // Removes the link and not its target. It has to go before cacheFile() is used, or the files
    // below would land in the outside folder.
    ASSERT_TRUE(QFile::remove(temp.path()));

    // A file that cannot be deleted.
    writeBytes(cacheFile("stuck"), 300);
    writeBytes(cacheFile("other"), 50);
    {
        // The file is held only within this block and is released at its end, before the box is
        // tested.
        const UndeletableFile hold(cacheFile("stuck"));
        // Where the file cannot be made undeletable, this part is skipped rather than failed.
        if (hold.held()) {
            openWindow();
            screen = open();
            tile(screen, "clear_cache_btn");
            ASSERT_TRUE(waitUntil([&] { return snack() == ru("error"); })) << snack().toStdString();
            EXPECT_EQ(snackColour(), red());
            // There were 350 bytes, and 300 must remain: one stuck file may not keep the other 50
            // from being deleted, and the label must show what is really left.
            EXPECT_TRUE(shows(screen, "cacheSize", View::formatBytes(300)))
                << "measured again, what stayed: " << text(screen, "cacheSize").toStdString();
        }
    }

    // A box that cannot be cleared: it is not open.
    storeTwo();
    // Closing the box makes the later clear fail, while the page and its confirm dialog still open
    // as usual.
    box().close();
    openWindow();
    screen = open();
    tile(screen, "clear_db_btn");
    ASSERT_TRUE(waitUntil([&] { return dialog<ConfirmDialog>() != nullptr; }));
    click(dialog<ConfirmDialog>()->findChild<QWidget *>("delete_forever"));
    ASSERT_TRUE(waitUntil([&] { return snack() == ru("error"); })) << snack().toStdString();
    EXPECT_EQ(snackColour(), red());
    EXPECT_TRUE(log.contains("Error clearing Qelt box:"));
    // After a failure the page must leave its loading state too, or it would stay busy for good.
    EXPECT_FALSE(screen->view()->loading());
}

TEST_F(DataManagementStorageTest, AnAnswerThatArrivesAfterThePageClosedChangesNothing)
{
    // Enough entries that the measurement hands back to the event loop.
    const QString many = context->tempFolder().subfolder("files");
    for (int i = 0; i < 1500; ++i)
        writeBytes(many + u'/' + QString::number(i), 1);
    // The page is built by hand because open() would wait until the measurement had finished, and
    // this test needs it still running.
    auto *screen = new DataManagementScreen(*context);
    navigator()->pushAndRemoveAll(screen, PageTransition::none());
    // Confirms that the measurement is under way; otherwise closing the page would prove nothing.
    ASSERT_TRUE(screen->view()->loading());
    // The guarded pointer becomes null when the page is destroyed, which is how the test learns
    // that it is really gone.
    QPointer<DataManagementScreen> watched(screen);
    navigator()->pushAndRemoveAll(new QWidget, PageTransition::none());
    ASSERT_TRUE(waitUntil([&] { return watched.isNull(); }));
    // Lets an answer meant for the closed page arrive, so that a message shown by mistake would be
    // seen.
    ASSERT_TRUE(waitForPosted());
    EXPECT_EQ(snack(), QString());

    openWindow();
    screen = open();
    // A new page counts all 1500 one-byte files, so the measurement broken off before left nothing
    // that disturbs the next.
    EXPECT_EQ(screen->view()->cacheSizeBytes(), 1500);
}

TEST_F(DataManagementStorageTest, Screenshots)
{
    for (const Brightness brightness : { Brightness::light, Brightness::dark }) {
        const QLatin1StringView shade = shadeName(brightness);
        // Theme and language are both set before the window opens, so each of the four
        // combinations is drawn whole.
        applyDefaultTheme(brightness);
        for (const char *language : { "ru", "en" }) {
            context->locale().setLanguage(QLatin1String(language));
            // The previous round left messages and a cached picture behind, and the first picture
            // of each round needs both stores empty.
            ASSERT_TRUE(context->tempFolder().clear());
            box().clear();
            openWindow();
            open();
            EXPECT_TRUE(screenshot(
                QStringLiteral("data_management_empty_%1_%2.png").arg(QLatin1String(language), shade)));

            storeTwo();
            writeBytes(cacheFile("picture"), 700 * 1024);
            prefs->setInt("self_destruct_months", 6);
            prefs->setInt("auto_cleanup_days", 30);
            openWindow();
            // Tall enough for the whole page, the clean-up tiles included.
            window->resize(1000, 1500);
            DataManagementScreen *screen = open();
            EXPECT_TRUE(screenshot(
                QStringLiteral("data_management_sizes_%1_%2.png").arg(QLatin1String(language), shade)));

            tile(screen, "clear_db_btn");
            ASSERT_TRUE(waitUntil([&] { return dialog<ConfirmDialog>() != nullptr; }));
            EXPECT_TRUE(screenshot(
                QStringLiteral("data_management_clear_db_%1_%2.png").arg(QLatin1String(language), shade)));
            // Cancelling closes the dialog before the next round opens a new window, and leaves
            // the messages alone.
            click(dialog<ConfirmDialog>()->findChild<QWidget *>("cancel"));
            ASSERT_TRUE(waitUntil([&] { return dialog<ConfirmDialog>() == nullptr; }));
        }
    }
    // AppTheme::current() is shared by the whole program, so the default theme is put back for the
    // tests that follow.
    applyDefaultTheme();
    context->locale().setLanguage("ru");
}

} // namespace
