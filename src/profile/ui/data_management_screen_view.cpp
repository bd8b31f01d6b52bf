/*
 * Holds the state behind the data management page and carries out its operations: measuring
 * storage, storing the two periods, clearing the cache or the messages, exporting and importing
 * the history. The operations that wait are coroutines on the GUI thread; reading and decrypting a
 * backup go to the thread pool through startOffThread() and come back through finishOffThread().
 * The page hears of results by signals: changed() for state, progressChanged() for a running step,
 * snack() for messages. A coroutine can outlive the page, which is what the LifeGuard checks after
 * a suspension are for.
 */
#include "profile/ui/data_management_screen_view.h"

#include "core/app/app_context.h"
#include "core/app/dead_man_switch_service.h"
#include "core/app/locale_provider.h"
#include "core/async/clock.h"
#include "core/async/detach.h"
#include "core/async/life_guard.h"
#include "core/async/next_turn.h"
#include "core/cache/client_temp_folder.h"
#include "core/cache/network_image_cache.h"
#include "core/store/message_store_service.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/widgets/confirm_dialog.h"
#include "core/ui/widgets/haptics.h"
#include "db/box_core.h"
#include "platform/file_dialogs.h"
#include "platform/preferences.h"
#include "platform/private_files.h"
#include "profile/profile_log.h"
#include "profile/ui/backup_password_dialog.h"
#include "profile/ui/import_mode_dialog.h"
#include "security/history_backup_error.h"
#include "security/history_backup_reader.h"

#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <exception>
#include <memory>

namespace {

const QString kImportFailed = QStringLiteral("Ошибка импорта: неверный пароль или поврежденный архив");

// Writes run in slices this long, so that the window paints between them.
constexpr qint64 kWriteSliceMs = 8;
// Entries of the temporary folder looked at between two turns of the loop.
constexpr int kEntriesPerTurn = 300;

// A stored choice is found by these keys: under a changed key storedPeriod() finds nothing and
// returns 0, the value of the "off" entries.
const QString kSelfDestructKey = QStringLiteral("self_destruct_months");
const QString kAutoCleanupKey = QStringLiteral("auto_cleanup_days");

// 0 when absent; nothing when what is stored is not a whole number, so that
// a damaged value is shown as no choice rather than as "off".
std::optional<qint64> storedPeriod(const Preferences &preferences, const QString &key)
{
    const std::optional<Preferences::Value> value = preferences.value(key);
    if (!value)
        return 0;
    // Only a value held as qint64 counts. Anything else ends in nullopt, for which indexOf() finds
    // no entry, so the drop-down stays unselected.
    if (const qint64 *number = std::get_if<qint64>(&*value))
        return *number;
    return std::nullopt;
}

// What a worker thread hands back: a result, or what it threw.
template <typename T> struct WorkerOutcome
{
    std::optional<T> value;
    // Keeps the exception with its own type, so that importHistory() can still tell
    // HistoryBackupTooLarge from the rest on the GUI thread.
    std::exception_ptr error;
};

void writeBackupFile(const QString &path, const QString &text)
{
    // Whole or not at all: a cut-off backup would only show up at restore
    // time. The user's alone: the password is all that guards the history.
    QString error;
    if (!PrivateFiles::writeWhole(path, text.toUtf8(), &error))
        throw std::runtime_error(error.toStdString());
}

} // namespace

DataManagementScreenView::DataManagementScreenView(AppContext &context, QWidget *screen)
    : QObject(screen)
    , m_context(context)
    , m_screen(screen)
{ }

// True while the page exists and a Navigator is found for it. report() asks this, so an operation
// that ends after the page has left its navigator stays silent.
bool DataManagementScreenView::shown() const
{
    return m_screen && Navigator::of(m_screen);
}

// Emits only on a real change, because each changed() rebuilds the page's body. clearCache() sets
// true and the loadStorageInfo() it awaits sets true again: one rebuild, not two.
void DataManagementScreenView::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT changed();
}

void DataManagementScreenView::setProgress(std::optional<Progress> progress)
{
    m_progress = std::move(progress);
    Q_EMIT progressChanged();
}

void DataManagementScreenView::report(const QString &message, bool isError)
{
    if (shown())
        Q_EMIT snack(message, isError);
}

