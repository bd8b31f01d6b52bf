#include "conversation/message_list_model.h"

#include "conversation/chat_provider.h"
#include "conversation/one_time_teaser.h"
#include "core/async/clock.h"
#include "core/async/clock_timer.h"

#include <QHash>

#include <algorithm>

namespace {

// Rows are matched by id; a repeated id (which a sane server never sends)
// is told apart by how often it came before.
using RowKey = QPair<qint64, int>;

// The keys of rows [first, end).
QList<RowKey> keysOf(const QList<MessageRow> &rows, int first, int end)
{
    QHash<qint64, int> seen;
    QList<RowKey> keys;
    keys.reserve(end - first);
    for (int i = first; i < end; ++i)
        keys.append({ rows.at(i).id, seen[rows.at(i).id]++ });
    return keys;
}

// Indexes into `positions` of a longest strictly increasing subsequence.
QList<int> longestIncreasing(const QList<int> &positions)
{
    QList<int> tails; // index of the smallest tail of each length
    QList<int> previous(positions.size(), -1);
    for (int i = 0; i < positions.size(); ++i) {
        auto it = std::lower_bound(tails.begin(), tails.end(), positions[i],
            [&](int index, int value) { return positions[index] < value; });
        if (it != tails.begin())
            previous[i] = *(it - 1);
        if (it == tails.end())
            tails.append(i);
        else
            *it = i;
    }
    QList<int> kept(tails.size());
    for (int i = tails.isEmpty() ? -1 : tails.last(), k = int(tails.size()) - 1; i >= 0; i = previous[i], --k)
        kept[k] = i;
    return kept;
}

} // namespace

MessageListModel::MessageListModel(Clock &clock, QObject *parent)
    : QAbstractListModel(parent)
    , m_clock(clock)
    , m_midnight(clock.createTimer(this))
{
    connect(m_midnight, &ClockTimer::timeout, this, &MessageListModel::followProvider);
}

MessageListModel::~MessageListModel() = default;

void MessageListModel::setProvider(ChatProvider *provider)
{
    disconnect(m_connection);
    m_provider = provider;
    m_dividerId = 0;
    if (provider)
        m_connection = connect(provider, &ChatProvider::changed, this, &MessageListModel::followProvider);
    followProvider();
}

void MessageListModel::followProvider()
{
    if (!m_provider) {
        setMessages({}, 0, today());
        return;
    }
    setMessages(m_provider->visibleMessages(), m_provider->myId(), today());
}

QDate MessageListModel::today()
{
    const QDateTime now = m_clock.now().toLocalTime();
    const QDate date = now.date();
    if (date != m_timerDay || !m_midnight->isActive()) {
        m_timerDay = date;
        const QDateTime midnight(date.addDays(1), QTime(0, 0));
        m_midnight->start(std::chrono::milliseconds(std::max<qint64>(1, now.msecsTo(midnight))));
    }
    return date;
}

void MessageListModel::setMessages(const QList<ChatMessage> &messages, qint64 myId, const QDate &today)
{
    // The provider notifies for many reasons (typing, busy…): an untouched
    // list needs no work.
    if (messages.isSharedWith(m_source) && myId == m_myId && today == m_today && !messages.isEmpty()) {
        Q_EMIT updated();
        return;
    }
    m_source = messages;
    m_myId = myId;
    m_today = today;
    QList<MessageRow> next = m_builder.build(messages, myId, today);
    keepDividerInPlace(next);
    apply(std::move(next));
    m_unreadRow = -1;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).unreadDivider) {
            m_unreadRow = i;
            break;
        }
    }
    Q_EMIT updated();
}

void MessageListModel::keepDividerInPlace(QList<MessageRow> &rows)
{
    int built = -1;
    int kept = -1;
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i).unreadDivider)
            built = i;
        if (m_dividerId != 0 && rows.at(i).id == m_dividerId)
            kept = i;
    }
    if (kept >= 0 && (built < 0 || kept < built)) {
        if (built >= 0)
            rows[built].unreadDivider = false;
        rows[kept].unreadDivider = true;
    } else if (built >= 0) {
        m_dividerId = rows.at(built).id;
    }
}

