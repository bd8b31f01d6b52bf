/*
 * Shows a group's audit log by joining a loading view, a row model and a sheet body. Each change
 * of the view goes through refresh(), which hands the entries to the model and tells the body
 * whether loading is under way and whether there are entries.
 */
#include "groups/ui/group_audit_log_screen.h"

#include "core/async/detach.h"
#include "groups/group_audit_log_screen_view.h"
#include "groups/json_rows_model.h"
#include "groups/ui/group_audit_log_delegate.h"
#include "groups/ui/group_sheet_body.h"

#include <QLabel>
#include <QListView>
#include <QVBoxLayout>

GroupAuditLogScreen::GroupAuditLogScreen(AppContext &context, const GroupSheetArguments &arguments, QWidget *parent)
    : QWidget(parent)
    , m_view(new GroupAuditLogScreenView(context, arguments.groupId, this))
    , m_model(new JsonRowsModel(this))
{
    setObjectName(QString(GroupAuditLogRoute::name));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(GroupSheetBody::title(QStringLiteral("Журнал действий"), this));
    m_body = new GroupSheetBody(m_model, new GroupAuditLogDelegate(this), QStringLiteral("auditList"),
        QStringLiteral("Событий пока нет"), QStringLiteral("noEntriesText"), this);
    column->addWidget(m_body, 1);

    connect(m_view, &GroupAuditLogScreenView::changed, this, &GroupAuditLogScreen::refresh);
    // Brings the body into the view's starting state before the first signal.
    refresh();
    // Started last, when changed is already connected, so no signal from the load can be missed.
    detach(m_view->load(), QStringLiteral("GroupAuditLogScreen: load"));
}

GroupAuditLogScreen::~GroupAuditLogScreen() = default;

QListView *GroupAuditLogScreen::list() const
{
    return m_body->list();
}

void GroupAuditLogScreen::refresh()
{
    m_model->setRecords(m_view->entries());
    m_body->showState(m_view->isLoading(), m_view->entries().isEmpty());
}
