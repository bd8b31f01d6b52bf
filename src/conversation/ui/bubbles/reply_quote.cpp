/*
 * Looks up the message a reply points to and draws it as a tinted box with a bar, a title and some
 * text. The constructor settles the texts and colours, layout() breaks the texts to a width and
 * stores the lines, and paint() draws those lines into the rectangle it is given. Painted before
 * any layout(), the quote has its box and bar but no text.
 */
#include "conversation/ui/bubbles/reply_quote.h"

#include "conversation/chat_provider.h"
#include "conversation/one_time_teaser.h"
#include "conversation/ui/bubbles/bubble_text.h"
#include "core/ui/theme/app_theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr double kBarWidth = 3.5;
constexpr int kPadX = 10;
constexpr int kPadY = 6;
constexpr double kTitleSize = 12;
constexpr double kTextSize = 12;

} // namespace

std::optional<ChatMessage> ReplyQuote::findTarget(const ChatMessage &message, const ChatProvider *chat,
    const std::function<std::optional<ChatMessage>(qint64)> &find)
{
    const std::optional<qint64> replyTo = message.replyToId();
    if (!chat || !replyTo)
        return std::nullopt;
    // A supplied lookup has the last word: when it finds nothing, the chat's list is not searched.
    if (find)
        return find(*replyTo);
    for (const ChatMessage &candidate : chat->messageList()) {
        // Both sides are optionals, and replyTo is known to be set, so a candidate without an id
        // never matches.
        if (candidate.id() == replyTo)
            return candidate;
    }
    return std::nullopt;
}

ReplyQuote::ReplyQuote(
    const ChatMessage &target, bool isMe, qint64 myId, const QString &hintText, const ColorScheme &scheme)
    : m_isMe(isMe)
{
    // m_targetId has a meaning only while m_hasId is set.
    if (const std::optional<qint64> id = target.id()) {
        m_targetId = *id;
        m_hasId = true;
    }
    m_title = target.senderName();
    // A hint such as "Name..." becomes "Name"; the dots are removed wherever they occur.
    if (m_title.isEmpty()) {
        m_title = hintText;
        m_title.remove(QStringLiteral("..."));
    }
    // A one-time message is quoted by its teaser in place of its text, and the comparison tells
    // the teaser whether the reader sent it.
    m_text = target.isOneTime() ? oneTimeTeaser(target, target.senderId() == myId) : target.text();

    m_bar = isMe ? withOpacity(Qt::white, 0.6) : scheme.primary;
    m_fill = isMe ? withOpacity(scheme.onPrimaryContainer, 0.08) : withOpacity(scheme.onSurface, 0.05);
    m_titleColour = isMe ? QColor(Qt::white) : scheme.primary;
    m_textColour = BubbleText::mainColour(isMe, scheme);
}

QSize ReplyQuote::layout(int width)
{
    const double inner = width - kBarWidth - 2 * kPadX;
    const QFont titleFont = BubbleText::font(kTitleSize, true);
    const QFont textFont = BubbleText::font(kTextSize);
    m_lines = BubbleText::fitLines(m_title, titleFont, inner, 1);
    const QStringList body = BubbleText::fitLines(m_text, textFont, inner, 2);
    double used = 0;
    for (const QString &line : m_lines)
        used = std::max(used, QFontMetricsF(titleFont).horizontalAdvance(line));
    for (const QString &line : body)
        used = std::max(used, QFontMetricsF(textFont).horizontalAdvance(line));
    const double height
        = QFontMetricsF(titleFont).height() * m_lines.size() + QFontMetricsF(textFont).height() * body.size();
    // Appended only now, because the height above counts m_lines as title lines alone. paint()
    // relies on the title being first.
    m_lines.append(body);
    // The quote shrinks to its widest line: 80 gives 80 + 3.5 + 20 = 103.5, so 104, and never more
    // than the width offered.
    return { std::min(width, int(std::ceil(used + kBarWidth + 2 * kPadX))),
        int(std::ceil(height)) + 2 * kPadY };
}

void ReplyQuote::paint(QPainter &painter, const QRect &rect) const
{
    painter.save();
    QPainterPath box;
    box.addRoundedRect(rect, 10, 10);
    // The bar is a plain rectangle, and the clip rounds its outer corners with the box.
    painter.setClipPath(box);
    painter.fillRect(rect, m_fill);
    painter.fillRect(QRectF(rect.left(), rect.top(), kBarWidth, rect.height()), m_bar);
    painter.restore();

    const QFont titleFont = BubbleText::font(kTitleSize, true);
    const QFont textFont = BubbleText::font(kTextSize);
    // The same insets as in layout(), so the lines fitted there also fit here.
    const QRectF inner = QRectF(rect).adjusted(kBarWidth + kPadX, kPadY, -kPadX, -kPadY);
    if (m_lines.isEmpty())
        return;
    BubbleText::drawLines(painter, inner, { m_lines.first() }, titleFont, m_titleColour);
    const double titleHeight = QFontMetricsF(titleFont).height();
    BubbleText::drawLines(
        painter, inner.adjusted(0, titleHeight, 0, 0), m_lines.mid(1), textFont, m_textColour);
}
