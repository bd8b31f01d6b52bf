#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

class AppContext;
class ChatFoldersScreenView;
class IconButton;
class QStackedLayout;
class QVBoxLayout;

// The page "Управление папками": the folders as cards with their chat
// counts, a way to set up which chats each holds and to delete it, and the
// folder editor from its header.
class ChatFoldersScreen : public QWidget
{
    Q_OBJECT
public:
    explicit ChatFoldersScreen(AppContext &context, QWidget *parent = nullptr);
    ~ChatFoldersScreen() override;

    ChatFoldersScreenView &view() const { return *m_view; }
    IconButton *createAction() const { return m_createAction; }

private:
    void rebuild();
    QWidget *buildCards();
    QCoro::Task<void> showEditor();
    QCoro::Task<void> showFolderSetup();

    AppContext &m_context;
    ChatFoldersScreenView *m_view;
    IconButton *m_createAction;
    QWidget *m_body;
    QVBoxLayout *m_bodyLayout;
};
