#pragma once

#include "core/store/chat_message.h"

#include <QColor>
#include <QRect>
#include <QStringList>

#include <functional>
#include <optional>

class ChatProvider;
class QPainter;
struct ColorScheme;

// The quote of the message a bubble replies to: a box with a bar on its left,
// the quoted sender and up to two lines of the quoted text. A one-time
// target shows its teaser title (oneTimeTeaser) in place of its text, which
// must stay unread.
class ReplyQuote
{
public:
    // The first listed message whose "id" is this message's "reply_to_id";
    // none when there is no such id or the target is not loaded.
    static std::optional<ChatMessage> findTarget(const ChatMessage &message, const ChatProvider *chat,
        const std::function<std::optional<ChatMessage>(qint64)> &find = {});

    // myId decides whose one-time target it is; hintText stands for a
    // missing sender name ("Сообщение...": the dots are dropped).
    ReplyQuote(const ChatMessage &target, bool isMe, qint64 myId, const QString &hintText,
        const ColorScheme &scheme);

    qint64 targetId() const { return m_targetId; }
    bool hasTargetId() const { return m_hasId; }
    const QString &title() const { return m_title; }
    const QString &text() const { return m_text; }

    // The quote's size when it may be `width` wide.
    QSize layout(int width);
    void paint(QPainter &painter, const QRect &rect) const;

    // Space between the quote and what follows it.
    static constexpr int kGapBelow = 8;

private:
    qint64 m_targetId = 0;
    bool m_hasId = false;
    bool m_isMe = false;
    QString m_title, m_text;
    QStringList m_lines;
    QColor m_bar, m_fill, m_titleColour, m_textColour;
};
