#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class TestServer;

// Groups of the test server, made directly by tests: each has a creator and
// members with their rights and roles; a group may be a channel. The key-exchange frames and group messages
// go to members only.
class TestGroups : public QObject
{
    Q_OBJECT
public:
    struct Group
    {
        qint64 id = 0;
        QString name;
        qint64 creatorId = 0;
        QMap<qint64, QJsonObject> members; // user -> rights
        // Members other than the creator: "member" unless set.
        QMap<qint64, QString> roles;
        // Only the creator and admins post in a channel.
        bool isChannel = false;
        // Further fields of the group's record ("is_channel", "group_handle",
        // "description" …), as tests set them.
        QJsonObject fields;
    };

    explicit TestGroups(TestServer *server);

    // The one of this server.
    static TestGroups &of(TestServer &server);

    // A new group whose creator is its first member; returns its id.
    qint64 create(qint64 creatorId, const QString &name, const QList<qint64> &members = {});
    void addMember(qint64 groupId, qint64 userId, const QJsonObject &rights = {});
    void removeMember(qint64 groupId, qint64 userId);
    void setChannel(qint64 groupId, bool isChannel);
    // "admin" or "member"; the creator is always "creator".
    void setRole(qint64 groupId, qint64 userId, const QString &role);
    QString role(qint64 groupId, qint64 userId) const;
    // A member who may post: anyone in a group, the creator and admins in a channel.
    bool mayPost(qint64 groupId, qint64 userId) const;

    const Group *find(qint64 groupId) const;
    void setFields(qint64 groupId, const QJsonObject &fields);
    // The newest message id the member has read (0: none).
    qint64 readUpTo(qint64 groupId, qint64 userId) const { return m_readUpTo.value({ groupId, userId }); }
    void setReadUpTo(qint64 groupId, qint64 userId, qint64 messageId)
    {
        m_readUpTo.insert({ groupId, userId }, messageId);
    }
    bool isMember(qint64 groupId, qint64 userId) const;
    QList<qint64> memberIds(qint64 groupId) const;

private:
    QMap<qint64, Group> m_groups;
    QMap<QPair<qint64, qint64>, qint64> m_readUpTo;
    qint64 m_nextId = 1;
};
