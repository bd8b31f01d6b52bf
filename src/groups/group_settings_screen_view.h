#pragma once

#include "conversation/conversation_routes.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class AppContext;

// The state and actions of a group's settings page: the member list with the
// signed-in user's role and rights, the group's permissions and invite code,
// whether this device holds the group key, and the media of the media tab.
// It holds no widgets: the page rebuilds on changed() and shows snacks for
// snackRequested(); it closes when closeRequested() says so.
//
// Loaders may overlap (a pull and a tab switch while one runs). Each applies
// its answer only when no later call of the same loader began meanwhile, so
// an old answer can never undo a newer one (a member list asked before an
// exclusion landing after the reload that follows it).
class GroupSettingsScreenView : public QObject
{
    Q_OBJECT
public:
    // The six keys of the rights map, in the order it is built.
    static const QStringList &rightKeys();

    GroupSettingsScreenView(
        AppContext &context, GroupSettingsScreenArguments arguments, qint64 myId, QObject *parent = nullptr);
    ~GroupSettingsScreenView() override;

    const GroupSettingsScreenArguments &arguments() const { return m_arguments; }
    qint64 groupId() const { return m_arguments.groupId; }
    qint64 myId() const { return m_myId; }

    // --- state ---
    const std::optional<QString> &avatarUrl() const { return m_avatarUrl; }
    // Member records as the server lists them.
    const QJsonArray &members() const { return m_members; }
    const QString &myRole() const { return m_myRole; }
    const QMap<QString, bool> &myRights() const { return m_myRights; }
    bool isLoading() const { return m_isLoading; }
    bool isChannel() const { return m_isChannel; }
    // A usable group key (32 bytes in base64) is stored on this device.
    bool e2eeEnabled() const { return m_e2eeEnabled; }
    const QString &nameText() const { return m_name; }
    const QString &descriptionText() const { return m_description; }
    const QString &handleText() const { return m_handle; }
    const QString &passwordText() const { return m_password; }
    const std::optional<QString> &inviteCode() const { return m_inviteCode; }
    bool allowMemberMedia() const { return m_allowMemberMedia; }
    bool allowMemberPin() const { return m_allowMemberPin; }
    bool allowMemberAdd() const { return m_allowMemberAdd; }
    bool allowMemberChangeInfo() const { return m_allowMemberChangeInfo; }
    int slowModeSeconds() const { return m_slowModeSeconds; }
    const QString &joinMethod() const { return m_joinMethod; }
    int selectedTab() const { return m_selectedTab; }
    const QJsonArray &mediaMessages() const { return m_mediaMessages; }
    bool isMediaLoading() const { return m_isMediaLoading; }
    // A loadAll is under way (the first, a pull's or a tab switch's).
    bool isLoadingAll() const { return m_loadsRunning > 0; }
    // Pending join requests as the server lists them.
    const QJsonArray &joinRequests() const { return m_joinRequests; }
    bool isRequestsLoading() const { return m_isRequestsLoading; }

    // --- edits the page makes (none is sent until savePermissions) ---
    // Name, description and channel mode are shown only: the server has no
    // request that changes them.
    void setHandleText(const QString &text);
    void setPasswordText(const QString &text);
    void setJoinMethod(const QString &method);
    void setAllowMemberMedia(bool on);
    void setAllowMemberPin(bool on);
    void setSlowModeSeconds(int seconds);

    // --- rights ---
    // The creator has every right; anyone else only a right their rights map
    // holds as true.
    bool hasRight(const QString &key) const;
    bool isCreator() const { return m_myRole == QLatin1String("creator"); }
    // The rights map of a member entry: an admin has every right but
    // can_manage_roles, which like every right of a member counts only as
    // the JSON value true.
    static QMap<QString, bool> rightsOf(const QJsonObject &entry, const QString &role);

    // A role's colour from hexadecimal text: "#RRGGBB", "RRGGBB" (opaque) or
    // "AARRGGBB". Absent, empty or unreadable text gives purple.
    static QColor parseRoleColor(const QJsonValue &value);

    // A text of the UI text table in the current language.
    QString translated(const char *key) const;
    // What my own member row adds to my name: the first word of "favorite".
    QString savedMessagesWord() const;

    // --- loading ---
    // Takes the opener's name, avatar and channel flag, then starts loadAll.
    void init();
    // Members, invite code, group entry, key flag, and the media when the
    // media tab is shown. A key store that cannot be read ends it (logged).
    QCoro::Task<void> loadAll();
    QCoro::Task<void> loadMembers();
    QCoro::Task<void> loadInviteCode();
    QCoro::Task<void> loadGroupInfo();
    // Throws when the key store cannot be read.
    QCoro::Task<void> loadGroupKeyFlag();
    QCoro::Task<void> loadMedia();
    // What loadMembers does with an answer: members, my role and my rights;
    // an entry of mine without a text role keeps the role and rights and
    // shows "error".
    void applyMembers(const QJsonArray &members);
    // What loadGroupInfo does with the group's entry of "/groups/my".
    void applyGroupInfo(const QJsonObject &entry);

