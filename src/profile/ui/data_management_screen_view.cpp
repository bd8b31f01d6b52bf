#include "profile/ui/data_management_screen_view.h"

#include "core/app/app_context.h"
#include "core/async/detach.h"
#include "core/async/life_guard.h"
#include "core/store/message_store_service.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/widgets/haptics.h"
#include "db/box_core.h"
#include "db/qelt_engine.h"
#include "platform/file_dialogs.h"
#include "platform/private_files.h"
#include "profile/profile_log.h"
#include "profile/ui/backup_password_dialog.h"
#include "profile/ui/import_mode_dialog.h"
#include "security/history_backup_error.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace {

const QString kImportFailed = QStringLiteral("Ошибка импорта: неверный пароль или поврежденный архив");

QString readBackupFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(file.errorString().toStdString());
    if (file.size() > DataManagementScreenView::kMaxBackupFileSize)
        throw std::runtime_error("the file is too large for a history backup");
    return QString::fromUtf8(file.readAll());
}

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

bool DataManagementScreenView::shown() const
{
    return m_screen && Navigator::of(m_screen);
}

void DataManagementScreenView::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT changed();
}

void DataManagementScreenView::report(const QString &message, bool isError)
{
    if (shown())
        Q_EMIT snack(message, isError);
}

QCoro::Task<void> DataManagementScreenView::loadStorageInfo()
{
    setLoading(true);
    const qint64 size = databaseFileSize();
    m_dbSize = size;
    m_loading = false;
    Q_EMIT changed();
    co_return;
}

qint64 DataManagementScreenView::databaseFileSize() const
{
    try {
        if (!m_context.qelt().isBoxOpen(MessageStoreService::kBoxName))
            return 0;
        const std::filesystem::path path = m_context.qelt().box(MessageStoreService::kBoxName)->path();
        const QFileInfo file(QString::fromStdString(path.string()));
        return file.exists() ? file.size() : 0;
    } catch (const std::exception &e) {
        qCWarning(lcProfile).noquote() << "Error getting DB size: " + QString::fromUtf8(e.what());
    }
    return 0;
}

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
        const QByteArray records
            = HistoryBackupService::recordsText(*context->qelt().box(MessageStoreService::kBoxName), &count);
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
    setLoading(false);
}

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
    QString text;
    try {
        text = readBackupFile(*path);
    } catch (const std::exception &e) {
        qCWarning(lcProfile).noquote()
            << "DataManagementScreen: the backup file could not be read:" << QString::fromUtf8(e.what());
        report(kImportFailed, true);
        co_return;
    }
    if (text.trimmed().isEmpty()) {
        report(QStringLiteral("Не удалось прочитать выбранный файл."), true);
        co_return;
    }
    const std::optional<QString> password = co_await askBackupPassword(
        QStringLiteral("Расшифровать и восстановить"), QStringLiteral("Импорт истории чатов"));
    if (!guard.alive() || !password)
        co_return;

    setLoading(true);
    try {
        const QJsonArray messages = HistoryBackupService::decryptBackup(text, *password);
        const std::optional<HistoryBackupService::ImportMode> mode = co_await askImportMode(messages.size());
        if (!guard.alive())
            co_return;
        if (mode) {
            HistoryBackupService::restoreInto(
                *context->qelt().box(MessageStoreService::kBoxName), messages, *mode);
            co_await loadStorageInfo();
            report(QStringLiteral("Успешно импортировано сообщений: ") + QString::number(messages.size()),
                false);
        }
    } catch (const std::exception &e) {
        if (!guard.alive())
            co_return;
        qCWarning(lcProfile).noquote()
            << "DataManagementScreen: the history import failed:" << QString::fromUtf8(e.what());
        report(kImportFailed, true);
    }
    setLoading(false);
}
