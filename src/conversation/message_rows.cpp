#include "conversation/message_rows.h"

#include "conversation/message_list_view.h"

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

const MessageRows::Labels &MessageRows::labelsOf(const QString &time)
{
    auto it = m_labels.constFind(time);
    if (it == m_labels.constEnd()) {
        it = m_labels.insert(time,
            Labels { MessageListView::dayKey(time), MessageListView::timeLabel(time),
                MessageListView::dateLabel(time, m_today) });
    }
    return *it;
}

QList<MessageRow> MessageRows::build(const QList<ChatMessage> &messages, qint64 myId, const QDate &today)
{
    if (today != m_today) {
        // "Сегодня" and "Вчера" move with the date.
        m_labels.clear();
        m_today = today;
    }
    const int n = int(messages.size());
    QList<MessageRow> rows(n);
    QList<qint64> senders(n);
    for (int a = 0; a < n; ++a) {
        const ChatMessage &message = messages.at(a);
        MessageRow &row = rows[a];
        row.message = message;
        row.id = message.id().value_or(0);
        row.kind = bubbleKind(message);
        row.status = statusIcon(message);
        senders[a] = message.senderId();
        row.isMine = senders[a] == myId;
        row.isOneTime = message.isOneTime();
        const Labels &labels = labelsOf(message.time());
        row.dayKey = labels.dayKey;
        row.timeText = labels.timeText;
        row.dayText = labels.dayText;
    }
    for (int a = 0; a < n; ++a) {
        MessageRow &row = rows[a];
        row.firstOfRun = a == 0 || senders[a - 1] != senders[a];
        row.lastOfRun = a == n - 1 || senders[a + 1] != senders[a];
        row.endsRun = row.lastOfRun || rows[a + 1].dayKey != row.dayKey;
        row.startsDay = a == 0 || (!row.dayKey.isEmpty() && rows[a - 1].dayKey != row.dayKey);
    }
    const int unread = firstUnreadIndex(messages, myId);
    if (unread >= 0)
        rows[unread].unreadDivider = true;
    return rows;
}