void MessageListModel::apply(QList<MessageRow> next)
{
    // Rows with the same ids in the same places at the head and the tail
    // stay as they are (a live message, an older page): only the stretch
    // between them is matched, its keys counted within it.
    const int before = int(m_rows.size());
    int head = 0;
    while (head < before && head < next.size() && m_rows.at(head).id == next.at(head).id)
        ++head;
    int tail = 0;
    while (tail < before - head && tail < next.size() - head
        && m_rows.at(before - 1 - tail).id == next.at(next.size() - 1 - tail).id)
        ++tail;
    QList<RowKey> keys = keysOf(m_rows, head, before - tail);
    // Rows [head, freshEnd) are inserted from `next` as they are.
    const int freshEnd = keys.isEmpty() ? int(next.size()) - tail : head;
    if (keys.isEmpty()) {
        // Nothing to match (the first fill, a live message): the new rows go in.
        const int count = int(next.size()) - tail - head;
        if (count > 0) {
            beginInsertRows({}, head, head + count - 1);
            m_rows.insert(head, count, MessageRow {});
            std::copy(next.cbegin() + head, next.cbegin() + head + count, m_rows.begin() + head);
            endInsertRows();
        }
    }
    const QList<RowKey> nextKeys
        = keys.isEmpty() ? QList<RowKey>() : keysOf(next, head, int(next.size()) - tail);
    QHash<RowKey, int> nextIndex;
    nextIndex.reserve(nextKeys.size());
    for (int i = 0; i < nextKeys.size(); ++i)
        nextIndex.insert(nextKeys[i], i);

    // Rows to drop: gone from the list, or out of order among the rows
    // that stay (only a resort does that; the longest run in order stays).
    // Indexes below are within the stretch, which starts at `head`.
    QList<int> staying;
    QList<int> positions;
    for (int i = 0; i < keys.size(); ++i) {
        const auto it = nextIndex.constFind(keys[i]);
        if (it != nextIndex.constEnd()) {
            staying.append(i);
            positions.append(*it);
        }
    }
    QList<bool> keep(keys.size(), false);
    if (std::is_sorted(positions.begin(), positions.end())) {
        for (int i : staying)
            keep[i] = true;
    } else {
        for (int k : longestIncreasing(positions))
            keep[staying[k]] = true;
    }
    for (int end = int(keys.size()) - 1; end >= 0;) {
        if (keep[end]) {
            --end;
            continue;
        }
        int first = end;
        while (first > 0 && !keep[first - 1])
            --first;
        beginRemoveRows({}, head + first, head + end);
        m_rows.remove(head + first, end - first + 1);
        keys.remove(first, end - first + 1);
        endRemoveRows();
        end = first - 1;
    }

    // What stays is in order: insert the new rows around it.
    for (int i = 0; i < nextKeys.size();) {
        if (i < keys.size() && keys[i] == nextKeys[i]) {
            ++i;
            continue;
        }
        // The run of new rows ends where the next staying row sits.
        const bool stops = i < keys.size();
        int last = i;
        while (last + 1 < nextKeys.size() && !(stops && nextKeys[last + 1] == keys[i]))
            ++last;
        beginInsertRows({}, head + i, head + last);
        const int count = last - i + 1;
        m_rows.insert(head + i, count, MessageRow {});
        std::copy(next.cbegin() + head + i, next.cbegin() + head + last + 1, m_rows.begin() + head + i);
        keys = keys.mid(0, i) + nextKeys.mid(i, count) + keys.mid(i);
        endInsertRows();
        i = last + 1;
    }

    // Same rows now: report the ones that differ.
    for (int i = 0; i < next.size();) {
        if (i == head && freshEnd > head) {
            i = freshEnd;
            continue;
        }
        if (m_rows[i] == next[i]) {
            ++i;
            continue;
        }
        int last = i;
        while (last + 1 < next.size() && !(m_rows[last + 1] == next[last + 1]))
            ++last;
        for (int j = i; j <= last; ++j)
            m_rows[j] = next[j];
        Q_EMIT dataChanged(index(i), index(last));
        i = last + 1;
    }
}

int MessageListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const MessageRow &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.isOneTime ? oneTimeTeaser(row.message, row.isMine) : row.message.text();
    case MessageIdRole:
        return row.id;
    default:
        return {};
    }
}

int MessageListModel::rowOfId(qint64 id) const
{
    for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
        if (m_rows.at(i).id == id)
            return i;
    }
    return -1;
}
