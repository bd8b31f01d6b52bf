#pragma once

#include "security/history_backup_service.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class AppContext;
class QWidget;

// The state and operations of a DataManagementScreen, without widgets: how
// large the message database is, and the encrypted history backup and restore.
class DataManagementScreenView : public QObject
{
    Q_OBJECT
public:
    // Files larger than this are no backup this client wrote.
    static constexpr qint64 kMaxBackupFileSize = qint64(1) << 30;

    DataManagementScreenView(AppContext &context, QWidget *screen);

    bool loading() const { return m_loading; }
    qint64 dbSize() const { return m_dbSize; }

    QCoro::Task<void> loadStorageInfo();
    // The length of the box's data file (not its compaction or lock file); 0
    // when there is none or it cannot be read (logged).
    qint64 databaseFileSize() const;
    // "0 B" below 1; else two decimals of B, KB, MB or GB (1024 each).
    static QString formatBytes(qint64 bytes);

    QCoro::Task<void> exportHistory();
    QCoro::Task<void> importHistory();
    // The typed password, or nothing when cancelled.
    QCoro::Task<std::optional<QString>> askBackupPassword(QString actionLabel, QString title);
    QCoro::Task<std::optional<HistoryBackupService::ImportMode>> askImportMode(qsizetype messageCount);
    QCoro::Task<std::optional<QString>> pickSaveLocation(QString title, QString suggestedName);

signals:
    void changed();
    void snack(const QString &message, bool isError);

private:
    bool shown() const;
    void setLoading(bool loading);
    void report(const QString &message, bool isError);

    AppContext &m_context;
    QPointer<QWidget> m_screen;
    bool m_loading = true;
    qint64 m_dbSize = 0;
};