// Starts `work` on the global thread pool and returns its future at once. The caller names T,
// awaits the future and passes the outcome to finishOffThread(), which ends the step and rethrows
// what the work threw. `work` gets a callback for percentages, which reach this thread through a
// QFutureWatcher.
template <typename T, typename Work>
auto DataManagementScreenView::startOffThread(const QString &step, Work &&work)
{
    using Outcome = std::shared_ptr<WorkerOutcome<T>>;
    // The work touches nothing of this thread's.
    QFuture<Outcome> future = QtConcurrent::run(
        QThreadPool::globalInstance(),
        [](QPromise<Outcome> &promise, std::decay_t<Work> work) {
            // Behind a shared_ptr, so taking the result out of the future copies a pointer and not
            // a whole backup file.
            auto outcome = std::make_shared<WorkerOutcome<T>>();
            promise.setProgressRange(0, 100);
            try {
                outcome->value.emplace(work([&promise](int percent) { promise.setProgressValue(percent); }));
            } catch (...) {
                // Catches everything, so a failed work does not make the await itself throw; the
                // error waits in the outcome until finishOffThread() rethrows it.
                outcome->error = std::current_exception();
            }
            promise.addResult(std::move(outcome));
        },
        std::forward<Work>(work));
    // Comes before the watcher is attached, so the starting 0 cannot overwrite a percentage
    // already reported.
    setProgress(Progress { step, 0 });
    auto *watcher = new QFutureWatcher<Outcome>(this);
    // A report that arrives after finishOffThread() has nothing to update.
    connect(watcher, &QFutureWatcherBase::progressValueChanged, this, [this, step](int percent) {
        // Comparing the step matters when one follows another: a late report of the file reading
        // must not show under the decryption's name.
        if (m_progress && m_progress->step == step)
            setProgress(Progress { step, percent });
    });
    connect(watcher, &QFutureWatcherBase::finished, watcher, &QObject::deleteLater);
    // Set after the connections, since a signal sent earlier, even finished for very quick work,
    // would be missed.
    watcher->setFuture(future);
    return future;
}

// Ends the step on success and failure alike, then returns or rethrows. The value is moved out,
// which the const reference allows because it covers only the shared pointer; an outcome can
// therefore be used once.
template <typename Outcome> auto DataManagementScreenView::finishOffThread(const Outcome &outcome)
{
    setProgress(std::nullopt);
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    return std::move(*outcome->value);
}

// Puts the records into the box on the GUI thread. Returns false when the view has gone, after
// which the caller must not touch a member. The records are moved from one by one, so they have to
// live in the caller's frame until this task is done and are spent afterwards.
QCoro::Task<bool> DataManagementScreenView::writeRecords(
    std::vector<HistoryBackupService::Entry> &records, HistoryBackupService::ImportMode mode)
{
    const LifeGuard guard(this);
    Clock &clock = m_context.clock();
    const QString step = QStringLiteral("Восстановление сообщений");
    // The closing dialog had this turn of the event loop: the writes begin
    // in the next.
    setProgress(Progress { step, 0 });
    co_await clock.sleep(std::chrono::milliseconds(0));
    if (!guard.alive())
        co_return false;
    const std::shared_ptr<EagerBox> box = m_context.messageStore().box();
    // Clearing waits until the view is known to be alive and happens once, before the first write.
    // Merge skips it and puts the records into the box as it stands.
    if (mode == HistoryBackupService::ImportMode::clear)
        box->clear();
    qint64 sliceStart = clock.nowMs();
    for (std::size_t i = 0; i < records.size(); ++i) {
        // The clock is checked before each record, so a slice overruns by one write at most. With
        // 1000 records, i = 250 shows 25 percent; i stays below the size, so 100 is never shown.
        if (clock.nowMs() - sliceStart >= kWriteSliceMs) {
            setProgress(Progress { step, int(i * 100 / records.size()) });
            co_await clock.sleep(std::chrono::milliseconds(0));
            if (!guard.alive())
                co_return false;
            sliceStart = clock.nowMs();
        }
        HistoryBackupService::put(*box, std::move(records[i]));
    }
    setProgress(std::nullopt);
    co_return true;
}

