/*
 * Draws a message box with a soft shadow in a widget that lets clicks through. The widget is
 * larger than the visible box by kShadow on each side, so place() and paintEvent() must use the
 * same margins. It starts with opacity 0 and shows nothing until setOpacity() raises it.
 */
#include "core/ui/navigation/snack_bar.h"

#include "core/ui/theme/app_theme.h"

#include <QPainter>

SnackBar::SnackBar(const QString &text, const QColor &background, const QColor &foreground, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_background(background)
    , m_foreground(foreground)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("snackBar"));
    setAccessibleName(text);
    m_font = AppTheme::font(AppTheme::current().text().bodyMedium);
    m_font.setBold(true);
}

void SnackBar::setOpacity(double opacity)
{
    m_opacity = opacity;
    update();
}

void SnackBar::place(const QRect &area)
{
    const int maxWidth = qMin(672, area.width() - 32);
    const QFontMetrics fm(m_font);
    const int textWidth = fm.horizontalAdvance(m_text);
    // The lower bound is capped by maxWidth, as qBound() needs min <= max: an area 300 wide gives
    // 268 for both.
    const int width = qBound(qMin(344, maxWidth), textWidth + 2 * kPadX + 2 * kShadow, maxWidth);
    const QRect textRect
        = fm.boundingRect(QRect(0, 0, width - 2 * kPadX - 2 * kShadow, 10000), Qt::TextWordWrap, m_text);
    const int height = qMax(48, textRect.height() + 2 * kPadY) + 2 * kShadow;
    // Adding kShadow back puts the box, not its shadow, 16 px above the foot.
    setGeometry(area.x() + (area.width() - width) / 2, area.bottom() - 16 - height + kShadow, width, height);
}

void SnackBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_opacity);
    const QRectF box = QRectF(rect()).adjusted(kShadow, kShadow, -kShadow, -kShadow);
    p.setPen(Qt::NoPen);
    // Overlapping layers add up, so the shadow darkens towards the box.
    for (int i = kShadow; i > 0; --i) {
        p.setBrush(QColor(0, 0, 0, 6));
        p.drawRoundedRect(box.adjusted(-i, -i + 2, i, i + 2), 12 + i, 12 + i);
    }
    p.setBrush(m_background);
    p.drawRoundedRect(box, 12, 12);
    p.setPen(m_foreground);
    p.setFont(m_font);
    p.drawText(box.adjusted(kPadX, kPadY, -kPadX, -kPadY),
        Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, m_text);
}
