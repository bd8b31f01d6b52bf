#include "conversation/message_rows.h"

#include "conversation/message_list_view.h"

#include <algorithm>

namespace {

bool isZero(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toDouble() == 0;
    if (value.isBool())
        return !value.toBool();
    return false;
}

} // namespace

bool MessageRow::sameLayout(const MessageRow &other) const
{
    return id == other.id && kind == other.kind && status == other.status && isMine == other.isMine
        && firstOfRun == other.firstOfRun && lastOfRun == other.lastOfRun && endsRun == other.endsRun
        && startsDay == other.startsDay && isOneTime == other.isOneTime
        && unreadDivider == other.unreadDivider && dayKey == other.dayKey && timeText == other.timeText
        && dayText == other.dayText;
}

BubbleKind MessageRows::bubbleKind(const ChatMessage &message)
{
    if (message.isOneTime())
        return BubbleKind::oneTime;
    const QString type = message.messageType();
    if (type == QLatin1String(ChatMessage::kTypePoll))
        return BubbleKind::poll;
    if (type == QLatin1String(ChatMessage::kTypeBotUi))
        return BubbleKind::botUi;
    if (type == QLatin1String(ChatMessage::kTypeVoice) || type == QLatin1String(ChatMessage::kTypeVideoNote))
        return BubbleKind::voiceNote;
    if (!message.fileUrl().isEmpty())
        return BubbleKind::media;
    return BubbleKind::text;
}

StatusIcon MessageRows::statusIcon(const ChatMessage &message)
{
    const QString status = message.status();
    if (status == QLatin1String(ChatMessage::kStatusPending))
        return StatusIcon::pending;
    if (status == QLatin1String(ChatMessage::kStatusError))
        return StatusIcon::error;
    if (message.isRead() || status == QLatin1String("read"))
        return StatusIcon::read;
    if (status == QLatin1String(ChatMessage::kStatusDelivered))
        return StatusIcon::delivered;
    return StatusIcon::sent;
}

bool MessageRows::isUnread(const ChatMessage &message, qint64 myId)
{
    return message.senderId() != myId && isZero(message.json().value(QLatin1String("is_read")));
}

int MessageRows::firstUnreadIndex(const QList<ChatMessage> &messages, qint64 myId)
{
    for (int i = 0; i < messages.size(); ++i) {
        if (isUnread(messages.at(i), myId))
            return i;
    }
    return -1;
}

MessageRows::Labels MessageRows::labelsOf(const QString &time)
{
    const QDateTime local = localTimeOf(MessageListView::utcTime(time));
    if (!local.isValid())
        return {};
    const QDate date = local.date();
    auto day = m_dayLabels.constFind(date.toJulianDay());
    if (day == m_dayLabels.constEnd()) {
        day = m_dayLabels.insert(date.toJulianDay(),
            { MessageListView::dayKeyOf(date), MessageListView::dateLabelOf(date, m_today) });
    }
    const QTime clock = local.time();
    const int minute = clock.hour() * 60 + clock.minute();
    auto label = m_timeLabels.constFind(minute);
    if (label == m_timeLabels.constEnd())
        label = m_timeLabels.insert(minute, MessageListView::timeLabelOf(clock));
    return Labels { day->first, *label, day->second };
}