// Values are months, as stored in the preferences; 0 switches the timer off. If an entry is
// removed here, a stored value of that length no longer matches in indexOf().
const std::vector<DataManagementScreenView::Choice> &DataManagementScreenView::selfDestructChoices()
{
    static const std::vector<Choice> choices = {
        { "Отключено", 0 },
        { "1 месяц", 1 },
        { "3 месяца", 3 },
        { "6 месяцев", 6 },
        { "1 год", 12 },
    };
    return choices;
}

const std::vector<DataManagementScreenView::Choice> &DataManagementScreenView::autoCleanupChoices()
{
    static const std::vector<Choice> choices = {
        { "Никогда", 0 },
        { "3 дня", 3 },
        { "1 неделя", 7 },
        { "1 месяц", 30 },
        { "3 месяца", 90 },
    };
    return choices;
}

// Position of the entry with this value: 6 among the self-destruct choices gives 3. A period that
// could not be read, or one that no entry has, such as 2, gives nothing.
std::optional<int> DataManagementScreenView::indexOf(
    const std::vector<Choice> &choices, std::optional<qint64> value)
{
    if (!value)
        return std::nullopt;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (choices[i].value == *value)
            return int(i);
    }
    return std::nullopt;
}

// Weighs each part by its size in units of 1024 bytes, plus 1. A database of 1536 bytes gives 1.5,
// rounded to 2, so weight 3; a cache of 100 bytes rounds to 0 and weighs 1. Without the added 1
// that cache would get no width.
std::vector<DataManagementScreenView::BarPart> DataManagementScreenView::sizeBar(qint64 dbSize, qint64 cacheSize)
{
    // Rounded half away from zero, in 64 bits: a cache of terabytes still
    // weighs what it takes.
    const auto weight = [](qint64 bytes) { return qint64(std::llround(double(bytes) / 1024.0)) + 1; };
    std::vector<BarPart> parts;
    if (dbSize > 0)
        parts.push_back({ Segment::database, weight(dbSize) });
    if (cacheSize > 0)
        parts.push_back({ Segment::cache, weight(cacheSize) });
    // With nothing stored, one placeholder part fills the bar; it also keeps the total that
    // SizeBar divides by above zero.
    if (parts.empty())
        parts.push_back({ Segment::empty, 1 });
    return parts;
}

// Besides the first load, the clearing operations and the import await this after changing the
// store, and it takes down the loading state they put up.
QCoro::Task<void> DataManagementScreenView::loadStorageInfo()
{
    const LifeGuard guard(this);
    setLoading(true);
    const qint64 db = databaseFileSize();
    const qint64 cache = co_await cacheSize();
    // The view goes with its page: a closed page hears nothing more.
    if (!guard.alive())
        co_return;
    const Preferences &preferences = m_context.preferences();
    m_dbSize = db;
    m_cacheSize = cache;
    m_autoCleanupDays = storedPeriod(preferences, kAutoCleanupKey);
    m_selfDestructMonths = storedPeriod(preferences, kSelfDestructKey);
    // Set directly and not through setLoading(), because changed() has to go out even if the flag
    // was already down. The members above are set first, as the rebuild reads them at once.
    m_loading = false;
    Q_EMIT changed();
}

qint64 DataManagementScreenView::databaseFileSize() const
{
    return m_context.messageStore().fileSize();
}

// Adds up the temporary folder in batches, with a turn of the event loop between them. A failed
// walk is logged and counts as 0, so the page still loads. The 0 for a vanished view is never
// shown, as loadStorageInfo() checks its own guard.
QCoro::Task<qint64> DataManagementScreenView::cacheSize()
{
    const LifeGuard guard(this);
    try {
        ClientTempFolder::SizeWalk walk(m_context.tempFolder());
        while (walk.step(kEntriesPerTurn)) {
            co_await nextTurn(*this);
            if (!guard.alive())
                co_return 0;
        }
        co_return walk.total();
    } catch (const std::exception &e) {
        qCWarning(lcProfile).noquote() << "DataManagementScreen: Error getting cache size:" << e.what();
    }
    co_return 0;
}

