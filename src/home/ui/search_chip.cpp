/*
 * Draws an outlined pill with the icon and label centred in it as one group. sizeHint and
 * paintEvent cut the label to the same limit and reserve the same room for the icon, but sizeHint
 * measures in bold while paintEvent takes its weight from labelFont. The setters ask for a new
 * layout as well as a repaint.
 */
#include "home/ui/search_chip.h"

#include "core/ui/theme/app_theme.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr int kHeight = 34;
constexpr int kIconSize = 16;
constexpr int kPadding = 14;
// A label from the server (a sender's name) may be of any length.
constexpr int kMaxLabelWidth = 220;

} // namespace

SearchChip::SearchChip(const QString &text, const QColor &accent, char16_t icon, QWidget *parent)
    : QAbstractButton(parent)
    , m_accent(accent)
    , m_icon(icon)
{
    setText(text);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    // A click on a chip leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(kHeight);
}

void SearchChip::setSelected(bool selected)
{
    // Setting the same state again costs neither a layout pass nor a repaint.
    if (m_selected == selected)
        return;
    m_selected = selected;
    updateGeometry();
    update();
}

void SearchChip::setIcon(char16_t icon)
{
    m_icon = icon;
    updateGeometry();
    update();
}

QFont SearchChip::labelFont() const
{
    TextStyle style;
    style.size = 13;
    style.weight = m_selected ? QFont::Bold : QFont::Medium;
    return AppTheme::font(style);
}

QSize SearchChip::sizeHint() const
{
    // Sized for the bold label, so that selecting a chip does not move its row.
    TextStyle bold;
    bold.size = 13;
    bold.weight = QFont::Bold;
    const QFontMetrics metrics(AppTheme::font(bold));
    const int text = metrics.horizontalAdvance(metrics.elidedText(this->text(), Qt::ElideRight, kMaxLabelWidth));
    // The 6 is the gap between icon and label. With an icon and a bold label of 60 the hint is 28
    // + 22 + 60 = 110.
    const int icon = m_icon ? kIconSize + 6 : 0;
    return { kPadding * 2 + icon + text, kHeight };
}

void SearchChip::paintEvent(QPaintEvent *)
{
    const ColorScheme &c = AppTheme::current().scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts a one-pixel outline on pixel centres, so it stays crisp and inside
    // the widget.
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor ink = m_selected ? m_accent : c.onSurfaceVariant;
    p.setPen(QPen(m_selected ? m_accent : withOpacity(c.outline, 0.35), m_selected ? 1.5 : 1));
    // The hover tint applies only to an unselected chip; a selected one keeps its accent tint
    // under the mouse.
    p.setBrush(m_selected ? withOpacity(m_accent, 0.14) : (underMouse() ? withOpacity(c.onSurface, 0.05) : QColor(Qt::transparent)));
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);

    const QFont font = labelFont();
    const QFontMetrics metrics(font);
    const QString label = metrics.elidedText(text(), Qt::ElideRight, kMaxLabelWidth);
    const int textWidth = metrics.horizontalAdvance(label);
    const int icon = m_icon ? kIconSize + 6 : 0;
    // A medium label is centred in the room kept for the bold one: at width 110, a label of 56
    // with an icon starts the group at (110 - 56 - 22) / 2 = 16 and the label at 38.
    double x = (width() - textWidth - icon) / 2.0;
    if (m_icon) {
        p.setFont(AppTheme::iconFont(kIconSize));
        p.setPen(ink);
        p.drawText(QRectF(x, 0, kIconSize, height()), Qt::AlignCenter, QString(QChar(m_icon)));
        x += icon;
    }
    p.setFont(font);
    p.setPen(ink);
    p.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
        label);
}
