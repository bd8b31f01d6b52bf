/*
 * Shows a group's custom roles and lets the user add or delete them. Role data lives in m_view;
 * when it emits changed(), refresh() copies the roles into the list model. Deleting and saving go
 * through m_view as well, so nothing here edits single rows of the model. The editor opens as a
 * dialog through the Navigator, and submit() takes its draft back.
 */
#include "groups/ui/group_roles_screen.h"

#include "core/async/detach.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/icon_button.h"
#include "groups/group_roles_screen_view.h"
#include "groups/json_rows_model.h"
#include "groups/ui/group_role_delegate.h"
#include "groups/ui/group_role_editor.h"
#include "groups/ui/group_sheet_body.h"
#include "groups/ui/group_sheet_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QVBoxLayout>

GroupRolesScreen::GroupRolesScreen(AppContext &context, const GroupSheetArguments &arguments, QWidget *parent)
    : QWidget(parent)
    , m_view(new GroupRolesScreenView(context, arguments.groupId, this))
    , m_model(new JsonRowsModel(this))
    , m_delegate(new GroupRoleDelegate(this))
{
    setObjectName(QString(GroupRolesRoute::name));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->addWidget(GroupSheetBody::title(QStringLiteral("Управление ролями"), this), 1);
    auto *add = new IconButton(MaterialIcons::add, this);
    add->setObjectName(QStringLiteral("addRoleButton"));
    add->setColor(GroupSheetStyle::green());
    connect(add, &QAbstractButton::clicked, this,
        [this] { detach(openEditor(), QStringLiteral("GroupRolesScreen: role editor")); });
    header->addWidget(add);
    column->addLayout(header);

    m_body = new GroupSheetBody(m_model, m_delegate, QStringLiteral("rolesList"),
        QStringLiteral("Кастомных ролей пока нет"), QStringLiteral("noRolesText"), this);
    column->addWidget(m_body, 1);

    connect(m_delegate, &GroupRoleDelegate::deleteClicked, this, [this](const QJsonObject &role) {
        detach(m_view->deleteRole(role), QStringLiteral("GroupRolesScreen: delete"));
    });
    // Connected before loadRoles() starts, so that no change it reports is missed. The direct
    // refresh() then shows the state before the load.
    connect(m_view, &GroupRolesScreenView::changed, this, &GroupRolesScreen::refresh);
    refresh();
    detach(m_view->loadRoles(), QStringLiteral("GroupRolesScreen: load"));
}

GroupRolesScreen::~GroupRolesScreen() = default;

QListView *GroupRolesScreen::list() const
{
    return m_body->list();
}

void GroupRolesScreen::refresh()
{
    m_model->setRecords(m_view->roles());
    m_body->showState(m_view->isLoading(), m_view->roles().isEmpty());
}

QCoro::Task<void> GroupRolesScreen::openEditor()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    // Made only once a navigator is known, so that no parentless editor is left over when there is
    // none.
    auto *editor = new GroupRoleEditor;
    connect(editor, &GroupRoleEditor::submitted, this, [this, editor] { submit(editor); });
    connect(editor, &GroupRoleEditor::cancelled, this, [navigator, editor] { navigator->closeOverlay(editor); });
    co_await navigator->showDialog(editor);
}

void GroupRolesScreen::submit(GroupRoleEditor *editor)
{
    // Copied out before the overlay closes, since the editor may not outlive it. A draft that is
    // not ready() leaves the dialog open with what was typed.
    const GroupRoleDraft draft = editor->draft();
    if (!draft.ready())
        return;
    if (Navigator *navigator = Navigator::of(editor))
        navigator->closeOverlay(editor);
    // Runs with or without a navigator: only the closing depends on one.
    detach(m_view->saveRole(draft), QStringLiteral("GroupRolesScreen: save"));
}
