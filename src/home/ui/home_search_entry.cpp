/*
 * Paints a button that looks like a search field and reacts to the pointer only by changing its
 * fill. The hint is kept as the button's text and shortened at each paint, so it follows the
 * current width. Painting goes from both ends: the icon takes the left, the optional badge the
 * right, and the hint gets what remains. The badge is only drawn; this class does not bind the
 * shortcut.
 */
#include "home/ui/home_search_entry.h"

#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"

#include <QPainter>

namespace {
const QString kBadge = QStringLiteral("Ctrl K");
}

HomeSearchEntry::HomeSearchEntry(const QString &hint, bool desktop, QWidget *parent)
    : QAbstractButton(parent)
    , m_desktop(desktop)
{
    setObjectName(QStringLiteral("searchEntry"));
    setText(hint);
    // Assistive tools get this sentence in place of the visible hint.
    setAccessibleName(QStringLiteral("Открыть расширенный поиск по чатам и контактам"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize HomeSearchEntry::sizeHint() const
{
    return { 280, kHeight };
}

QSize HomeSearchEntry::minimumSizeHint() const
{
    return { 120, kHeight };
}

void HomeSearchEntry::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_hovered ? c.surfaceContainerHighest : c.surfaceContainerHigh);
    p.drawRoundedRect(QRectF(rect()), 14, 14);

    p.setFont(AppTheme::iconFont(20));
    p.setPen(c.onSurfaceVariant);
    p.drawText(QRectF(12, 0, 22, height()), Qt::AlignCenter, QString(QChar(MaterialIcons::search)));

    // The right limit for the hint, moved left when a badge is drawn. At width 280 it is 268; a
    // badge 50 wide then starts at 218 and leaves the limit at 210, so the hint gets 210 - 42 =
    // 168.
    double right = width() - 12;
    if (m_desktop) {
        const QFont badgeFont = AppTheme::font({ 11, QFont::DemiBold });
        const double badgeWidth = QFontMetricsF(badgeFont).horizontalAdvance(kBadge) + 12;
        const QRectF badge(right - badgeWidth, (height() - 20) / 2.0, badgeWidth, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(c.onSurface, 0.08));
        p.drawRoundedRect(badge, 6, 6);
        p.setFont(badgeFont);
        p.setPen(c.onSurfaceVariant);
        p.drawText(badge, Qt::AlignCenter, kBadge);
        right = badge.left() - 8;
    }
    const QFont hintFont = AppTheme::font(theme.text().bodyLarge);
    p.setFont(hintFont);
    p.setPen(c.onSurfaceVariant);
    // The hint starts 8 pixels after the icon's box (12 + 22 + 8). A very narrow entry gives a
    // width of 0, not a negative one.
    const QRectF hintRect(42, 0, std::max(0.0, right - 42), height());
    p.drawText(hintRect, Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetrics(hintFont).elidedText(text(), Qt::ElideRight, int(hintRect.width())));
}

void HomeSearchEntry::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void HomeSearchEntry::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}