QDateTime MessageRows::localTimeOf(const QDateTime &utc)
{
    // Reading a time into the local zone looks the zone up each time (a
    // file's status read by the C library): in a long chat that is most of a
    // build. The zone's offset is read at each whole UTC hour a message falls
    // in instead; when it is the same at both ends of the hour, the times in
    // between have it too (no zone's rules change it and change it back
    // within an hour). Otherwise, and before 1970, each time is read alone.
    if (!utc.isValid())
        return {};
    const qint64 secs = utc.toSecsSinceEpoch();
    if (secs < 0)
        return utc.toLocalTime();
    const qint64 hour = secs / 3600;
    const auto offsetAt = [this](qint64 hourCount) {
        auto it = m_hourOffsets.constFind(hourCount);
        if (it == m_hourOffsets.constEnd()) {
            const QDateTime local = QDateTime::fromSecsSinceEpoch(hourCount * 3600, Qt::UTC).toLocalTime();
            it = m_hourOffsets.insert(
                hourCount, local.isValid() ? std::optional<int>(local.offsetFromUtc()) : std::nullopt);
        }
        return *it;
    };
    const std::optional<int> start = offsetAt(hour);
    if (!start || start != offsetAt(hour + 1))
        return utc.toLocalTime();
    return utc.toOffsetFromUtc(*start);
}

void MessageRows::forgetBuilt()
{
    m_builtFrom.clear();
    m_built.clear();
    m_senders.clear();
    m_unread.clear();
}

QList<MessageRow> MessageRows::build(const QList<ChatMessage> &messages, qint64 myId, const QDate &today)
{
    if (today != m_today) {
        // "Сегодня" and "Вчера" move with the date (and the zone is read
        // again, as a change of it would be noticed on a new day).
        m_dayLabels.clear();
        m_hourOffsets.clear();
        m_today = today;
        forgetBuilt();
    }
    if (myId != m_myId) {
        m_myId = myId;
        forgetBuilt();
    }
    const int n = int(messages.size());
    const int before = int(m_builtFrom.size());
    // The messages of the last build still at the head and the tail of the
    // list keep their rows; the ones between are read.
    int head = 0;
    while (head < n && head < before && messages.at(head) == m_builtFrom.at(head))
        ++head;
    int tail = 0;
    while (tail < n - head && tail < before - head
        && messages.at(n - 1 - tail) == m_builtFrom.at(before - 1 - tail))
        ++tail;
    const int readEnd = n - tail;

    QList<MessageRow> rows(n);
    QList<qint64> senders(n);
    QList<bool> unread(n);
    for (int a = 0; a < n; ++a) {
        const ChatMessage &message = messages.at(a);
        MessageRow &row = rows[a];
        const int kept = a < head ? a : (a >= readEnd ? a - n + before : -1);
        if (kept >= 0) {
            row = m_built.at(kept);
            row.message = message;
            row.unreadDivider = false;
            senders[a] = m_senders.at(kept);
            unread[a] = m_unread.at(kept);
            continue;
        }
        row.message = message;
        row.id = message.id().value_or(0);
        row.kind = bubbleKind(message);
        row.status = statusIcon(message);
        senders[a] = message.senderId();
        row.isMine = senders[a] == myId;
        row.isOneTime = row.kind == BubbleKind::oneTime;
        Labels labels = labelsOf(message.time());
        row.dayKey = std::move(labels.dayKey);
        row.timeText = std::move(labels.timeText);
        row.dayText = std::move(labels.dayText);
        // isUnread(), with the sender read once.
        unread[a] = !row.isMine && isZero(message.json().value(QLatin1String("is_read")));
    }
    // A kept row's neighbours are kept too, except beside the read stretch.
    for (int a = std::max(0, head - 1); a < std::min(n, readEnd + 1); ++a) {
        MessageRow &row = rows[a];
        row.firstOfRun = a == 0 || senders[a - 1] != senders[a];
        row.lastOfRun = a == n - 1 || senders[a + 1] != senders[a];
        row.endsRun = row.lastOfRun || rows[a + 1].dayKey != row.dayKey;
        row.startsDay = a == 0 || (!row.dayKey.isEmpty() && rows[a - 1].dayKey != row.dayKey);
    }
    const int firstUnread = int(unread.indexOf(true));
    if (firstUnread >= 0)
        rows[firstUnread].unreadDivider = true;
    m_builtFrom = messages;
    m_built = rows;
    m_senders = std::move(senders);
    m_unread = std::move(unread);
    return rows;
}
