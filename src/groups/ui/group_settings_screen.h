#pragma once

#include "conversation/conversation_routes.h"
#include "core/async/lifetime.h"
#include "groups/ui/group_member_delegate.h"

#include <QJsonArray>
#include <QWidget>

class AppContext;
class FormTextField;
class GroupMediaGrid;
class GroupMemberListModel;
class GroupSettingsScreenView;
class MaterialButton;
class MaterialSwitch;
class PullToRefresh;
class QComboBox;
class QLabel;
class QListView;
class QStackedLayout;
class QVBoxLayout;
class TopAppBar;

// The information and administration page of a group or channel: the avatar,
// the members tab (audit log, settings card, invite link, members, leave or
// delete) and the media tab, in one scrolling list with pull-to-refresh.
// Each role sees only the controls it may use. It closes with the result
// true once the user has left or deleted the group.
class GroupSettingsScreen : public QWidget
{
    Q_OBJECT
public:
    GroupSettingsScreen(AppContext &context, const GroupSettingsScreenArguments &arguments, qint64 myId,
        QWidget *parent = nullptr);
    ~GroupSettingsScreen() override;

    GroupSettingsScreenView &view() const { return *m_view; }
    QListView *list() const { return m_list; }
    GroupMemberDelegate *delegate() const { return m_delegate; }

    // The join method and slow mode choices, in the pickers' order.
    static const QList<QPair<QString, QString>> &joinMethodChoices();
    static QList<QPair<int, QString>> slowModeChoices(const QString &cancelText);

    // The group's roles in a full-height sheet; the member list is read again
    // when it closes, as a role may have gone with some members' rights.
    QCoro::Task<void> openRolesScreen();

Q_SIGNALS:
    // The page asks to close with this result (true: left or deleted).
    void finished(bool result);

private:
    QWidget *buildHeader();
    QWidget *buildSettingsCard(QWidget *parent);
    QWidget *buildInviteCard(QWidget *parent);
    QWidget *buildFooter();
    void refresh();
    void refreshSettingsCard();
    void refreshMedia();
    void openMedia(const QJsonObject &item);
    void openFile(const QJsonObject &item);
    void onMemberAction(GroupMemberDelegate::Action action, const QJsonObject &member);
    void close(bool result);

    QCoro::Task<void> confirmLeave();
    QCoro::Task<void> confirmDelete();
    QCoro::Task<void> openAuditLog();
    // Member administration: the sheets and dialogs are the page's, what
    // they send and hold is the view's.
    QCoro::Task<void> showRightsSheet(QJsonObject member);
    QCoro::Task<void> showMuteDialog(qint64 userId);
    QCoro::Task<void> confirmExclude(QJsonObject member);
    QCoro::Task<void> addMembers();
    QCoro::Task<void> showJoinRequests();

    AppContext &m_context;
    GroupSettingsScreenView *m_view;
    GroupMemberListModel *m_model;
    GroupMemberDelegate *m_delegate;

    TopAppBar *m_bar = nullptr;
    QWidget *m_progressLine = nullptr;
    QStackedLayout *m_body = nullptr;
    QWidget *m_loadingPage = nullptr;
    QListView *m_list = nullptr;
    PullToRefresh *m_pull = nullptr;

    QWidget *m_header = nullptr;
    QWidget *m_avatar = nullptr;
    MaterialButton *m_membersTab = nullptr;
    MaterialButton *m_mediaTab = nullptr;
    QWidget *m_membersPart = nullptr;
    QWidget *m_auditRow = nullptr;
    QWidget *m_settingsCard = nullptr;
    FormTextField *m_nameField = nullptr;
    FormTextField *m_descriptionField = nullptr;
    FormTextField *m_handleField = nullptr;
    FormTextField *m_passwordField = nullptr;
    QLabel *m_e2eeSubtitle = nullptr;
    MaterialButton *m_e2eeButton = nullptr;
    QWidget *m_e2eeCheck = nullptr;
    MaterialSwitch *m_channelSwitch = nullptr;
    QComboBox *m_joinMethod = nullptr;
    QWidget *m_joinRequestsRow = nullptr;
    MaterialSwitch *m_mediaSwitch = nullptr;
    MaterialSwitch *m_pinSwitch = nullptr;
    QComboBox *m_slowMode = nullptr;
    QWidget *m_inviteCard = nullptr;
    QLabel *m_inviteLink = nullptr;
    QWidget *m_addMembersRow = nullptr;
    QLabel *m_membersCaption = nullptr;

    QWidget *m_mediaPart = nullptr;
    QWidget *m_mediaLoading = nullptr;
    GroupMediaGrid *m_mediaGrid = nullptr;
    QLabel *m_noMedia = nullptr;
    QVBoxLayout *m_fileRows = nullptr;
    QLabel *m_noFiles = nullptr;
    QJsonArray m_shownMedia;
    bool m_mediaBuilt = false;

    QWidget *m_footer = nullptr;
    MaterialButton *m_leaveButton = nullptr;
    MaterialButton *m_deleteButton = nullptr;

    Lifetime m_lifetime;
};
