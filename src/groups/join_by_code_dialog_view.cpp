/*
 * Carries one invite code from the input to the server: submit() marks the dialog busy, awaits the
 * answer and ends in joined() or failed(). Both are skipped once dispose() or the destructor has
 * ended the lifetime. The busy flag is cleared only on failure, so after a successful join further
 * submits do nothing.
 */
#include "groups/join_by_code_dialog_view.h"

#include "core/app/app_context.h"
#include "core/app/group_join_status.h"
#include "core/app/haptics.h"
#include "core/async/detach.h"
#include "core/net/api_client.h"
#include "groups/groups_log.h"

#include <QDebug>
#include <QJsonObject>

JoinByCodeDialogView::JoinByCodeDialogView(AppContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{ }

JoinByCodeDialogView::~JoinByCodeDialogView()
{
    m_lifetime.end();
}

QCoro::Task<void> JoinByCodeDialogView::submit()
{
    const QString code = m_code.trimmed();
    if (code.isEmpty() || m_busy)
        co_return;
    m_busy = true;
    Q_EMIT changed();

    // Taken before the wait, because the object may be gone when the coroutine resumes; until
    // alive() is checked, only locals are touched.
    const LifeGuard guard = m_lifetime.guard();
    QString message;
    try {
        const QJsonObject answer = co_await m_context.api().joinByInviteCode(code);
        // A filed request is no join: its own words, as the link dialog says it.
        message = groupJoinMessage(answer)
                      .value_or(groupJoinRequestText(groupJoinStatus(answer))
                                    .value_or(QStringLiteral("Успешное вступление!")));
    } catch (const std::exception &e) {
        qCInfo(lcGroups).noquote() << "JoinByCodeDialog: joining failed:" << e.what();
        if (!guard.alive())
            co_return;
        m_busy = false;
        Q_EMIT changed();
        detach(hapticAlert(), QStringLiteral("JoinByCodeDialog: haptic"));
        Q_EMIT failed();
        co_return;
    }
    if (guard.alive())
        Q_EMIT joined(message);
}

void JoinByCodeDialogView::dispose()
{
    m_lifetime.end();
}
