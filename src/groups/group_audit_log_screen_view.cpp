/*
 * Turns a group's audit entries into what a sheet shows: an icon, a title in styled runs and a
 * time text, with a single load that fetches the entries. load() waits for the server's list,
 * replaces the stored entries, clears the loading flag and then emits changed(). The formatting
 * helpers are static and work on one JSON entry at a time, so they need neither a loaded list nor
 * a living view.
 */
#include "groups/group_audit_log_screen_view.h"

#include "core/app/app_context.h"
#include "core/async/life_guard.h"
#include "core/net/api_client.h"
#include "core/ui/theme/material_icons.h"
#include "groups/groups_log.h"

#include <QDebug>
#include <QHash>

#include <stdexcept>

GroupAuditLogScreenView::GroupAuditLogScreenView(AppContext &context, qint64 groupId, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_groupId(groupId)
{ }

GroupAuditLogScreenView::~GroupAuditLogScreenView() = default;

char16_t GroupAuditLogScreenView::iconFor(const QString &actionType)
{
    // Built on the first call and shared by later ones, since the table depends on nothing in the
    // view.
    static const QHash<QString, char16_t> icons {
        { QStringLiteral("group_created"), MaterialIcons::groupAdd },
        { QStringLiteral("member_joined"), MaterialIcons::personAdd },
        { QStringLiteral("member_left"), MaterialIcons::logout },
        { QStringLiteral("member_kicked"), MaterialIcons::personRemove },
        { QStringLiteral("mute_member"), MaterialIcons::volumeOff },
        { QStringLiteral("change_role"), MaterialIcons::manageAccounts },
        { QStringLiteral("update_info"), MaterialIcons::edit },
        { QStringLiteral("update_avatar"), MaterialIcons::addPhotoAlternate },
        { QStringLiteral("create_topic"), MaterialIcons::topic },
        { QStringLiteral("delete_topic"), MaterialIcons::deleteIcon },
    };
    // An unlisted type, including the empty text that actionTypeOf gives for an entry without one,
    // falls through to the history icon.
    return icons.value(actionType, MaterialIcons::history);
}

QString GroupAuditLogScreenView::actionTypeOf(const QJsonObject &entry)
{
    const QJsonValue type = entry.value(QLatin1String("action_type"));
    return type.isString() ? type.toString() : QString();
}

QList<GroupAuditLogScreenView::TitleRun> GroupAuditLogScreenView::titleRuns(const QJsonObject &entry)
{
    using Style = TitleRun::Style;
    const QJsonValue actor = entry.value(QLatin1String("actor_name"));
    QList<TitleRun> runs {
        { actor.isString() ? actor.toString() : QStringLiteral("Система"), Style::name },
        { QStringLiteral(" выполнил(а) "), Style::plain },
        { actionTypeOf(entry), Style::action },
    };
    const QJsonValue target = entry.value(QLatin1String("target_name"));
    if (target.isString()) {
        runs.append({ QStringLiteral(" над "), Style::plain });
        runs.append({ target.toString(), Style::name });
    }
    return runs;
}

QString GroupAuditLogScreenView::titleText(const QJsonObject &entry)
{
    QString text;
    // Joined from the same runs the styled title uses, so the plain and the styled wording cannot
    // drift apart.
    for (const TitleRun &run : titleRuns(entry))
        text += run.text;
    return text;
}

std::optional<QString> GroupAuditLogScreenView::timeText(const QJsonObject &entry)
{
    const QJsonValue createdAt = entry.value(QLatin1String("created_at"));
    if (!createdAt.isString())
        return std::nullopt;
    // A time part "T10:20:30.456" ends up as " 10:20:30": section() keeps what precedes the first
    // dot, or the whole text when there is none, and the T becomes a space below.
    QString text = createdAt.toString().section(u'.', 0, 0);
    const qsizetype t = text.indexOf(u'T');
    if (t >= 0)
        text[t] = u' ';
    return text;
}

QCoro::Task<void> GroupAuditLogScreenView::load()
{
    const LifeGuard self(this);
    // Copied before the wait because the handler logs it, possibly after the view is gone.
    const qint64 groupId = m_groupId;
    QJsonValue answer;
    try {
        answer = co_await m_context.api().getGroupAuditLog(groupId);
        if (!answer.isArray())
            throw std::runtime_error("the answer is no list");
    } catch (const std::exception &error) {
        qCWarning(lcGroups).noquote() << "GroupAuditLogScreenView: the log of group" << groupId
                                      << "could not be read:" << error.what();
        // A failed read goes on as an empty list, so the loading still ends and changed() is still
        // emitted.
        answer = QJsonArray();
    }
    if (!self.alive())
        co_return;
    QJsonArray entries;
    for (const QJsonValue &entry : answer.toArray()) {
        if (entry.isObject())
            entries.append(entry);
    }
    m_entries = entries;
    m_loading = false;
    Q_EMIT changed();
}
