#pragma once

#include "groups/groups_routes.h"

#include <QWidget>

class AppContext;
class GroupAuditLogScreenView;
class GroupSheetBody;
class JsonRowsModel;
class QListView;

// A group's audit log in a full-height sheet, read once when it opens.
class GroupAuditLogScreen : public QWidget
{
    Q_OBJECT
public:
    GroupAuditLogScreen(AppContext &context, const GroupSheetArguments &arguments, QWidget *parent = nullptr);
    ~GroupAuditLogScreen() override;

    GroupAuditLogScreenView &view() const { return *m_view; }
    QListView *list() const;

private:
    void refresh();

    GroupAuditLogScreenView *m_view;
    JsonRowsModel *m_model;
    GroupSheetBody *m_body;
};
