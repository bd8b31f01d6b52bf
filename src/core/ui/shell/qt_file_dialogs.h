#pragma once

#include "platform/file_dialogs.h"

// The desktop's own file choosers (QFileDialog), window-modal over the active
// window. They run without a nested event loop: each request awaits the
// dialog's end, so timers and the network go on meanwhile.
class QtFileDialogs final : public FileDialogs
{
public:
    QCoro::Task<std::optional<QString>> openFile(QString title, QString nameFilter) override;
    QCoro::Task<QStringList> openFiles(QString title, QString nameFilter) override;
    QCoro::Task<std::optional<QString>> saveFile(QString title, QString suggestedName) override;
};
