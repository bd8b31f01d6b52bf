#pragma once

#include <QWidget>

class ChatFoldersScreenView;
class QLabel;
class QVBoxLayout;

// "Настройка: <name>": every chat of the folders page with a tick for those
// the folder holds. Each tick is written to the server at once; "Готово"
// closes the dialog with true, so that the page reloads.
class FolderSetupDialog : public QWidget
{
    Q_OBJECT
public:
    explicit FolderSetupDialog(ChatFoldersScreenView &view, QWidget *parent = nullptr);

    QSize sizeHint() const override;

    static constexpr int kListWidth = 380;
    static constexpr int kListMaxHeight = 420;

private:
    void refreshTicks();

    ChatFoldersScreenView &m_view;
    QVBoxLayout *m_rows;
    QLabel *m_title = nullptr;
    QWidget *m_page = nullptr;
};
