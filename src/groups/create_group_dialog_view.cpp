/*
 * Holds the state of a form that creates a group or a channel, sends it as one request, and offers
 * the candidates to a view as a checkable list. A tick set through the list model goes to
 * setPicked on the form, whose pickedChanged returns to the model and becomes dataChanged. submit
 * is a coroutine: it marks the form busy, awaits the request, and reports created or failed only
 * while the form's lifetime has not been ended.
 */
#include "groups/create_group_dialog_view.h"

#include "core/app/app_context.h"
#include "core/app/haptics.h"
#include "core/async/detach.h"
#include "core/net/api_client.h"
#include "core/net/json_util.h"
#include "groups/groups_log.h"

#include <QDebug>
#include <QJsonObject>

CreateGroupDialogView::CreateGroupDialogView(
    AppContext &context, qint64 myId, const QJsonArray &users, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_candidates(candidatesOf(users, myId))
{ }

CreateGroupDialogView::~CreateGroupDialogView()
{
    // A submit still waiting for its request then finds its guard dead on resuming and leaves the
    // members alone.
    m_lifetime.end();
}

QList<GroupCandidate> CreateGroupDialogView::candidatesOf(const QJsonArray &users, qint64 myId)
{
    QList<GroupCandidate> candidates;
    candidates.reserve(users.size());
    for (const QJsonValue &value : users) {
        const QJsonObject user = value.toObject();
        const std::optional<qint64> id = json::toInt(user.value(QLatin1String("id")));
        // Repeated ids are not filtered, so two candidates may share one id.
        if (!id || *id == 0 || *id == myId || json::isTrue(user.value(QLatin1String("is_anonymous"))))
            continue;
        // Id 777 counts as a bot whatever its is_bot says.
        candidates.append({ *id, json::toText(user.value(QLatin1String("username"))),
            json::isTrueOrOne(user.value(QLatin1String("is_bot"))) || *id == 777 });
    }
    return candidates;
}

const QList<JoinMethodChoice> &CreateGroupDialogView::joinMethods()
{
    // Built at the first call and kept, so the returned reference stays valid.
    static const QList<JoinMethodChoice> methods {
        { QStringLiteral("Открытая"), QStringLiteral("open") },
        { QStringLiteral("По заявкам"), QStringLiteral("by_request") },
        { QStringLiteral("По паролю"), QStringLiteral("password") },
        { QStringLiteral("По приглашению"), QStringLiteral("invite_only") },
    };
    return methods;
}

void CreateGroupDialogView::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT changed();
}

void CreateGroupDialogView::setChannel(bool isChannel)
{
    if (isChannel == m_isChannel)
        return;
    m_isChannel = isChannel;
    // Detached, so the setter does not wait for the haptic; setting the same kind again gives
    // none.
    detach(hapticConfirm(), QStringLiteral("CreateGroupDialog: haptic"));
    Q_EMIT changed();
}

void CreateGroupDialogView::setJoinMethod(const QString &method)
{
    // An empty method stands for "open", so passing one while "open" is chosen changes nothing.
    const QString value = method.isEmpty() ? QStringLiteral("open") : method;
    // Before the comparison, so choosing the current method again still gives a tap.
    detach(hapticTap(), QStringLiteral("CreateGroupDialog: haptic"));
    if (value == m_joinMethod)
        return;
    m_joinMethod = value;
    Q_EMIT changed();
}

void CreateGroupDialogView::setPassword(const QString &password)
{
    // No signal here; submit reads the password when it builds the request.
    m_password = password;
}

void CreateGroupDialogView::setPicked(qint64 id, bool picked)
{
    detach(hapticTap(), QStringLiteral("CreateGroupDialog: haptic"));
    if (picked == m_picked.contains(id))
        return;
    // The set and the list must change together: the set answers whether an id is picked, the list
    // keeps the order of picking for the request. An id is in the list at most once, so removing
    // one entry is enough.
    if (picked) {
        m_picked.insert(id);
        m_pickedIds.append(id);
    } else {
        m_picked.remove(id);
        m_pickedIds.removeOne(id);
    }
    Q_EMIT pickedChanged(id);
    Q_EMIT changed();
}

