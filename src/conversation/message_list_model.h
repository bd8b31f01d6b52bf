#pragma once

#include "conversation/message_rows.h"

#include <QAbstractListModel>
#include <QDate>
#include <QList>
#include <QPointer>

class ChatProvider;
class Clock;
class ClockTimer;

// The rows of the message list, oldest at the top, following a provider's
// visible messages. Each change of the provider reaches the views as row
// removals, inserts and changes, never as a reset: a live message inserts
// one row, an older page inserts rows above the ones shown, and a row is
// reported changed when its message or what the list derives from its
// neighbours changed. The derived values are worked out once per change, and
// again at local midnight on the clock, when "today" becomes "yesterday".
class MessageListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        MessageIdRole = Qt::UserRole + 1,
    };

    explicit MessageListModel(Clock &clock, QObject *parent = nullptr);
    ~MessageListModel() override;

    // Follows `provider` (nullptr: none) from now on.
    void setProvider(ChatProvider *provider);
    // Applies this list (oldest first) as the new content.
    void setMessages(const QList<ChatMessage> &messages, qint64 myId, const QDate &today);

    int rowCount(const QModelIndex &parent = {}) const override;
    // The display role gives what may be shown of the text (a one-time
    // message's teaser, never its text).
    QVariant data(const QModelIndex &index, int role) const override;

    const QList<MessageRow> &rows() const { return m_rows; }
    const MessageRow &row(int index) const { return m_rows.at(index); }
    // -1 when no row has this id.
    int rowOfId(qint64 id) const;
    // The row the unread divider stands above; -1 when none. The divider
    // stays above the message where the unread ones began while that message
    // is listed, also once the list has marked them read; an unread message
    // above it takes it over.
    int unreadRow() const { return m_unreadRow; }

Q_SIGNALS:
    // A change was applied (also one that changed no row).
    void updated();

private:
    void followProvider();
    // The local date on the clock; rearms the midnight timer when it moved on.
    QDate today();
    void apply(QList<MessageRow> next);
    void keepDividerInPlace(QList<MessageRow> &rows);

    Clock &m_clock;
    ClockTimer *m_midnight;
    QDate m_timerDay;
    QPointer<ChatProvider> m_provider;
    QMetaObject::Connection m_connection;
    MessageRows m_builder;
    QList<MessageRow> m_rows;
    QList<ChatMessage> m_source;
    qint64 m_myId = 0;
    QDate m_today;
    int m_unreadRow = -1;
    // The message the divider stands above (0: none yet).
    qint64 m_dividerId = 0;
};
