#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <optional>

class TestServer;

// Groups of the test server, made directly by tests: each has a creator and
// members with their rights and roles; a group may be a channel. The key-exchange frames and group messages
// go to members only.
//
// Each group has the fields of its "/groups/my" entry (permissions on, slow
// mode off, join method "open"), an invite code made at creation (random,
// never the id's text), custom roles that tests add, and an audit log of
// every change made through the routes.
class TestGroups : public QObject
{
    Q_OBJECT
public:
    struct Group
    {
        qint64 id = 0;
        QString name;
        qint64 creatorId = 0;
        // user -> the member's rights (the six flat keys) and custom role
        // fields ("custom_role_id", "custom_role_name", "custom_role_color")
        QMap<qint64, QJsonObject> members;
        // Members other than the creator: "member" unless set.
        QMap<qint64, QString> roles;
        // Only the creator and admins post in a channel.
        bool isChannel = false;
        // Further fields of the group's record ("is_channel", "group_handle",
        // "description" …), as tests set them.
        QJsonObject fields;
        QString inviteCode;
        // Custom roles: "id", "role_name", "color_hex" and five rights.
        QJsonArray customRoles;
        qint64 nextRoleId = 1;
        // Oldest first, as recorded; the route lists it newest first.
        QJsonArray auditLog;
        QString joinPassword;
        bool deleted = false;
    };

    explicit TestGroups(TestServer *server);

    // The six rights a member entry carries.
    static const QStringList &rightKeys();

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
    // Merges into the group's fields.
    void setFields(qint64 groupId, const QJsonObject &fields);
    void setJoinPassword(qint64 groupId, const QString &password);
    // A custom role for the group; returns its id.
    qint64 addRole(qint64 groupId, const QString &name, const QString &colorHex, const QJsonObject &rights = {});
    // Members' role fields and rights, merged into what they hold.
    void setMemberFields(qint64 groupId, qint64 userId, const QJsonObject &fields);
    // The creator every right; an admin every right but can_manage_roles
    // unless given; a member the rights given as true.
    bool hasRight(qint64 groupId, qint64 userId, const QString &right) const;
    // --- custom roles and the audit log ---
    // Removes the role; its members keep no custom role. False when none had that id.
    bool deleteRole(qint64 groupId, qint64 roleId);
    // Appends anything as the newest audit entry, well formed or not.
    void addAuditEntry(qint64 groupId, const QJsonValue &entry);

    // An audit entry (actor and target by user id; 0 for none).
    void log(qint64 groupId, const QString &actionType, qint64 actorId, qint64 targetId = 0,
        const QString &targetName = {});
    // No group is left: its members are gone and its routes answer 404.
    void remove(qint64 groupId);
    // The group holding this public handle, 0 when none does.
    qint64 byHandle(const QString &handle) const;
    // The newest message id the member has read (0: none).
    qint64 readUpTo(qint64 groupId, qint64 userId) const { return m_readUpTo.value({ groupId, userId }); }
    void setReadUpTo(qint64 groupId, qint64 userId, qint64 messageId)
    {
        m_readUpTo.insert({ groupId, userId }, messageId);
    }
    bool isMember(qint64 groupId, qint64 userId) const;
    QList<qint64> memberIds(qint64 groupId) const;

    // --- creating and joining ---
    // The record a group's link shows: "id", "name", "is_channel" and its
    // fields; nullopt for a deleted or unknown group.
    std::optional<QJsonObject> publicRecord(qint64 groupId) const;
    // The group whose invite code this is, 0 when none.
    qint64 byInviteCode(const QString &code) const;
    // Files the user's request to join; false when one was filed already.
    bool fileJoinRequest(qint64 groupId, qint64 userId);
    bool hasJoinRequest(qint64 groupId, qint64 userId) const;
    // A "message" that join answers carry from now on (none when empty).
    void setJoinAnswerMessage(const QString &message) { m_joinAnswerMessage = message; }
    const QString &joinAnswerMessage() const { return m_joinAnswerMessage; }
    // --- member administration ---
    // A mute until `untilMs` (ms since the epoch); a past time lifts it.
    void mute(qint64 groupId, qint64 userId, qint64 untilMs);
    // Muted members may not post to the group meanwhile.
    bool isMuted(qint64 groupId, qint64 userId) const;
    // A pending request of the user to join; returns the request's id, taken
    // from a range no user id reaches, so that a request id and a user id are
    // never confused. A user has at most one pending request per group.
    qint64 fileRequest(qint64 groupId, qint64 userId);
    // The pending requests: "request_id", "user_id", "username", "avatar_url".
    QJsonArray joinRequests(qint64 groupId) const;
    // Removes the request and returns its user; 0 when there is none.
    qint64 takeRequest(qint64 groupId, qint64 requestId);
    static constexpr qint64 kFirstRequestId = 1'000'000'000;

private:
    QString nameOf(qint64 userId) const;
    QMap<QPair<qint64, qint64>, qint64> m_mutedUntil;
    // group -> (request id, user id), oldest first
    QMap<qint64, QList<QPair<qint64, qint64>>> m_requests;
    qint64 m_nextRequestId = kFirstRequestId;

    QString m_joinAnswerMessage;

    TestServer *m_server;
    QMap<qint64, Group> m_groups;
    QMap<QPair<qint64, qint64>, qint64> m_readUpTo;
    qint64 m_nextId = 1;
};
