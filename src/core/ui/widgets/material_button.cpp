/*
 * Paints a pill button by hand on top of QAbstractButton, which supplies the clicks, the text and
 * the pressed state. The setters store a value and ask for a repaint, plus a new layout where the
 * width can change. paintEvent() then picks colours by style, dims them when disabled or busy, and
 * draws pill, state tint, icon and text in that order. The ring of the busy state is a child
 * widget that paintEvent() colours and places in the icon's slot.
 */
#include "core/ui/widgets/material_button.h"

#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/icon_label.h"
#include "core/ui/widgets/progress_ring.h"

#include <QEnterEvent>
#include <QPainter>

namespace {
constexpr int kHeight = 40;
constexpr int kIconSize = 18;
constexpr int kIconGap = 8;

int horizontalPadding(MaterialButton::Style style)
{
    return style == MaterialButton::Style::text ? 12 : 24;
}
} // namespace

MaterialButton::MaterialButton(const QString &text, Style style, QWidget *parent)
    : QAbstractButton(parent)
    , m_style(style)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFont(AppTheme::font(AppTheme::current().text().labelLarge));
}

void MaterialButton::setIconGlyph(char16_t codePoint)
{
    m_icon = codePoint;
    updateGeometry();
    update();
}

void MaterialButton::setAccentColor(const QColor &color)
{
    m_accent = color;
    update();
}

// Also controls the enabled state: ending busy enables the button whatever it was before, so a
// caller that wants it disabled must do that afterwards. Repeating the current value changes
// nothing.
void MaterialButton::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    // The ring is made on first use, then hidden and shown again.
    if (busy && !m_ring) {
        m_ring = new ProgressRing(kIconSize, this);
        m_ring->setObjectName(QStringLiteral("busyRing"));
    }
    if (m_ring)
        m_ring->setVisible(busy);
    setEnabled(!busy);
    updateGeometry();
    update();
}

QColor MaterialButton::accent() const
{
    return m_accent.isValid() ? m_accent : AppTheme::current().scheme().primary;
}

QSize MaterialButton::sizeHint() const
{
    const QFontMetrics fm(font());
    int width = fm.horizontalAdvance(text()) + 2 * horizontalPadding(m_style);
    // Icon and ring share one slot, so going busy widens only a button without an icon. A filled
    // button with text 60 wide asks for 60 + 48 = 108, or 134 with the slot.
    if (m_icon || m_busy)
        width += kIconSize + kIconGap;
    return { width, kHeight };
}

QSize MaterialButton::minimumSizeHint() const
{
    return { kHeight, kHeight };
}

void MaterialButton::paintEvent(QPaintEvent *)
{
    const ColorScheme &c = AppTheme::current().scheme();
    const bool enabled = isEnabled() || m_busy;
    QColor background = Qt::transparent;
    QColor foreground = accent();
    QColor border = Qt::transparent;
    switch (m_style) {
    case Style::filled:
        background = accent();
        // The theme has no matching text colour for a custom accent, so its HSL lightness decides:
        // pure red has 0.5 and gets white text, a pale tint at 0.8 gets black.
        foreground = m_accent.isValid()
            ? (m_accent.lightnessF() > 0.6 ? QColor(Qt::black) : QColor(Qt::white))
            : c.onPrimary;
        break;
    case Style::tonal:
        background = c.secondaryContainer;
        foreground = c.onSecondaryContainer;
        break;
    case Style::outlined:
        border = m_accent.isValid() ? withOpacity(m_accent, 0.6) : c.outline;
        break;
    case Style::text:
        break;
    }
    if (!enabled || m_busy) {
        // Transparent stands for "not drawn" here. The tests keep dimming from giving a text
        // button a background or a filled one a border.
        if (background != Qt::transparent)
            background = withOpacity(c.onSurface, 0.12);
        if (border != Qt::transparent)
            border = withOpacity(c.onSurface, 0.12);
        foreground = withOpacity(c.onSurface, 0.38);
    }

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the centre of the 1 px outline on pixel centres and keeps the line
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = box.height() / 2;
    p.setPen(border == Qt::transparent ? QPen(Qt::NoPen) : QPen(border, 1));
    p.setBrush(background);
    p.drawRoundedRect(box, radius, radius);
    // State layer: hover, press and keyboard focus tint the button with its text colour.
    const double state = isDown() ? 0.12 : (hasFocus() ? 0.12 : (m_hovered ? 0.08 : 0.0));
    if (enabled && !m_busy && state > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(foreground, state));
        p.drawRoundedRect(box, radius, radius);
    }

    const QFontMetrics fm(font());
    const bool hasIcon = m_icon || m_busy;
    const int contentWidth = fm.horizontalAdvance(text()) + (hasIcon ? kIconSize + kIconGap : 0);
    // Icon and text are centred together in the real width; the padding counts only in sizeHint().
    // At 134 wide with content 86, the icon starts at 24 and the text at 50.
    int x = (width() - contentWidth) / 2;
    if (hasIcon) {
        const QRect iconRect(x, (height() - kIconSize) / 2, kIconSize, kIconSize);
        if (m_busy && m_ring) {
            m_ring->setColor(foreground);
            // Placed during painting so that the ring follows the same x as the text, whatever the
            // button's size.
            m_ring->setGeometry(iconRect);
        } else {
            paintIcon(p, iconRect, m_icon, kIconSize, foreground);
        }
        x += kIconSize + kIconGap;
    }
    p.setPen(foreground);
    p.setFont(font());
    p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

void MaterialButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void MaterialButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}
