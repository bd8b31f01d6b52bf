#include "conversation/ui/bubbles/bubble_footer.h"

#include "conversation/ui/bubbles/bubble_text.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

constexpr double kEditedSize = 9.5;
constexpr double kIconSize = 12;
constexpr double kTimeSize = 10;
constexpr double kGap = 4;
const QString kEdited = QStringLiteral("изм.");

} // namespace

BubbleFooter::BubbleFooter(const BubbleInputs &inputs)
    : m_edited(inputs.message.isEdited())
    , m_disappearing(inputs.message.expireIn() > 0)
    , m_isMe(inputs.isMe)
    , m_time(inputs.timeText)
    , m_status(inputs.isMe ? inputs.status : BubbleStatus::none)
    , m_colour(withOpacity(inputs.isMe ? QColor(Qt::white) : inputs.scheme.onSurface, 0.55))
{ }

double BubbleFooter::statusWidth(BubbleStatus status)
{
    switch (status) {
    case BubbleStatus::none:
        return 0;
    case BubbleStatus::pending:
        return 13;
    default:
        return 14;
    }
}

void BubbleFooter::paintStatus(QPainter &painter, const QRectF &rect, BubbleStatus status)
{
    switch (status) {
    case BubbleStatus::none:
        return;
    case BubbleStatus::pending:
        BubbleText::drawIcon(painter, rect, MaterialIcons::schedule, withOpacity(Qt::white, 0.6));
        return;
    case BubbleStatus::read:
        BubbleText::drawIcon(painter, rect, MaterialIcons::doneAll, Qt::white);
        return;
    case BubbleStatus::delivered:
        BubbleText::drawIcon(painter, rect, MaterialIcons::doneAll, withOpacity(Qt::white, 0.6));
        return;
    case BubbleStatus::sent:
        BubbleText::drawIcon(painter, rect, MaterialIcons::done, withOpacity(Qt::white, 0.6));
        return;
    case BubbleStatus::error:
        BubbleText::drawIcon(painter, rect, MaterialIcons::error, Qt::white);
        return;
    }
}

QSize BubbleFooter::size() const
{
    double width = 0;
    double height = QFontMetricsF(BubbleText::font(kTimeSize)).height();
    if (m_edited)
        width += QFontMetricsF(BubbleText::font(kEditedSize, false, true)).horizontalAdvance(kEdited) + kGap;
    if (m_disappearing)
        width += kIconSize + kGap;
    width += QFontMetricsF(BubbleText::font(kTimeSize)).horizontalAdvance(m_time);
    if (m_status != BubbleStatus::none) {
        width += kGap + statusWidth(m_status);
        height = std::max(height, statusWidth(m_status));
    }
    return { int(std::ceil(width)), int(std::ceil(height)) };
}

void BubbleFooter::paint(QPainter &painter, const QRect &rect) const
{
    const QSize own = size();
    double x = rect.right() + 1 - own.width();
    const double h = own.height();
    const double y = rect.top();
    painter.save();
    painter.setPen(m_colour);
    if (m_edited) {
        const QFont font = BubbleText::font(kEditedSize, false, true);
        const double w = QFontMetricsF(font).horizontalAdvance(kEdited);
        painter.setFont(font);
        BubbleText::drawLine(painter, QRectF(x, y, w, h), Qt::AlignLeft | Qt::AlignVCenter, kEdited);
        x += w + kGap;
    }
    if (m_disappearing) {
        BubbleText::drawIcon(painter, QRectF(x, y + (h - kIconSize) / 2, kIconSize, kIconSize),
            MaterialIcons::timer, m_colour);
        x += kIconSize + kGap;
    }
    const QFont timeFont = BubbleText::font(kTimeSize);
    const double tw = QFontMetricsF(timeFont).horizontalAdvance(m_time);
    painter.setFont(timeFont);
    painter.setPen(m_colour);
    BubbleText::drawLine(painter, QRectF(x, y, tw + 1, h), Qt::AlignLeft | Qt::AlignVCenter, m_time);
    x += tw + kGap;
    if (m_status != BubbleStatus::none) {
        const double s = statusWidth(m_status);
        paintStatus(painter, QRectF(x, y + (h - s) / 2, s, s), m_status);
    }
    painter.restore();
}
