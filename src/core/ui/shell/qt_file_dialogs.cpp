#include "core/ui/shell/qt_file_dialogs.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QPointer>

namespace {

// Fires once when the dialog ends, also when it is destroyed unanswered (its
// window closed): the request then counts as cancelled.
class DialogEnd : public QObject
{
    Q_OBJECT
public:
    explicit DialogEnd(QFileDialog *dialog)
    {
        connect(dialog, &QDialog::finished, this, [this](int code) { finish(code == QDialog::Accepted); });
        connect(dialog, &QObject::destroyed, this, [this] { finish(false); });
    }

signals:
    void ended(bool accepted);

private:
    void finish(bool accepted)
    {
        if (m_done)
            return;
        m_done = true;
        // Awaiters take the signal through a queued connection.
        QMetaObject::invokeMethod(
            this, [this, accepted] { emit ended(accepted); }, Qt::QueuedConnection);
    }

    bool m_done = false;
};

QCoro::Task<QStringList> run(QFileDialog::AcceptMode mode, QFileDialog::FileMode fileMode, QString title,
    QString nameFilter, QString suggestedName)
{
    QPointer<QFileDialog> dialog = new QFileDialog(QApplication::activeWindow(), title);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(fileMode);
    if (!nameFilter.isEmpty())
        dialog->setNameFilter(nameFilter);
    if (!suggestedName.isEmpty()) {
        dialog->setDirectory(QDir::home());
        dialog->selectFile(suggestedName);
    }
    dialog->setWindowModality(Qt::WindowModal);
    auto *end = new DialogEnd(dialog);
    dialog->open();
    const bool accepted = co_await qCoro(end, &DialogEnd::ended);
    end->deleteLater();
    QStringList paths;
    if (dialog && accepted)
        paths = dialog->selectedFiles();
    // At once, not later: the next request may otherwise take this closed
    // dialog, still the active window, as its parent and go with it.
    delete dialog.data();
    co_return paths;
}

} // namespace

QCoro::Task<std::optional<QString>> QtFileDialogs::openFile(QString title, QString nameFilter)
{
    const QStringList paths
        = co_await run(QFileDialog::AcceptOpen, QFileDialog::ExistingFile, title, nameFilter, QString());
    if (paths.isEmpty())
        co_return std::nullopt;
    co_return paths.first();
}

QCoro::Task<QStringList> QtFileDialogs::openFiles(QString title, QString nameFilter)
{
    co_return co_await run(QFileDialog::AcceptOpen, QFileDialog::ExistingFiles, title, nameFilter, QString());
}

QCoro::Task<std::optional<QString>> QtFileDialogs::saveFile(QString title, QString suggestedName)
{
    const QStringList paths
        = co_await run(QFileDialog::AcceptSave, QFileDialog::AnyFile, title, QString(), suggestedName);
    if (paths.isEmpty())
        co_return std::nullopt;
    co_return paths.first();
}

#include "qt_file_dialogs.moc"
