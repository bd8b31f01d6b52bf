/*
 * Holds the pinned messages and the index of the one on show, steps through them in a circle, and
 * passes jumps and unpinning to the provider, doing nothing when that is null. setPinned()
 * replaces the list and pulls the index back into range, which the methods that read the current
 * message rely on.
 */
#include "conversation/pinned_message_bar_view.h"

#include "conversation/chat_provider.h"
#include "conversation/one_time_teaser.h"

PinnedMessageBarView::PinnedMessageBarView(ChatProvider *provider, QObject *parent)
    : QObject(parent)
    , m_provider(provider)
{ }

PinnedMessageBarView::~PinnedMessageBarView() = default;

QList<ChatMessage> PinnedMessageBarView::pinnedMessages(const QList<ChatMessage> &messages)
{
    QList<ChatMessage> pinned;
    for (const ChatMessage &message : messages) {
        if (message.isPinned())
            pinned.append(message);
    }
    return pinned;
}

QString PinnedMessageBarView::shownText(const ChatMessage &message, qint64 myId)
{
    if (message.isOneTime())
        return oneTimeTeaser(message, message.senderId() == myId);
    return message.json().value(QLatin1String("text")).toString();
}

qint64 PinnedMessageBarView::myId() const
{
    return m_provider ? m_provider->myId() : 0;
}

void PinnedMessageBarView::setPinned(const QList<ChatMessage> &pinned)
{
    m_pinned = pinned;
    // The index keeps its position, not its message: at 4, a new list of three moves it to 2, an
    // empty one to 0.
    if (m_currentIndex >= m_pinned.size())
        m_currentIndex = std::max(0, int(m_pinned.size()) - 1);
    Q_EMIT changed();
}

QString PinnedMessageBarView::title(const QString &prefix) const
{
    return prefix + QStringLiteral(" (") + QString::number(m_currentIndex + 1) + QLatin1Char('/')
        + QString::number(m_pinned.size()) + QLatin1Char(')');
}

QString PinnedMessageBarView::currentText() const
{
    return m_pinned.isEmpty() ? QString() : shownText(m_pinned.at(m_currentIndex), myId());
}

void PinnedMessageBarView::next()
{
    if (m_pinned.isEmpty())
        return;
    m_currentIndex = (m_currentIndex + 1) % int(m_pinned.size());
    Q_EMIT changed();
}

void PinnedMessageBarView::previous()
{
    if (m_pinned.isEmpty())
        return;
    const int n = int(m_pinned.size());
    // Adding n first keeps the remainder from going negative: at 0 of 3, (0 + 3 - 1) % 3 gives 2,
    // the last.
    m_currentIndex = (m_currentIndex + n - 1) % n;
    Q_EMIT changed();
}

void PinnedMessageBarView::open()
{
    if (!m_pinned.isEmpty())
        open(m_pinned.at(m_currentIndex));
}

void PinnedMessageBarView::open(const ChatMessage &message)
{
    if (m_provider)
        m_provider->scrollToMessage(message.id().value_or(0));
}

// The message is taken by value, so the coroutine owns its copy while it waits.
QCoro::Task<void> PinnedMessageBarView::unpin(ChatMessage message)
{
    if (m_provider)
        co_await m_provider->togglePin(message.id().value_or(0), true);
}