    // 0: members and settings, 1: media. Every switch loads everything again.
    void selectTab(int index);

    // --- actions ---
    // The body savePermissions sends.
    QJsonObject permissionsBody() const;
    QCoro::Task<void> savePermissions();
    // The shareable link: the public link base, then "/group/" and the handle
    // without spaces around it or at signs, or "/group_join/" and the code.
    QString inviteLink() const;
    // Puts inviteLink() on the clipboard.
    void copyInviteLink();
    // Picks a picture, prepares it and uploads it as the group's avatar.
    QCoro::Task<void> changeAvatar();
    // Removes the signed-in user, or deletes the group; true when the server
    // agreed, after which closeRequested(true) has been emitted.
    QCoro::Task<bool> leaveGroup();
    QCoro::Task<bool> deleteGroup();
    // "Активировать": a new group key, stored here and sealed for every other
    // member with a readable public key, then the notice to the group.
    QCoro::Task<void> enableE2ee();

    // --- member administration ---
    // One choice of the rights sheet: a system role, or a custom role with
    // its id.
    struct RoleOption
    {
        QString title;
        QString description;
        QColor color;
        bool selected = false;
        QString role;
        std::optional<qint64> customRoleId;
    };
    // "Пользователь", "Администратор", then one per custom role in list
    // order; a role without an integer "id" could not be sent and is left out.
    static QList<RoleOption> roleOptions(const QJsonObject &member, const QJsonArray &roles);
    // The rights sheet offers the roles screen.
    bool mayManageRoles() const { return isCreator() || hasRight(QStringLiteral("can_manage_roles")); }
    // GET "/groups/<id>/roles": the custom roles; empty on any failure, an
    // answer that is no list included.
    QCoro::Task<QJsonArray> loadRoles();
    // Sends the member's new role, reloads the members and says so; a
    // refusal says "error" and ends the loading.
    QCoro::Task<void> changeMemberRole(qint64 userId, QString role, std::optional<qint64> customRoleId);

    // The mute dialog's buttons in order: the text key and the minutes.
    static const QList<QPair<const char *, int>> &muteChoices();
    // True when the server took it ("success" is shown). A refusal is only
    // logged: the dialog stays open and shows nothing.
    QCoro::Task<bool> muteMember(qint64 userId, int minutes);
    // Removes the member, reloads the list and says "success"; a refusal says
    // "error". True when the member was removed.
    QCoro::Task<bool> excludeMember(QJsonObject member);
    // The users to offer in the add dialog (the progress line runs meanwhile);
    // nullopt when the page went away.
    QCoro::Task<std::optional<QJsonArray>> usersToAdd();

    // Reloads joinRequests. Only the newest of overlapping loads applies its
    // answer and ends isRequestsLoading, so a list asked for before a
    // resolution cannot land after the one asked for after it.
    QCoro::Task<void> loadJoinRequests();
    // Accepts or refuses the request, then reloads the requests, and the
    // members too after an acceptance. Shows nothing either way.
    QCoro::Task<void> resolveRequest(QJsonObject request, bool accept);
    // A request's name as shown: its username, "User" without one.
    static QString requestName(const QJsonObject &request);

    // Shows a message at the bottom of the page.
    void showSnack(const QString &text, bool isError) { Q_EMIT snackRequested(text, isError); }

Q_SIGNALS:
    void changed();
    void snackRequested(const QString &text, bool isError);
    void closeRequested(bool result);

private:
    void setLoading(bool loading);
    QCoro::Task<bool> removeOrDelete(bool deleting);

    AppContext &m_context;
    GroupSettingsScreenArguments m_arguments;
    qint64 m_myId;

    std::optional<QString> m_avatarUrl;
    QJsonArray m_members;
    QString m_myRole = QStringLiteral("member");
    QMap<QString, bool> m_myRights;
    bool m_isLoading = true;
    bool m_isChannel = false;
    bool m_e2eeEnabled = false;
    QString m_name;
    QString m_description;
    QString m_handle;
    QString m_password;
    std::optional<QString> m_inviteCode;
    bool m_allowMemberMedia = true;
    bool m_allowMemberPin = true;
    bool m_allowMemberAdd = true;
    bool m_allowMemberChangeInfo = true;
    int m_slowModeSeconds = 0;
    QString m_joinMethod = QStringLiteral("open");
    int m_selectedTab = 0;
    QJsonArray m_mediaMessages;
    bool m_isMediaLoading = false;

    int m_loadsRunning = 0;
    // The number of the newest call of each loader.
    quint64 m_membersCall = 0;
    quint64 m_inviteCall = 0;
    quint64 m_infoCall = 0;
    quint64 m_keyCall = 0;
    quint64 m_mediaCall = 0;

    QJsonArray m_joinRequests;
    bool m_isRequestsLoading = false;
    quint64 m_requestsCall = 0;
};