QCoro::Task<void> CreateGroupDialogView::submit()
{
    const QString name = m_name.trimmed();
    // A name of spaces alone trims to nothing and is not sent. m_busy, set before the await, turns
    // away a second submit while the first is running.
    if (name.isEmpty() || m_busy)
        co_return;
    m_busy = true;
    Q_EMIT changed();
    detach(hapticConfirm(), QStringLiteral("CreateGroupDialog: haptic"));

    // Copied now: the dialog may close, and take this state with it, while
    // the request runs.
    const LifeGuard guard = m_lifetime.guard();
    // Needed again after the await, so that created tells the kind that was requested even if the
    // switch has moved since.
    const bool isChannel = m_isChannel;
    // Without a need for a password none is passed, not even an empty one, so text typed before
    // another join method was chosen stays out of the request.
    const std::optional<QString> password
        = needsPassword() ? std::optional<QString>(m_password.trimmed()) : std::nullopt;
    try {
        co_await m_context.api().createGroup(name, m_pickedIds, isChannel, m_joinMethod, password);
    } catch (const std::exception &e) {
        // Logged before the guard is asked, as it needs nothing of this object: a failure after
        // closing still reaches the log.
        qCWarning(lcGroups).noquote() << "CreateGroupDialog: the group was not created:" << e.what();
        if (!guard.alive())
            co_return;
        // Only a failure frees the form for another try; after a success it stays busy.
        m_busy = false;
        Q_EMIT changed();
        detach(hapticAlert(), QStringLiteral("CreateGroupDialog: haptic"));
        Q_EMIT failed(QString::fromUtf8(e.what()));
        co_return;
    }
    if (guard.alive())
        Q_EMIT created(isChannel);
}

void CreateGroupDialogView::dispose()
{
    // Mutes the outcome of a running submit ahead of destruction; the request itself is not
    // cancelled here.
    m_lifetime.end();
}

GroupCandidateModel::GroupCandidateModel(CreateGroupDialogView &view, QObject *parent)
    : QAbstractListModel(parent)
    , m_view(view)
{
    // The model keeps a reference to the view, which must outlive its use.
    connect(&view, &CreateGroupDialogView::pickedChanged, this, [this](qint64 id) {
        // Every row of that id: a contact may be listed twice.
        const QList<GroupCandidate> &candidates = m_view.candidates();
        // No early exit: with ids 5, 8, 5, a change of 5 refreshes rows 0 and 2.
        for (int row = 0; row < candidates.size(); ++row) {
            if (candidates[row].id == id)
                Q_EMIT dataChanged(index(row), index(row), { Qt::CheckStateRole });
        }
    });
}

int GroupCandidateModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_view.candidates().size());
}

QVariant GroupCandidateModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_view.candidates().size())
        return {};
    const GroupCandidate &candidate = m_view.candidates().at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return candidate.username;
    case Qt::CheckStateRole:
        // Ticks are read from the form, so the model has no copy to keep in step.
        return m_view.isPicked(candidate.id) ? Qt::Checked : Qt::Unchecked;
    case IdRole:
        return candidate.id;
    case BotRole:
        return candidate.isBot;
    default:
        return {};
    }
}

Qt::ItemFlags GroupCandidateModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

bool GroupCandidateModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || index.row() >= m_view.candidates().size())
        return false;
    // Any state but Qt::Checked unticks. The row is refreshed through pickedChanged, not from
    // here.
    m_view.setPicked(m_view.candidates().at(index.row()).id, value.toInt() == Qt::Checked);
    return true;
}

// Gives the first match when an id is listed twice, and -1 when it is absent.
int GroupCandidateModel::rowOf(qint64 id) const
{
    const QList<GroupCandidate> &candidates = m_view.candidates();
    for (int row = 0; row < candidates.size(); ++row) {
        if (candidates[row].id == id)
            return row;
    }
    return -1;
}
