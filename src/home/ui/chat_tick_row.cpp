/*
 * Draws a checkable row by hand: a title on the left, elided to fit, and a tick box at the right
 * end. QAbstractButton supplies the toggling and holds the title and the checked state, so
 * painting only reads them back. Hover is not stored either: the paint asks underMouse(), and the
 * enter and leave handlers exist to request the repaint. A free helper puts a themed heading into
 * a column layout.
 */
#include "home/ui/chat_tick_row.h"

#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/icon_label.h"
#include "core/ui/widgets/themed_label.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>

ChatTickRow::ChatTickRow(const QString &title, bool ticked, QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setChecked(ticked);
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize ChatTickRow::sizeHint() const
{
    // With the Fixed vertical policy this height is binding, while the width is only a starting
    // point that the layout may stretch, or shrink down to the minimum hint.
    return { 200, kHeight };
}

QSize ChatTickRow::minimumSizeHint() const
{
    return { 80, kHeight };
}

void ChatTickRow::paintEvent(QPaintEvent *)
{
    const ColorScheme &c = AppTheme::current().scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(c.onSurface, 0.05));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    // Placed from the right edge, and the title gets what is left: in a row 200 wide the box
    // starts at 166, so the text has 166 - 12 - 8 = 146 pixels from x = 12.
    const QRectF box(width() - 12 - 22, (height() - 22) / 2.0, 22, 22);
    paintIcon(p, box, isChecked() ? MaterialIcons::checkBox : MaterialIcons::checkBoxOutlineBlank, 22,
        isChecked() ? c.primary : c.onSurfaceVariant);
    const QFont font = AppTheme::font({ 14, QFont::Normal });
    p.setFont(font);
    p.setPen(c.onSurface);
    // Names come from the server: drawn as they are, never as markup, and
    // cut where the row ends.
    const QRectF textRect(12, 0, box.left() - 12 - 8, height());
    const QString shown = QFontMetrics(font).elidedText(text(), Qt::ElideRight, int(textRect.width()));
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
}

void ChatTickRow::enterEvent(QEnterEvent *event)
{
    update();
    QAbstractButton::enterEvent(event);
}

void ChatTickRow::leaveEvent(QEvent *event)
{
    update();
    QAbstractButton::leaveEvent(event);
}

void addTickSectionHeading(QBoxLayout *column, const QString &text, QWidget *parent)
{
    const ColorScheme &c = AppTheme::current().scheme();
    QLabel *heading = themedLabel(text, { 11, QFont::Bold, 1.0 }, c.onSurfaceVariant, parent);
    heading->setContentsMargins(12, 8, 12, 4);
    column->addWidget(heading);
}
