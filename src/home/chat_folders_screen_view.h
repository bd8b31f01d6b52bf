#pragma once

#include "core/async/lifetime.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AppContext;

// The chats of one folder as its setup dialog ticks them.
struct FolderSetup
{
    qint64 folderId = 0;
    QString name;
    QList<qint64> userIds;
    QList<qint64> groupIds;

    // The ticks of the folder's items. An item whose "target_id" or
    // "group_id" is missing or no number is left out: it names no chat
    // that the dialog could show.
    static FolderSetup of(const QJsonObject &folder);
};

// The state of the folders page: the folders as last loaded, the chats they
// may hold, and the folder whose chats are being ticked.
//
// Ticks write to the server at once, and each chat keeps at most one request
// in flight: a change made while its request runs is sent when that one has
// answered. Requests of one chat could otherwise overtake each other, and the
// folder end up holding a chat that the dialog shows removed.
class ChatFoldersScreenView : public QObject
{
    Q_OBJECT
public:
    enum class ChatKind { user, group };

    explicit ChatFoldersScreenView(AppContext &context, QObject *parent = nullptr);
    ~ChatFoldersScreenView() override;

    AppContext &context() const { return m_context; }
    bool isLoading() const { return m_isLoading; }
    const QJsonArray &folders() const { return m_folders; }
    const QJsonArray &users() const { return m_users; }
    const QJsonArray &groups() const { return m_groups; }

    // Asks the page how to confirm a delete: true only when the user agreed.
    using ConfirmDelete = std::function<QCoro::Task<bool>(QString folderName)>;
    void setConfirmDelete(ConfirmDelete confirm) { m_confirmDelete = std::move(confirm); }

    // Folders, users and groups afresh. Never throws.
    QCoro::Task<void> loadFolders();
    // Asks the page to show the folder editor.
    void openEditor();
    // Confirms, deletes, reloads. Never throws.
    QCoro::Task<void> deleteFolder(qint64 folderId, QString folderName);
    // Opens the setup dialog of the folder.
    void openFolderSetup(const QJsonObject &folder);
    // The folder being set up, while its dialog is open.
    const std::optional<FolderSetup> &folderSetup() const { return m_setup; }
    // Its dialog has closed; "Готово" reloads.
    void closeFolderSetup(bool done);
    // Ticks or unticks the chat, and sends the change.
    void toggleFolderItem(qint64 folderId, ChatKind kind, qint64 chatId, bool ticked);

    // Ends every answer still to come: the page has gone.
    void dispose();

Q_SIGNALS:
    // The page's state: loading, the folders, the chats.
    void changed();
    // The ticks of the folder being set up.
    void setupChanged();
    void editorRequested();
    void folderSetupRequested();
    void snackRequested(const QString &text, bool isError);

private:
    struct ItemSync;
    QCoro::Task<void> loadOnce();
    static QCoro::Task<void> syncItem(AppContext &context, std::shared_ptr<ItemSync> sync, QString key,
        qint64 folderId, QJsonObject body, LifeGuard guard, ChatFoldersScreenView *view);

    AppContext &m_context;
    bool m_isLoading = true;
    QJsonArray m_folders;
    QJsonArray m_users;
    QJsonArray m_groups;
    std::optional<FolderSetup> m_setup;
    ConfirmDelete m_confirmDelete;
    // Shared with the requests, which finish their chat's queue after the
    // page has gone.
    std::shared_ptr<ItemSync> m_sync;
    Lifetime m_lifetime;
};
