/*
 * Draws one tappable menu entry: leading icon, elided text and an optional trailing mark. The
 * setters store a value and request a repaint, and paintEvent works out colours and positions from
 * the stored state. Loading is the exception: it uses a child ProgressRing placed over the icon's
 * box, which has to be moved whenever the row's size changes.
 */
#include "home/ui/chat_menu_row.h"

#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/icon_label.h"
#include "core/ui/widgets/progress_ring.h"

#include <QPainter>

namespace {

constexpr int kHeight = 52;
constexpr int kIconBox = 24;
constexpr int kPadding = 20;
constexpr int kGap = 16;

} // namespace

ChatMenuRow::ChatMenuRow(char16_t icon, const QString &text, std::function<void()> onTap, QWidget *parent)
    : TapRow(std::move(onTap), parent)
    , m_icon(icon)
    , m_text(text)
{
    // The text is painted, not held by a label, so assistive tools learn it from here; setText()
    // has to keep it in step.
    setAccessibleName(text);
    setMinimumHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ChatMenuRow::setText(const QString &text)
{
    m_text = text;
    setAccessibleName(text);
    update();
}

void ChatMenuRow::setIcon(char16_t icon)
{
    m_icon = icon;
    update();
}

void ChatMenuRow::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void ChatMenuRow::setIconColor(const QColor &color)
{
    m_iconColor = color;
    update();
}

void ChatMenuRow::setBold(bool bold)
{
    m_bold = bold;
    update();
}

// Icon 0 removes the mark and gives its space back to the text.
void ChatMenuRow::setTrailing(char16_t icon, const QColor &color)
{
    m_trailing = icon;
    m_trailingColor = color;
    update();
}

// Swaps the icon for a spinner. The ring is built on first use and afterwards hidden and reused.
// This does not disable the row; a caller who wants that must do it separately.
void ChatMenuRow::setLoading(bool loading)
{
    m_loading = loading;
    if (loading && !m_ring) {
        m_ring = new ProgressRing(18, this);
        m_ring->resize(m_ring->sizeHint());
    }
    if (m_ring) {
        // Centres the ring in the icon's box: a ring 18 wide lands at x = 20 + (24 - 18) / 2 = 23.
        m_ring->move(kPadding + (kIconBox - m_ring->width()) / 2, (height() - m_ring->height()) / 2);
        m_ring->setVisible(loading);
    }
    update();
}

QSize ChatMenuRow::sizeHint() const
{
    return { 280, kHeight };
}

void ChatMenuRow::resizeEvent(QResizeEvent *event)
{
    TapRow::resizeEvent(event);
    // The ring's vertical position depends on the height, so it is centred again after a resize.
    if (m_ring)
        m_ring->move(kPadding + (kIconBox - m_ring->width()) / 2, (height() - m_ring->height()) / 2);
}

void ChatMenuRow::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hovered() && isEnabled())
        p.fillRect(rect(), withOpacity(c.onSurface, 0.06));
    // Disabled beats a custom colour, which beats the theme's default. The icon follows the text
    // unless it has its own colour and the row is enabled.
    const QColor textColor = !isEnabled() ? c.onSurfaceVariant : m_color.isValid() ? m_color : c.onSurface;
    const QColor iconColor = m_iconColor.isValid() && isEnabled() ? m_iconColor : textColor;
    const QRectF iconBox(kPadding, (height() - kIconBox) / 2.0, kIconBox, kIconBox);
    if (!m_loading)
        paintIcon(p, iconBox, m_icon, kIconBox, iconColor);
    // Right edge of the text, moved inwards when there is a mark. At width 280 it is 260; a mark
    // takes 236 to 260 and the text then ends at 220.
    int right = width() - kPadding;
    if (m_trailing != 0) {
        const QRectF mark(right - kIconBox, (height() - kIconBox) / 2.0, kIconBox, kIconBox);
        paintIcon(p, mark, m_trailing, kIconBox, m_trailingColor);
        right -= kIconBox + kGap;
    }
    TextStyle style = theme.text().bodyLarge;
    if (m_bold)
        style.weight = QFont::Bold;
    const QFont font = AppTheme::font(style);
    p.setFont(font);
    p.setPen(textColor);
    // The text begins at 20 + 24 + 16 = 60, also while loading, so it does not jump when the ring
    // replaces the icon.
    const int left = int(iconBox.right()) + kGap;
    const QRect textBox(left, 0, std::max(0, right - left), height());
    // Drawn, never handed to a label: a folder's name is the server's text.
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetrics(font).elidedText(m_text, Qt::ElideRight, textBox.width()));
}
