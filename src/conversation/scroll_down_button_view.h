#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

class ChatProvider;

// The jump control's state: whether it shows, and the unread count on its
// badge. It shows while the viewport is more than 150 pixels away from the
// newest end (where it jumps to) and, wherever the viewport is, while
// anything is unread: a chat that opens at its newest end with unread
// messages above still offers the jump to the first of them.
class ScrollDownButtonView : public QObject
{
    Q_OBJECT
public:
    static constexpr double kShowBeyondPx = 150;
    static constexpr int kJumpMs = 250;
    static constexpr int kBadgeLimit = 99;

    explicit ScrollDownButtonView(ChatProvider *provider = nullptr, QObject *parent = nullptr);
    ~ScrollDownButtonView() override;

    // The listeners move to this provider and its scroll controller.
    void setProvider(ChatProvider *provider);
    ChatProvider *provider() const;

    bool isVisible() const { return m_isVisible; }
    // Unread messages from others in the whole list, search or not.
    int unreadCount() const { return m_unreadCount; }
    // "" for none, the count, or "99+" above 99.
    static QString badgeText(int unreadCount);

    // Puts the first unread visible message in the middle of the viewport,
    // or, with none, goes to the newest end.
    void tap();

Q_SIGNALS:
    // Visibility or the unread count changed: the button rebuilds.
    void changed();

private:
    void update();

    QPointer<ChatProvider> m_provider;
    QMetaObject::Connection m_onScroll;
    QMetaObject::Connection m_onChange;
    bool m_isVisible = false;
    int m_unreadCount = 0;
};
