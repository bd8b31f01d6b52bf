#pragma once

#include "core/async/lifetime.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class AppContext;

// What the folder editor is opened with: the opener's chats to pick from
// (only read) and what to run once a folder was made.
struct FolderEditorDialog
{
    QJsonArray users;
    QJsonArray groups;
    std::function<void()> onCreated;
};

// The state of the folder editor: the name, the icon, the quick search and
// the picked chats, and the creation of the folder with its chats.
//
// The creation outlives the dialog: once begun, every request is sent even
// when the dialog closes, since the server already holds a half-made folder;
// only showing the outcome needs the dialog still open.
class FolderEditorDialogView : public QObject
{
    Q_OBJECT
public:
    FolderEditorDialogView(AppContext &context, FolderEditorDialog config, QObject *parent = nullptr);
    ~FolderEditorDialogView() override;

    const FolderEditorDialog &config() const { return m_config; }

    // The longest name, in characters as the user sees them.
    static constexpr int kNameLimit = 25;
    // The text cut after `limit` characters as the user sees them: never
    // inside an emoji, a surrogate pair or a letter with its marks.
    static QString cutToCharacters(const QString &text, int limit);
    // The id of a picked entry: its "id" as a number or as decimal text; 0
    // when it is neither.
    static qint64 entryId(const QJsonObject &entry);

    const QString &name() const { return m_name; }
    // Takes the text as typed or pasted, cut to kNameLimit.
    void setName(const QString &name);
    const QString &search() const { return m_search; }
    void setSearch(const QString &search);
    const QString &selectedIcon() const { return m_selectedIcon; }
    void selectIcon(const QString &key);

    // Picks the chat, or drops it when picked already.
    void toggleUser(qint64 id);
    void toggleGroup(qint64 id);
    const QList<qint64> &selectedUserIds() const { return m_selectedUserIds; }
    const QList<qint64> &selectedGroupIds() const { return m_selectedGroupIds; }
    int pickedCount() const { return int(m_selectedUserIds.size() + m_selectedGroupIds.size()); }

    // The entries the search admits. An entry whose id reads as 0 is never
    // listed: the server would refuse its item after the folder was made.
    QJsonArray matchingUsers() const;
    QJsonArray matchingGroups() const;
    bool hasChats() const { return !m_config.users.isEmpty() || !m_config.groups.isEmpty(); }

    bool isCreating() const { return m_isCreating; }
    bool canCreate() const { return !m_isCreating && !m_name.trimmed().isEmpty(); }

    // Makes the folder, then adds the picked chats one after another. Ends
    // with `created` or `failed` while the dialog is open; sends the rest and
    // tells nobody once it has closed.
    QCoro::Task<void> createFolder();
    // The dialog has closed: nothing is shown any more.
    void dispose();

Q_SIGNALS:
    void changed();
    // The folder (named `name`, trimmed) and its chats are on the server.
    void created(const QString &name);
    void failed(const QString &error);

private:
    AppContext &m_context;
    FolderEditorDialog m_config;
    QString m_name;
    QString m_search;
    QString m_selectedIcon = QStringLiteral("folder");
    QList<qint64> m_selectedUserIds;
    QList<qint64> m_selectedGroupIds;
    bool m_isCreating = false;
    Lifetime m_lifetime;
};