// Stores the period, restarts the inactivity count, then updates the member that the rebuild
// reads. Anything below 1 is reported as switched off.
void DataManagementScreenView::setSelfDestructMonths(int months)
{
    detach(hapticTap(), QStringLiteral("DataManagementScreen: haptic"));
    m_context.preferences().setInt(kSelfDestructKey, months);
    // The period runs from the moment it is chosen.
    deadManSwitch(m_context).recordActivity();
    m_selfDestructMonths = months;
    Q_EMIT changed();
    report(months < 1 ? QStringLiteral("Таймер самоуничтожения отключен")
                      : QStringLiteral("Таймер самоуничтожения установлен на %1 мес.").arg(months),
        false);
}

void DataManagementScreenView::setAutoCleanupDays(int days)
{
    detach(hapticTap(), QStringLiteral("DataManagementScreen: haptic"));
    m_context.preferences().setInt(kAutoCleanupKey, days);
    m_autoCleanupDays = days;
    Q_EMIT changed();
    report(m_context.locale().translate(QStringLiteral("success")), false);
}

// Empties the image cache in memory, then the temporary folder. A failure may come as false or as
// an exception; both are logged and end in the error message. The sizes are measured again even
// then, which also ends the loading state.
QCoro::Task<void> DataManagementScreenView::clearCache()
{
    const LifeGuard guard(this);
    detach(hapticConfirm(), QStringLiteral("DataManagementScreen: haptic"));
    setLoading(true);
    bool cleared = false;
    try {
        // The cached files have no index beside them: the folder is the store.
        m_context.imageCache().clearMemory();
        cleared = m_context.tempFolder().clear();
        if (!cleared)
            qCWarning(lcProfile).noquote()
                << "DataManagementScreen: Error clearing app cache: the temporary folder was not deleted";
    } catch (const std::exception &e) {
        qCWarning(lcProfile).noquote() << "DataManagementScreen: Error clearing app cache:" << e.what();
    }
    co_await loadStorageInfo();
    if (!guard.alive())
        co_return;
    const LocaleProvider &locale = m_context.locale();
    report(locale.translate(cleared ? QStringLiteral("success") : QStringLiteral("error")), !cleared);
}

// Does nothing unless the user confirms. Only the message box is emptied; this method leaves
// preferences and cached files alone.
QCoro::Task<void> DataManagementScreenView::clearDatabase()
{
    const LifeGuard guard(this);
    detach(hapticAlert(), QStringLiteral("DataManagementScreen: haptic"));
    const LocaleProvider &locale = m_context.locale();
    Confirmation confirmation;
    confirmation.title = locale.translate(QStringLiteral("delete_account_prompt"));
    confirmation.text = locale.translate(QStringLiteral("clear_db_warning"));
    confirmation.confirmText = locale.translate(QStringLiteral("delete_forever"));
    confirmation.cancelText = locale.translate(QStringLiteral("cancel"));
    confirmation.dialogName = QStringLiteral("clearDbDialog");
    confirmation.confirmName = QStringLiteral("delete_forever");
    confirmation.cancelName = QStringLiteral("cancel");
    const bool confirmed = co_await askConfirmation(m_screen, confirmation);
    if (!guard.alive() || !confirmed)
        co_return;
    setLoading(true);
    bool cleared = false;
    try {
        m_context.messageStore().box()->clear();
        cleared = true;
    } catch (const std::exception &e) {
        qCWarning(lcProfile).noquote() << "DataManagementScreen: Error clearing Qelt box:" << e.what();
    }
    co_await loadStorageInfo();
    if (!guard.alive())
        co_return;
    // Red either way: the history on this computer is gone, or it could
    // not be.
    report(m_context.locale().translate(cleared ? QStringLiteral("success") : QStringLiteral("error")), true);
}

// Picks the unit by powers of 1024: the logarithm of 1536 to that base is about 1.06, so unit 1
// and "1.50 KB". The index stops at 3, so 5 TB come out as "5120.00 GB". Values below 1 are
// answered first, as they have no usable logarithm.
QString DataManagementScreenView::formatBytes(qint64 bytes)
{
    if (bytes < 1)
        return QStringLiteral("0 B");
    static const char *const kUnits[] = { "B", "KB", "MB", "GB" };
    const int i = std::min(3, int(std::floor(std::log(double(bytes)) / std::log(1024.0))));
    return QStringLiteral("%1 %2")
        .arg(double(bytes) / std::pow(1024.0, i), 0, 'f', 2)
        .arg(QLatin1String(kUnits[i]));
}

