#pragma once

#include "groups/groups_routes.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class AppContext;
class GroupRoleDelegate;
class GroupRoleEditor;
class GroupRolesScreenView;
class GroupSheetBody;
class JsonRowsModel;
class QListView;

// A group's custom roles, shown in a full-height sheet: the list with a
// delete button per role and an add button that opens the role editor.
class GroupRolesScreen : public QWidget
{
    Q_OBJECT
public:
    GroupRolesScreen(AppContext &context, const GroupSheetArguments &arguments, QWidget *parent = nullptr);
    ~GroupRolesScreen() override;

    GroupRolesScreenView &view() const { return *m_view; }
    QListView *list() const;

private:
    void refresh();
    QCoro::Task<void> openEditor();
    void submit(GroupRoleEditor *editor);

    GroupRolesScreenView *m_view;
    JsonRowsModel *m_model;
    GroupRoleDelegate *m_delegate;
    GroupSheetBody *m_body;
};
