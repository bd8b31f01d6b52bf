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

// The state and operations of a DataManagementScreen, without widgets: how
// large the message database is, and the encrypted history backup and restore.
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

    DataManagementScreenView(AppContext &context, QWidget *screen);

    bool loading() const { return m_loading; }
    qint64 dbSize() const { return m_dbSize; }
    // While an import reads, opens or writes; nothing otherwise.
    const std::optional<Progress> &progress() const { return m_progress; }

    QCoro::Task<void> loadStorageInfo();
    // The length of the box's data file (not its compaction or lock file); 0
    // when there is none or it cannot be read (logged).
    qint64 databaseFileSize() const;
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
    std::optional<Progress> m_progress;
};
