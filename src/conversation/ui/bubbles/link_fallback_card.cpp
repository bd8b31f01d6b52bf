/*
 * Draws a rounded card for a link: a round badge, two blocks of text and an arrow. layout() breaks
 * both texts into lines for a given width and keeps them, and paint() draws those kept lines
 * without breaking them again. So layout() has to run first, and again whenever the width changes.
 * The colours are worked out once in the constructor, so a card keeps the scheme it was built
 * with.
 */
#include "conversation/ui/bubbles/link_fallback_card.h"

#include "conversation/ui/bubbles/bubble_text.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#include <cmath>

namespace {

constexpr int kPad = 12;
constexpr int kBadge = 36;
constexpr int kGap = 12;
constexpr int kArrow = 16;
constexpr double kLabelSize = 13;
constexpr double kLinkSize = 11;

} // namespace

QString LinkFallbackCard::label(const QString &link)
{
    const QUrl url(link, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() ? url.host() : link;
}

LinkFallbackCard::LinkFallbackCard(QString link, bool isMe, const ColorScheme &scheme)
    : m_link(std::move(link))
    , m_fill(isMe ? withOpacity(Qt::black, 0.2) : scheme.surfaceContainerLow)
    , m_border(withOpacity(BubbleText::mainColour(isMe, scheme), 0.2))
    , m_text(BubbleText::mainColour(isMe, scheme))
    , m_secondary(BubbleText::secondaryColour(isMe, scheme))
    , m_badge(isMe ? withOpacity(Qt::white, 0.2) : withOpacity(scheme.primary, 0.15))
{ }

QSize LinkFallbackCard::layout(int width)
{
    m_width = width;
    // What the paddings, badge, arrow and two gaps leave: a width of 300 gives 300 - 24 - 36 - 24
    // - 16 = 200. The floor of 10 keeps the width positive in a very narrow card.
    const double text = std::max(10, width - 2 * kPad - kBadge - 2 * kGap - kArrow);
    m_labelLines = BubbleText::fitLines(label(m_link), BubbleText::font(kLabelSize, true), text, 2);
    m_linkLines = BubbleText::fitLines(m_link, BubbleText::font(kLinkSize), text, 2);
    const double height = QFontMetricsF(BubbleText::font(kLabelSize, true)).height() * m_labelLines.size()
        + QFontMetricsF(BubbleText::font(kLinkSize)).height() * m_linkLines.size();
    // The badge sets the least content height, so the card is never lower than 36 + 24 = 60.
    return { width, int(std::ceil(std::max<double>(height, kBadge))) + 2 * kPad };
}

void LinkFallbackCard::paint(QPainter &painter, const QRect &rect) const
{
    painter.save();
    QPainterPath path;
    // Half a pixel inwards keeps the whole 1 px border inside the rect.
    path.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(path, m_fill);
    painter.setPen(QPen(m_border, 1));
    painter.drawPath(path);

    const QRectF badge(rect.left() + kPad, rect.center().y() - kBadge / 2.0, kBadge, kBadge);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_badge);
    painter.drawEllipse(badge);
    BubbleText::drawIcon(painter, badge.adjusted(8, 8, -8, -8), MaterialIcons::link, m_text);

    const double left = badge.right() + kGap;
    const double textWidth = rect.right() - kPad - kArrow - kGap - left;
    const QFont labelFont = BubbleText::font(kLabelSize, true);
    const double labelHeight = QFontMetricsF(labelFont).height() * m_labelLines.size();
    const double linkHeight = QFontMetricsF(BubbleText::font(kLinkSize)).height() * m_linkLines.size();
    // The two blocks are centred as one, with the link directly below the label.
    const double top = rect.center().y() - (labelHeight + linkHeight) / 2;
    BubbleText::drawLines(
        painter, QRectF(left, top, textWidth, labelHeight), m_labelLines, labelFont, m_text);
    BubbleText::drawLines(painter, QRectF(left, top + labelHeight, textWidth, linkHeight), m_linkLines,
        BubbleText::font(kLinkSize), m_secondary);
    BubbleText::drawIcon(painter,
        QRectF(rect.right() - kPad - kArrow, rect.center().y() - kArrow / 2.0, kArrow, kArrow),
        MaterialIcons::arrowForward, m_secondary);
    painter.restore();
}
