/*
 * Lists a group's custom roles, creates and deletes them, and converts between role records and
 * what the editor shows. saveRole and deleteRole turn the loading flag on, send their request and,
 * on success, hand over to loadRoles, which fetches the list anew instead of patching it locally.
 * loadRoles calls share a counter that lets only the newest one store its answer. The coroutines
 * ask a LifeGuard after a wait before they touch the view, which may be gone by then.
 */
#include "groups/group_roles_screen_view.h"

#include "core/app/app_context.h"
#include "core/async/life_guard.h"
#include "core/net/api_client.h"
#include "core/net/json_util.h"
#include "groups/groups_log.h"

#include <QDebug>

#include <stdexcept>

// Maps a server key to the draft's own field and returns a reference, so a switch can both read
// and flip it; the reference is valid only as long as the draft. A key outside these five throws,
// "can_manage_roles" among them, so a new entry in rightSwitches() needs a branch here too.
bool &GroupRoleDraft::right(const QString &key)
{
    if (key == QLatin1String("can_ban"))
        return canBan;
    if (key == QLatin1String("can_delete_messages"))
        return canDeleteMessages;
    if (key == QLatin1String("can_stream"))
        return canStream;
    if (key == QLatin1String("can_edit_info"))
        return canEditInfo;
    if (key == QLatin1String("can_pin"))
        return canPin;
    throw std::invalid_argument("a custom role has no right " + key.toStdString());
}

