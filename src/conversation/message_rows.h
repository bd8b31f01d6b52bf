#pragma once

#include "core/store/chat_message.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// Which bubble shows a message: the first kind that fits, in this order.
enum class BubbleKind { oneTime, poll, botUi, voiceNote, media, text };

// The delivery mark of a message. Failed sends get their own mark: the
// conversation keeps them as "error", and a tick would tell the user that
// they went out.
enum class StatusIcon { pending, read, delivered, sent, error };

// What the list shows for one message, worked out from it and its
// neighbours once per change of the list (never while painting).
struct MessageRow
{
    ChatMessage message;
    qint64 id = 0;
    BubbleKind kind = BubbleKind::text;
    StatusIcon status = StatusIcon::sent;
    bool isMine = false;
    bool firstOfRun = false;
    bool lastOfRun = false;
    // The last of its sender's run on its day.
    bool endsRun = false;
    bool startsDay = false;
    bool isOneTime = false;
    // The oldest unread message from someone else: the divider sits above it.
    bool unreadDivider = false;
    QString dayKey;
    QString timeText;
    QString dayText;

    bool showsDaySeparator() const { return startsDay && !dayText.isEmpty(); }
    int spacingAbove() const { return firstOfRun ? 8 : 2; }
    int spacingBelow() const { return endsRun ? 6 : 2; }

    // Everything but the message's own fields: whether a row looks different.
    bool sameLayout(const MessageRow &other) const;
    friend bool operator==(const MessageRow &a, const MessageRow &b)
    {
        return a.sameLayout(b) && a.message == b.message;
    }
};

// Builds the rows of a list of messages (oldest first). The labels of each
// day and time of day are made once and kept for later builds, and so are
// the rows of the last build: a list that only grew at an end or changed in a
// stretch (a live message, an older page, an edit) reads only the messages
// of that stretch; the rest are taken over with what they derive from their
// neighbours, worked out again only beside the stretch.
class MessageRows
{
public:
    QList<MessageRow> build(const QList<ChatMessage> &messages, qint64 myId, const QDate &today);

    static BubbleKind bubbleKind(const ChatMessage &message);
    static StatusIcon statusIcon(const ChatMessage &message);
    // From someone else and "is_read" 0. An absent "is_read" is no claim
    // that the message is unread.
    static bool isUnread(const ChatMessage &message, qint64 myId);
    // The index of the oldest unread message from someone else; -1 when none.
    static int firstUnreadIndex(const QList<ChatMessage> &messages, qint64 myId);

private:
    struct Labels
    {
        QString dayKey;
        QString timeText;
        QString dayText;
    };
    Labels labelsOf(const QString &time);
    // The local time of a UTC time (invalid for an invalid one).
    QDateTime localTimeOf(const QDateTime &utc);
    void forgetBuilt();

    // A day's key and label (by its Julian day), and a time of day's label
    // (by its minute): the parts of the labels that many messages share.
    QHash<qint64, std::pair<QString, QString>> m_dayLabels;
    QHash<int, QString> m_timeLabels;
    // The local zone's offset from UTC at the start of each UTC hour (by its
    // count since 1970) read so far; none when it could not be read.
    QHash<qint64, std::optional<int>> m_hourOffsets;
    QDate m_today;

    // The last build: its messages, rows (before any divider was moved),
    // senders and which were unread, for myId.
    QList<ChatMessage> m_builtFrom;
    QList<MessageRow> m_built;
    QList<qint64> m_senders;
    QList<bool> m_unread;
    qint64 m_myId = 0;
};
