#pragma once

#include "core/store/chat_message.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>

class ChatProvider;

// The pinned bar's state: the conversation's pinned messages (oldest
// first) and the one shown. The bar changes when the server's "pin_message"
// frame changes the list, never when the user asks for an unpin.
class PinnedMessageBarView : public QObject
{
    Q_OBJECT
public:
    explicit PinnedMessageBarView(ChatProvider *provider = nullptr, QObject *parent = nullptr);
    ~PinnedMessageBarView() override;

    // The messages whose "is_pinned" is set, in list order: what the chat
    // screen hands the bar on every rebuild.
    static QList<ChatMessage> pinnedMessages(const QList<ChatMessage> &messages);
    // What the bar and its sheet show of a pinned message: its text, or a
    // one-time message's teaser.
    static QString shownText(const ChatMessage &message, qint64 myId);

    void setPinned(const QList<ChatMessage> &pinned);
    const QList<ChatMessage> &pinned() const { return m_pinned; }
    int count() const { return int(m_pinned.size()); }
    // Clamped to the last pinned message when the list shrinks below it.
    int currentIndex() const { return m_currentIndex; }
    // prefix + " (i/n)"
    QString title(const QString &prefix) const;
    QString currentText() const;

    void next();
    void previous();
    // Scrolls the list to the shown message (or to `message`).
    void open();
    void open(const ChatMessage &message);
    // Asks the server to unpin; the bar follows the "pin_message" frame.
    QCoro::Task<void> unpin(ChatMessage message);

Q_SIGNALS:
    void changed();

private:
    qint64 myId() const;

    QPointer<ChatProvider> m_provider;
    QList<ChatMessage> m_pinned;
    int m_currentIndex = 0;
};
