/*
 * Keeps two lists, the full one and the filtered one the page draws, plus the set of ids being
 * unblocked. load() refills both lists from the server, search() derives the filtered list from
 * the full one, and unblock() removes an accepted user from both. Each announces its result with
 * changed(), and flags and lists are updated before the emit because the listener reads them at
 * once.
 */
#include "profile/ui/blocked_users_screen_view.h"

#include "core/app/app_context.h"
#include "core/app/haptics.h"
#include "core/async/detach.h"
#include "core/async/life_guard.h"
#include "core/net/api_client.h"
#include "core/net/json_util.h"
#include "core/ui/navigation/navigator.h"
#include "profile/profile_log.h"

#include <QDebug>
#include <QJsonArray>

#include <stdexcept>

namespace {

// A missing key, a null and a value of another type all give nullopt, while an empty string is
// kept as a present but empty text.
std::optional<QString> textOf(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

} // namespace

std::optional<BlockedUserEntry> BlockedUserEntry::fromJson(const QJsonValue &item, const AppContext &context)
{
    if (!item.isObject())
        return std::nullopt;
    const QJsonObject object = item.toObject();
    const QJsonValue id = object.value(QLatin1String("id"));
    // toInteger() falls back to 0 for a number that is not whole, so the comparison rejects it:
    // 5.5 is compared with 0 and fails, 5.0 with 5 and passes. An id sent as a string is refused
    // by isDouble().
    if (!id.isDouble() || id.toDouble() != double(id.toInteger()))
        return std::nullopt;
    BlockedUserEntry entry;
    entry.id = id.toInteger();
    entry.username = textOf(object, QLatin1StringView("username"));
    entry.handle = textOf(object, QLatin1StringView("handle"));
    entry.avatarUrl = context.api().normalizeMediaUrl(json::textOr(object, QLatin1StringView("avatar_url")));
    return entry;
}

QString BlockedUserEntry::name() const
{
    return username.value_or(QStringLiteral("User"));
}

BlockedUsersScreenView::BlockedUsersScreenView(AppContext &context, QWidget *screen)
    : QObject(screen)
    , m_context(context)
    , m_screen(screen)
{ }

bool BlockedUsersScreenView::shown() const
{
    return m_screen && Navigator::of(m_screen);
}

QCoro::Task<void> BlockedUsersScreenView::load()
{
    const LifeGuard guard(this);
    m_allRows.clear();
    m_filteredRows.clear();
    m_loading = true;
    m_myId = m_context.session().myId;
    Q_EMIT changed();
    QList<BlockedUserEntry> rows;
    try {
        const QJsonValue answer = co_await m_context.api().get(QStringLiteral("/blocked_users"));
        // A null answer counts as an empty list. Any other non-array is thrown, so it takes the
        // same path as a failed request.
        if (!answer.isNull() && !answer.isArray())
            throw std::runtime_error("the answer is not a list");
        for (const QJsonValue &item : answer.toArray()) {
            if (std::optional<BlockedUserEntry> entry = BlockedUserEntry::fromJson(item, m_context))
                rows.append(std::move(*entry));
        }
    } catch (const std::exception &e) {
        qCWarning(lcProfile).noquote()
            << "Исключение при получении заблокированных контактов с сервера: " + QString::fromUtf8(e.what());
        // Drops rows read before the failure, so a partial list is never shown.
        rows.clear();
    }
    if (!guard.alive() || !shown())
        co_return;
    m_allRows = rows;
    m_filteredRows = rows;
    m_loading = false;
    Q_EMIT changed();
}

void BlockedUsersScreenView::search(const QString &text)
{
    // Example: " An " becomes "an" and keeps both the username "Ivan" and the handle "annet". A
    // blank query keeps everyone.
    const QString query = text.trimmed().toLower();
    m_filteredRows.clear();
    for (const BlockedUserEntry &entry : std::as_const(m_allRows)) {
        if (query.isEmpty() || entry.username.value_or(QString()).toLower().contains(query)
            || entry.handle.value_or(QString()).toLower().contains(query))
            m_filteredRows.append(entry);
    }
    Q_EMIT changed();
}

QCoro::Task<void> BlockedUsersScreenView::unblock(qint64 id, QString name)
{
    if (m_busyIds.contains(id))
        co_return;
    const LifeGuard guard(this);
    // Marked before the emit, so the rebuild it causes already draws this row as busy.
    m_busyIds.insert(id);
    Q_EMIT changed();
    const bool accepted = co_await m_context.api().unblockUser(id);
    if (!guard.alive())
        co_return;
    if (accepted) {
        detach(hapticConfirm(), QStringLiteral("BlockedUsersScreen: haptic"));
        if (shown()) {
            Q_EMIT snack(QStringLiteral("Пользователь %1 успешно разблокирован").arg(name), false);
            auto sameId = [id](const BlockedUserEntry &entry) { return entry.id == id; };
            // Removing from both lists keeps an active search as it is, and the user cannot come
            // back when the query changes.
            m_allRows.removeIf(sameId);
            m_filteredRows.removeIf(sameId);
        }
    } else {
        // The user is still blocked: the row stays for another try.
        detach(hapticAlert(), QStringLiteral("BlockedUsersScreen: haptic"));
        if (shown())
            Q_EMIT snack(QStringLiteral("Не удалось выполнить разблокировку контакта"), true);
    }
    m_busyIds.remove(id);
    Q_EMIT changed();
}
