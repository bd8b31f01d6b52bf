#include "conversation/ui/bubbles/bot_ui_card.h"

#include "conversation/ui/bubbles/bubble_footer.h"
#include "conversation/ui/bubbles/bubble_painter.h"
#include "conversation/ui/bubbles/bubble_text.h"
#include "core/ui/theme/app_theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr int kPadX = 16;
constexpr int kPadY = 12;
constexpr int kFooterGap = 4;
constexpr double kTimeSize = 10;

struct CardLayout : MessageBubble::Layout
{
    std::shared_ptr<BotUiCard::TextCard> card;
};

} // namespace

BotUiCard::TextCard::TextCard(QString text, QString timeText, BubbleStatus status, bool isMe, double fontSize,
    const ColorScheme &scheme)
    : m_text(std::move(text))
    , m_time(std::move(timeText))
    , m_status(isMe ? status : BubbleStatus::none)
    , m_isMe(isMe)
    , m_fontSize(fontSize)
    , m_fill(isMe ? scheme.primaryContainer : scheme.surfaceContainer)
    , m_border(isMe ? QColor(Qt::transparent) : withOpacity(scheme.outline, 0.15))
    , m_colour(isMe ? scheme.onPrimaryContainer : scheme.onSurface)
    , m_timeColour(withOpacity(isMe ? scheme.onPrimaryContainer : scheme.onSurface, 0.6))
{ }

QSize BotUiCard::TextCard::layout(int width)
{
    const QFont font = BubbleText::font(m_fontSize);
    const double inner = std::max(1, width - 2 * kPadX);
    // The whole text, every line of it.
    m_lines = BubbleText::fitLines(m_text, font, inner, std::numeric_limits<int>::max());
    double height = QFontMetricsF(font).height() * m_lines.size();
    if (!m_time.isEmpty() || m_status != BubbleStatus::none)
        height += kFooterGap + QFontMetricsF(BubbleText::font(kTimeSize)).height();
    // A card fills the width it is given.
    return { width, int(std::ceil(height)) + 2 * kPadY };
}

void BotUiCard::TextCard::paint(QPainter &painter, const QRect &rect) const
{
    painter.save();
    const QPainterPath path
        = BubblePainter::cardOutline(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), m_isMe, 18);
    painter.fillPath(path, m_fill);
    painter.setPen(QPen(m_border, 1));
    painter.drawPath(path);
    const QFont font = BubbleText::font(m_fontSize);
    const QRectF inner = QRectF(rect).adjusted(kPadX, kPadY, -kPadX, -kPadY);
    BubbleText::drawLines(painter, inner, m_lines, font, m_colour);
    if (!m_time.isEmpty() || m_status != BubbleStatus::none) {
        const QFont timeFont = BubbleText::font(kTimeSize);
        const double h = QFontMetricsF(timeFont).height();
        const double statusWidth = BubbleFooter::statusWidth(m_status);
        const QRectF line(
            inner.left(), inner.bottom() - h, inner.width() - (statusWidth > 0 ? statusWidth + 4 : 0), h);
        painter.setFont(timeFont);
        painter.setPen(m_timeColour);
        painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter, m_time);
        if (statusWidth > 0)
            BubbleFooter::paintStatus(painter,
                QRectF(inner.right() - statusWidth, line.center().y() - statusWidth / 2, statusWidth,
                    statusWidth),
                m_status);
    }
    painter.restore();
}

BotUiCard::BotUiCard(BubbleInputs inputs)
    : MessageBubble(std::move(inputs))
{ }

std::unique_ptr<MessageBubble::Layout> BotUiCard::layout(int limit) const
{
    const BubbleInputs &in = inputs();
    auto built = std::make_unique<CardLayout>();
    built->card
        = std::make_shared<TextCard>(in.message.text(), in.timeText, in.status, in.isMe, 14, in.scheme);
    built->size = built->card->layout(limit);
    return built;
}

void BotUiCard::paintLayout(QPainter &painter, const Layout &base) const
{
    const auto &built = static_cast<const CardLayout &>(base);
    built.card->paint(painter, QRect(QPoint(), built.size));
}