GroupRolesScreenView::GroupRolesScreenView(AppContext &context, qint64 groupId, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_groupId(groupId)
{ }

GroupRolesScreenView::~GroupRolesScreenView() = default;

const QList<QColor> &GroupRolesScreenView::swatches()
{
    static const QList<QColor> colors { QColor(0x9c, 0x27, 0xb0), QColor(0xf4, 0x43, 0x36),
        QColor(0x4c, 0xaf, 0x50), QColor(0x21, 0x96, 0xf3), QColor(0xff, 0x98, 0x00) };
    return colors;
}

QString GroupRolesScreenView::colorHex(const QColor &color)
{
    // Each channel is padded to two digits, so 9 becomes "09" and the text keeps its fixed length;
    // the swatch 4c, af, 50 gives "#4caf50". The alpha value is not written.
    return QStringLiteral("#%1%2%3")
        .arg(color.red(), 2, 16, QLatin1Char('0'))
        .arg(color.green(), 2, 16, QLatin1Char('0'))
        .arg(color.blue(), 2, 16, QLatin1Char('0'));
}

QColor GroupRolesScreenView::readColor(const QJsonValue &value)
{
    const QColor fallback = swatches().first();
    if (!value.isString())
        return fallback;
    const QString text = value.toString().replace(u'#', QLatin1String("FF"));
    bool ok = false;
    // Only the lowest 32 bits are a colour: "##" and six digits still read.
    const qulonglong number = text.toULongLong(&ok, 16);
    // Empty text and numbers too large for 64 bits also fail the conversion and end here.
    if (!ok)
        return fallback;
    // "##9c27b0" has become "FFFF9c27b0", which is 40 bits long; the mask leaves FF9c27b0, the
    // opaque colour.
    return QColor::fromRgba(QRgb(number & 0xffffffffu));
}

const QList<QPair<QString, QString>> &GroupRolesScreenView::rightSwitches()
{
    static const QList<QPair<QString, QString>> switches {
        { QStringLiteral("Банить/Мутить"), QStringLiteral("can_ban") },
        { QStringLiteral("Удалять чужие SMS"), QStringLiteral("can_delete_messages") },
        { QStringLiteral("Стримить / Voice Stage"), QStringLiteral("can_stream") },
        { QStringLiteral("Изменять настройки группы"), QStringLiteral("can_edit_info") },
        { QStringLiteral("Закреплять SMS"), QStringLiteral("can_pin") },
    };
    return switches;
}

QString GroupRolesScreenView::nameOf(const QJsonObject &role)
{
    const QJsonValue name = role.value(QLatin1String("role_name"));
    return name.isString() ? name.toString() : QString();
}

QString GroupRolesScreenView::subtitleOf(const QJsonObject &role)
{
    const auto yesNo = [&role](const char *key) {
        return role.value(QLatin1String(key)) == QJsonValue(true) ? QStringLiteral("Да") : QStringLiteral("Нет");
    };
    return QStringLiteral("Ban: ") + yesNo("can_ban") + QStringLiteral(" | Stream: ") + yesNo("can_stream");
}

QJsonObject GroupRolesScreenView::roleBody(const GroupRoleDraft &draft)
{
    return QJsonObject {
        { QStringLiteral("role_name"), draft.name.trimmed() },
        { QStringLiteral("color_hex"), colorHex(draft.color) },
        { QStringLiteral("can_ban"), draft.canBan },
        { QStringLiteral("can_delete_messages"), draft.canDeleteMessages },
        { QStringLiteral("can_stream"), draft.canStream },
        { QStringLiteral("can_edit_info"), draft.canEditInfo },
        { QStringLiteral("can_pin"), draft.canPin },
    };
}

void GroupRolesScreenView::setLoading(bool loading)
{
    // Emits even when the flag keeps its value, so a caller may change other state first and let
    // this one signal announce both.
    m_loading = loading;
    Q_EMIT changed();
}

QCoro::Task<void> GroupRolesScreenView::loadRoles()
{
    const LifeGuard self(this);
    // If load 2 starts while load 1 is waiting, load 1 finds 1 != 2 when it resumes: it drops its
    // answer and leaves the loading flag to load 2.
    const quint64 call = ++m_loadCall;
    const qint64 groupId = m_groupId;
    QJsonValue answer;
    try {
        answer = co_await m_context.api().getGroupRoles(groupId);
        if (!answer.isArray())
            throw std::runtime_error("the answer is no list");
    } catch (const std::exception &error) {
        qCWarning(lcGroups).noquote() << "GroupRolesScreenView: the roles of group" << groupId
                                      << "could not be read:" << error.what();
        // The list stays as it was; a later load owns the end of the loading.
        if (self.alive() && call == m_loadCall)
            setLoading(false);
        co_return;
    }
    if (!self.alive())
        co_return;
    if (call != m_loadCall) {
        qCInfo(lcGroups).noquote() << "GroupRolesScreenView: dropped the answer of an older load";
        co_return;
    }
    QJsonArray roles;
    for (const QJsonValue &role : answer.toArray()) {
        if (role.isObject())
            roles.append(role);
    }
    if (roles.size() != answer.toArray().size())
        qCInfo(lcGroups).noquote() << "GroupRolesScreenView: left out" << answer.toArray().size() - roles.size()
                                   << "roles that are no object";
    // Stored before setLoading, whose changed() makes the sheet rebuild with the new list and the
    // ended loading together.
    m_roles = roles;
    setLoading(false);
}

// The draft is taken by value because the coroutine may still run when the caller's draft has
// changed or gone.
QCoro::Task<void> GroupRolesScreenView::saveRole(GroupRoleDraft draft)
{
    if (!draft.ready())
        co_return;
    const LifeGuard self(this);
    setLoading(true);
    try {
        co_await m_context.api().createGroupRole(m_groupId, roleBody(draft));
    } catch (const std::exception &error) {
        qCWarning(lcGroups).noquote() << "GroupRolesScreenView: the role was not created:" << error.what();
        if (self.alive())
            setLoading(false);
        co_return;
    }
    // After a success the loading flag stays on here, and the reload turns it off, whether that
    // reload succeeds or fails.
    if (self.alive())
        co_await loadRoles();
}

QCoro::Task<void> GroupRolesScreenView::deleteRole(QJsonObject role)
{
    // The id is checked before the loading starts, so a refused role leaves the flag and the list
    // untouched and sends no request.
    const std::optional<qint64> id = json::toInt(role.value(QLatin1String("id")));
    if (!id) {
        qCWarning(lcGroups).noquote() << "GroupRolesScreenView: a role without a numeric id cannot be deleted";
        co_return;
    }
    const LifeGuard self(this);
    setLoading(true);
    try {
        co_await m_context.api().deleteGroupRole(m_groupId, *id);
    } catch (const std::exception &error) {
        qCWarning(lcGroups).noquote() << "GroupRolesScreenView: role" << *id << "was not deleted:" << error.what();
        if (self.alive())
            setLoading(false);
        co_return;
    }
    if (self.alive())
        co_await loadRoles();
}
