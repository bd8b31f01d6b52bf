#pragma once

#include <QHash>
#include <QJsonArray>
#include <QObject>
#include <QString>

#include <functional>

class TestServer;

// The chat folders of the test server, per user, as GET "/folders" answers
// them: {"id", "name", "icon", "items": [{"target_id", "group_id"}]}, items in
// the order they were added. Tests may also put any JSON there (a folder
// without items, ids as text) to see how the client copes.
class TestFolders : public QObject
{
    Q_OBJECT
public:
    explicit TestFolders(TestServer *server);

    // The one of this server.
    static TestFolders &of(TestServer &server);

    const QJsonArray &list(qint64 userId) const;
    void set(qint64 userId, QJsonArray folders);

    // A new folder of the user, last in its list; returns its id, unique
    // across the server.
    qint64 create(qint64 userId, const QString &name, const QString &icon);
    // False when the user has no folder of that id.
    bool remove(qint64 userId, qint64 folderId);
    // Adds the item unless the folder holds it already, or removes it when
    // present; false when the user has no folder of that id.
    bool addItem(qint64 userId, qint64 folderId, qint64 targetId, qint64 groupId);
    bool removeItem(qint64 userId, qint64 folderId, qint64 targetId, qint64 groupId);

    // Which key POST "/folders" names the new id with: "id" (the default),
    // "folder_id", or none at all (an empty text) — servers differ.
    void setCreatedIdKey(const QString &key) { m_createdIdKey = key; }
    const QString &createdIdKey() const { return m_createdIdKey; }

private:
    qsizetype indexOf(qint64 userId, qint64 folderId) const;
    // Runs `change` on the folder's items; false when the user has no such folder.
    bool changeItems(qint64 userId, qint64 folderId, const std::function<void(QJsonArray &)> &change);

    QHash<qint64, QJsonArray> m_folders;
    qint64 m_lastId = 0;
    QString m_createdIdKey = QStringLiteral("id");
};
