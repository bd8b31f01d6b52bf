#pragma once

#include "groups/group_settings_screen_view.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QVariant>
#include <QWidget>

class QVBoxLayout;

// The rights sheet of one member: the two system roles, the group's custom
// roles (asked for once when the sheet opens) and, for those who may manage
// roles, the way to the roles screen. It closes with what was chosen
// (choiceOf reads it); the page then sends it.
class GroupRightsSheet : public QWidget
{
    Q_OBJECT
public:
    struct Choice
    {
        // The roles screen was asked for instead of a role.
        bool manageRoles = false;
        QString role;
        std::optional<qint64> customRoleId;
    };

    GroupRightsSheet(GroupSettingsScreenView &view, const QJsonObject &member, QWidget *parent = nullptr);

    // Fetches the role list; started once by the opener.
    QCoro::Task<void> loadRoles();
    bool isRolesLoading() const { return m_rolesLoading; }
    const QJsonArray &roles() const { return m_roles; }

    // What the sheet closed with; nullopt when it was dismissed.
    static std::optional<Choice> choiceOf(const QVariant &result);

private:
    void rebuildOptions();
    void choose(const GroupSettingsScreenView::RoleOption &option);
    void close(const QVariantMap &result);

    QPointer<GroupSettingsScreenView> m_view;
    QJsonObject m_member;
    QJsonArray m_roles;
    bool m_rolesLoading = true;
    bool m_mayManageRoles = false;
    QVBoxLayout *m_systemPart = nullptr;
    QVBoxLayout *m_customPart = nullptr;
};
