#include "conversation/scroll_down_button_view.h"

#include "conversation/chat_provider.h"
#include "conversation/chat_scroll_controller.h"
#include "conversation/message_rows.h"

ScrollDownButtonView::ScrollDownButtonView(ChatProvider *provider, QObject *parent)
    : QObject(parent)
{
    setProvider(provider);
}

ScrollDownButtonView::~ScrollDownButtonView() = default;

void ScrollDownButtonView::setProvider(ChatProvider *provider)
{
    disconnect(m_onScroll);
    disconnect(m_onChange);
    m_provider = provider;
    if (provider) {
        m_onScroll = connect(&provider->scrollController(), &ChatScrollController::positionChanged, this,
            &ScrollDownButtonView::update);
        m_onChange = connect(provider, &ChatProvider::changed, this, &ScrollDownButtonView::update);
    }
    update();
}

ChatProvider *ScrollDownButtonView::provider() const
{
    return m_provider;
}

QString ScrollDownButtonView::badgeText(int unreadCount)
{
    if (unreadCount <= 0)
        return {};
    return unreadCount > kBadgeLimit ? QStringLiteral("99+") : QString::number(unreadCount);
}

void ScrollDownButtonView::update()
{
    int unread = 0;
    bool away = false;
    if (m_provider) {
        for (const ChatMessage &message : m_provider->messageList()) {
            if (MessageRows::isUnread(message, m_provider->myId()))
                ++unread;
        }
        const ChatScrollController &scroll = m_provider->scrollController();
        away = scroll.hasPosition() && scroll.offset() > kShowBeyondPx;
    }
    const bool visible = away || unread > 0;
    if (visible == m_isVisible && unread == m_unreadCount)
        return;
    m_isVisible = visible;
    m_unreadCount = unread;
    Q_EMIT changed();
}

void ScrollDownButtonView::tap()
{
    if (!m_provider)
        return;
    const QList<ChatMessage> visible = m_provider->visibleMessages();
    const int first = MessageRows::firstUnreadIndex(visible, m_provider->myId());
    if (first < 0) {
        m_provider->scrollToBottomSoon();
        return;
    }
    m_provider->scrollController().scrollToIndex(int(visible.size()) - 1 - first, kJumpMs);
}
