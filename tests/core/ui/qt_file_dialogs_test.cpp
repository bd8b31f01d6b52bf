// The desktop file choosers driven offscreen: the dialog's own answer, and a
// cancel, come back to the awaiting code.
#include "core/ui/shell/qt_file_dialogs.h"
#include "support/run_task.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// The dialog's model lists the folder in the background: select once it can.
void pick(QFileDialog *dialog, const QString &path)
{
    dialog->setDirectory(QFileInfo(path).absolutePath());
    EXPECT_TRUE(QTest::qWaitFor([&] {
        dialog->selectFile(path);
        return dialog->selectedFiles() == QStringList { path };
    }));
    // QFileDialog declares done as protected while QDialog has it public and virtual. Called
    // through the base, the file dialog's own override still runs.
    static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
}

// Acts on the file dialog once it shows.
void whenShown(std::function<void(QFileDialog *)> act)
{
    // Polls from inside the event loop, so it has to be set up before the dialog opens: runTask
    // does not return until the dialog is answered. It serves one dialog and then deletes itself,
    // so each dialog needs its own call.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QFileDialog *>(widget);
            if (dialog && dialog->isVisible()) {
                timer->deleteLater();
                act(dialog);
                return;
            }
        }
    });
    timer->start();
}

TEST(QtFileDialogs, AnswersWhatTheUserPickedAndNothingOnCancel)
{
    QTemporaryDir folder;
    const QString first = folder.filePath(QStringLiteral("a.png"));
    QFile file(first);
    // The file has to exist, because pick waits until the dialog reports exactly this path as
    // selected.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QtFileDialogs dialogs;

    whenShown([&](QFileDialog *dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Выбрать"));
        EXPECT_EQ(dialog->nameFilters(), QStringList { QStringLiteral("Images (*.png)") });
        pick(dialog, first);
    });
    EXPECT_EQ(runTask(dialogs.openFile(QStringLiteral("Выбрать"), QStringLiteral("Images (*.png)"))), first);

    whenShown([&](QFileDialog *dialog) {
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
        static_cast<QDialog *>(dialog)->reject();
    });
    EXPECT_TRUE(runTask(dialogs.openFiles(QStringLiteral("Выбрать"), QString())).isEmpty());

    whenShown([&](QFileDialog *dialog) {
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        // value(0) yields an empty string when nothing is selected, so a missing suggestion fails
        // the check instead of crashing. Only the end is compared, as the folder is the dialog's
        // choice.
        EXPECT_TRUE(dialog->selectedFiles().value(0).endsWith(QStringLiteral("/backup.qkey")));
        dialog->reject();
    });
    // A cancelled save gives nullopt, while a cancelled openFiles gives an empty list.
    EXPECT_EQ(
        runTask(dialogs.saveFile(QStringLiteral("Сохранить"), QStringLiteral("backup.qkey"))), std::nullopt);
}

} // namespace