// Gives nothing when there is no Navigator, no answer or an empty password; callers treat all
// three as a cancel. The strings are taken by value, so they live in the coroutine's frame while
// the dialog is open.
QCoro::Task<std::optional<QString>> DataManagementScreenView::askBackupPassword(
    QString actionLabel, QString title)
{
    Navigator *navigator = m_screen ? Navigator::of(m_screen) : nullptr;
    if (!navigator)
        co_return std::nullopt;
    const QVariant password
        = co_await navigator->showDialog(new BackupPasswordDialog(actionLabel, title), false);
    if (!password.isValid() || password.toString().isEmpty())
        co_return std::nullopt;
    co_return password.toString();
}

// Only the two known answers lead to a mode. Any other end of the dialog gives nothing, and
// importHistory() then writes no record.
QCoro::Task<std::optional<HistoryBackupService::ImportMode>> DataManagementScreenView::askImportMode(
    qsizetype messageCount)
{
    Navigator *navigator = m_screen ? Navigator::of(m_screen) : nullptr;
    if (!navigator)
        co_return std::nullopt;
    const QVariant mode = co_await navigator->showDialog(new ImportModeDialog(messageCount), true);
    if (mode.toString() == QLatin1String(ImportModeDialog::kClear))
        co_return HistoryBackupService::ImportMode::clear;
    if (mode.toString() == QLatin1String(ImportModeDialog::kMerge))
        co_return HistoryBackupService::ImportMode::merge;
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> DataManagementScreenView::pickSaveLocation(
    QString title, QString suggestedName)
{
    const std::optional<QString> path = co_await m_context.fileDialogs().saveFile(title, suggestedName);
    if (!path || path->isEmpty())
        co_return std::nullopt;
    co_return path;
}

// Asks for the password, builds the whole encrypted text in memory, then asks where to save. No
// backup file is written before a path is chosen, so a cancelled dialog leaves none behind.
QCoro::Task<void> DataManagementScreenView::exportHistory()
{
    const LifeGuard guard(this);
    co_await hapticConfirm();
    if (!guard.alive())
        co_return;
    const std::optional<QString> password = co_await askBackupPassword(
        QStringLiteral("Зашифровать и экспортировать"), QStringLiteral("Экспорт истории чатов"));
    if (!guard.alive() || !password)
        co_return;

    setLoading(true);
    AppContext *context = &m_context;
    try {
        qsizetype count = 0;
        const QByteArray records = HistoryBackupService::recordsText(*context->messageStore().box(), &count);
        if (count == 0) {
            report(QStringLiteral("Ваша локальная база данных сообщений пуста."), true);
            setLoading(false);
            co_return;
        }
        const QString text = HistoryBackupService::exportText(records, *password);
        const std::optional<QString> path
            = co_await pickSaveLocation(QStringLiteral("Сохранить резервную копию истории:"),
                QString::fromLatin1(HistoryBackupService::kFileName));
        if (!guard.alive())
            co_return;
        if (path) {
            writeBackupFile(*path, text);
            report(QStringLiteral("Резервная копия истории успешно создана!"), false);
        }
    } catch (const std::exception &e) {
        if (!guard.alive())
            co_return;
        qCWarning(lcProfile).noquote()
            << "DataManagementScreen: the history backup failed:" << QString::fromUtf8(e.what());
        report(QStringLiteral("Ошибка при создании резервной копии: ") + QString::fromUtf8(e.what()), true);
    }
    // Reached after success, after a cancelled file dialog and after a failure alike, so the page
    // does not stay on the ring.
    setLoading(false);
}

// Reads the file and decrypts it, both off the GUI thread, asks for the mode, then writes in
// slices. The box is untouched until the records are open and a mode is chosen, so a wrong
// password or a cancel changes no stored message.
QCoro::Task<void> DataManagementScreenView::importHistory()
{
    const LifeGuard guard(this);
    co_await hapticConfirm();
    if (!guard.alive())
        co_return;
    AppContext *context = &m_context;
    const std::optional<QString> path = co_await context->fileDialogs().openFile(QString(), QString());
    if (!guard.alive() || !path || path->isEmpty())
        co_return;

    // Nothing: the file holds only white space.
    std::optional<QByteArray> file;
    // The loading layout comes first because it creates the label that the progress of
    // startOffThread() is written to.
    setLoading(true);
    const auto reading = startOffThread<std::optional<QByteArray>>(QStringLiteral("Чтение файла"),
        [path = *path](const HistoryBackupReader::Progress &progress) -> std::optional<QByteArray> {
            QByteArray bytes = HistoryBackupReader::readFile(path, progress);
            if (HistoryBackupReader::isBlank(bytes))
                return std::nullopt;
            return bytes;
        });
    const auto read = co_await reading;
    if (!guard.alive())
        co_return;
    try {
        // The await above does not throw for a failed read; the worker's error comes out here,
        // inside the try.
        file = finishOffThread(read);
    } catch (const HistoryBackupTooLarge &e) {
        qCWarning(lcProfile).noquote()
            << "DataManagementScreen: the backup file is too large to read:" << QString::fromUtf8(e.what());
        report(QStringLiteral("Файл слишком велик для резервной копии истории: больше %1.")
                   .arg(formatBytes(HistoryBackupReader::kMaxFileSize)),
            true);
        setLoading(false);
        co_return;
    } catch (const std::exception &e) {
        qCWarning(lcProfile).noquote()
            << "DataManagementScreen: the backup file could not be read:" << QString::fromUtf8(e.what());
        report(kImportFailed, true);
        setLoading(false);
        co_return;
    }
    setLoading(false);
    if (!file) {
        report(QStringLiteral("Не удалось прочитать выбранный файл."), true);
        co_return;
    }
    const std::optional<QString> password = co_await askBackupPassword(
        QStringLiteral("Расшифровать и восстановить"), QStringLiteral("Импорт истории чатов"));
    if (!guard.alive() || !password)
        co_return;

    setLoading(true);
    // Qt hands the work copies of what it captured: the buffer goes in a
    // holder they share, and the worker takes it out alone, so nothing else
    // shares it when it is decoded where it lies.
    const auto held = std::make_shared<QByteArray>(std::move(*file));
    file.reset();
    const auto opening = startOffThread<HistoryBackupReader::Records>(QStringLiteral("Расшифровка"),
        [held, password = *password](const HistoryBackupReader::Progress &progress) {
            HistoryBackupService::Sealed sealed
                = HistoryBackupReader::parse(std::exchange(*held, QByteArray()));
            QByteArray key;
            try {
                key = HistoryBackupService::deriveKey(password, sealed.salt);
            } catch (const std::exception &e) {
                HistoryBackupService::refuse(QString::fromUtf8(e.what()));
            }
            return HistoryBackupReader::openRecords(std::move(sealed), key, progress);
        });
    const auto opened = co_await opening;
    if (!guard.alive())
        co_return;
    try {
        HistoryBackupReader::Records records = finishOffThread(opened);
        const std::optional<HistoryBackupService::ImportMode> mode = co_await askImportMode(records.count);
        if (!guard.alive())
            co_return;
        if (mode) {
            // Checked before writeRecords(), because in clear mode that would empty the box before
            // the import is refused.
            if (records.unkeyable)
                throw HistoryBackupError(HistoryBackupService::errorText());
            // False means the view is gone, so not even setLoading() may run.
            if (!co_await writeRecords(records.entries, *mode))
                co_return;
            co_await loadStorageInfo();
            report(
                QStringLiteral("Успешно импортировано сообщений: ") + QString::number(records.count), false);
        }
    } catch (const std::exception &e) {
        if (!guard.alive())
            co_return;
        qCWarning(lcProfile).noquote()
            << "DataManagementScreen: the history import failed:" << QString::fromUtf8(e.what());
        // writeRecords() can throw in the middle of its step, which would otherwise stay on the
        // label.
        setProgress(std::nullopt);
        report(kImportFailed, true);
    }
    setLoading(false);
}
