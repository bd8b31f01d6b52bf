#pragma once

#include "security/history_backup_service.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

class AppContext;
class QWidget;

// The state and operations of a DataManagementScreen, without widgets: the
// room the client takes (the message database and its temporary folder), the
// encrypted history backup and restore, the dead man's switch and automatic
// clean-up periods, and the two manual clean-ups.
class DataManagementScreenView : public QObject
{
    Q_OBJECT
public:
    // A step of an import under way and how far it has come.
    struct Progress
    {
        QString step;
        int percent = 0;
    };

    // A choice of a drop-down: its label and the value stored for it.
    struct Choice
    {
        const char *label;
        int value;
    };
    static const std::vector<Choice> &selfDestructChoices();
    static const std::vector<Choice> &autoCleanupChoices();
    // Where `value` stands in `choices`; nothing for a value not among them.
    static std::optional<int> indexOf(const std::vector<Choice> &choices, std::optional<qint64> value);

    // A segment of the size bar: its share of the bar, and whether it stands
    // for the database, the cache, or neither (both empty).
    enum class Segment { database, cache, empty };
    struct BarPart
    {
        Segment segment;
        qint64 weight;
    };
    // Weights in KiB plus one, so that a part of a few bytes still shows.
    static std::vector<BarPart> sizeBar(qint64 dbSize, qint64 cacheSize);

    DataManagementScreenView(AppContext &context, QWidget *screen);

    bool loading() const { return m_loading; }
    qint64 dbSize() const { return m_dbSize; }
    qint64 cacheSizeBytes() const { return m_cacheSize; }
    // The stored periods: 0 when absent, nothing when what is stored is no
    // whole number (no choice is shown for it then).
    std::optional<qint64> selfDestructMonths() const { return m_selfDestructMonths; }
    std::optional<qint64> autoCleanupDays() const { return m_autoCleanupDays; }
    // While an import reads, opens or writes; nothing otherwise.
    const std::optional<Progress> &progress() const { return m_progress; }

    // Measures both sizes and reads both periods, then shows them in one
    // change (nothing when the page went meanwhile).
    QCoro::Task<void> loadStorageInfo();
    // The length of the box's data file (not its compaction or lock file); 0
    // when there is none or it cannot be read (logged).
    qint64 databaseFileSize() const;
    // The files in the client's temporary folder, a few hundred entries a
    // turn of the event loop so that the spinner keeps turning; 0 when there
    // is no folder or it cannot be measured (logged).
    QCoro::Task<qint64> cacheSize();

    void setSelfDestructMonths(int months);
    // A stored choice only: nothing deletes messages by their age.
    void setAutoCleanupDays(int days);
    // Empties the pictures held in memory, then deletes the temporary folder.
    QCoro::Task<void> clearCache();
    // Asks first; on yes empties the box "messages", which stays open.
    QCoro::Task<void> clearDatabase();
    // "0 B" below 1; else two decimals of B, KB, MB or GB (1024 each).
    static QString formatBytes(qint64 bytes);

    QCoro::Task<void> exportHistory();
    // Reads, opens and checks the file on a worker thread, so the window
    // keeps painting; the records are written here, a slice at a time.
    QCoro::Task<void> importHistory();
    // The typed password, or nothing when cancelled.
    QCoro::Task<std::optional<QString>> askBackupPassword(QString actionLabel, QString title);
    QCoro::Task<std::optional<HistoryBackupService::ImportMode>> askImportMode(qsizetype messageCount);
    QCoro::Task<std::optional<QString>> pickSaveLocation(QString title, QString suggestedName);

signals:
    void changed();
    // The progress changed, and nothing else.
    void progressChanged();
    void snack(const QString &message, bool isError);

private:
    bool shown() const;
    void setLoading(bool loading);
    void setProgress(std::optional<Progress> progress);
    void report(const QString &message, bool isError);
    // Starts work(progress) on a worker thread, showing its progress as
    // `step`; the future's outcome holds what it returned or threw. A plain
    // function, not a coroutine: what the work owns is moved into it whole.
    template <typename T, typename Work> auto startOffThread(const QString &step, Work &&work);
    // What the work returned, or what it threw, thrown here; the progress goes.
    template <typename Outcome> auto finishOffThread(const Outcome &outcome);
    // Writes the records into the box, one write each, and lets the window
    // paint between slices; false when the screen went before the end.
    QCoro::Task<bool> writeRecords(
        std::vector<HistoryBackupService::Entry> &records, HistoryBackupService::ImportMode mode);

    AppContext &m_context;
    QPointer<QWidget> m_screen;
    bool m_loading = true;
    qint64 m_dbSize = 0;
    qint64 m_cacheSize = 0;
    std::optional<qint64> m_selfDestructMonths = 0;
    std::optional<qint64> m_autoCleanupDays = 0;
    std::optional<Progress> m_progress;
};
