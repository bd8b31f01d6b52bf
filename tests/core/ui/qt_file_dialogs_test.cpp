// The desktop file choosers driven offscreen: the dialog's own answer, and a
// cancel, come back to the awaiting code.
#include "core/ui/shell/qt_file_dialogs.h"
#include "support/run_task.h"

#include <QApplication>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Acts on the file dialog once it shows.
void whenShown(std::function<void(QFileDialog *)> act)
{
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
    const QString second = folder.filePath(QStringLiteral("b.png"));
    for (const QString &path : { first, second }) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QtFileDialogs dialogs;

    whenShown([&](QFileDialog *dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Выбрать"));
        EXPECT_EQ(dialog->nameFilters(), QStringList { QStringLiteral("Images (*.png)") });
        dialog->setDirectory(folder.path());
        dialog->selectFile(first);
        static_cast<QDialog *>(dialog)->accept();
    });
    EXPECT_EQ(runTask(dialogs.openFile(QStringLiteral("Выбрать"), QStringLiteral("Images (*.png)"))), first);

    whenShown([&](QFileDialog *dialog) {
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
        dialog->setDirectory(folder.path());
        dialog->selectFile(QStringLiteral("\"a.png\" \"b.png\""));
        static_cast<QDialog *>(dialog)->accept();
    });
    QStringList picked = runTask(dialogs.openFiles(QStringLiteral("Выбрать"), QString()));
    picked.sort();
    EXPECT_EQ(picked, (QStringList { first, second }));

    whenShown([&](QFileDialog *dialog) {
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_TRUE(dialog->selectedFiles().value(0).endsWith(QStringLiteral("/backup.qkey")));
        dialog->reject();
    });
    EXPECT_EQ(
        runTask(dialogs.saveFile(QStringLiteral("Сохранить"), QStringLiteral("backup.qkey"))), std::nullopt);
}

} // namespace
