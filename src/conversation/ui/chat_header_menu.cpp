/*
 * Shows a column of rows in a popup and lets the keyboard move through them. Hover and taps belong
 * to the rows; the menu tracks the keyboard's current row, -1 until an arrow key is pressed. Once
 * hidden, it deletes itself, so holders need a guarded pointer.
 */
#include "conversation/ui/chat_header_menu.h"

#include "conversation/ui/chat_header_menu_row.h"
#include "core/ui/theme/app_theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

ChatHeaderMenu::ChatHeaderMenu(QWidget *parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    setObjectName(QStringLiteral("chatMenu"));
    // Without a translucent window the corners outside the rounded outline would be filled.
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
}

void ChatHeaderMenu::addRow(ChatHeaderMenuRow *row)
{
    m_rows.append(row);
    layout()->addWidget(row);
}

void ChatHeaderMenu::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // An empty menu leaves here too, which keeps the modulo below from dividing by zero.
    if (m_rows.isEmpty()
        || (key != Qt::Key_Up && key != Qt::Key_Down && key != Qt::Key_Return && key != Qt::Key_Enter)) {
        QFrame::keyPressEvent(event);
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (m_current >= 0)
            m_rows.at(m_current)->activate();
        return;
    }
    const int n = int(m_rows.size());
    // Up adds n - 1 instead of subtracting 1, so the value stays non-negative: with 5 rows, Up
    // from 0 gives 4 and Down from 4 gives 0. The first press enters at the top or the bottom.
    const int next = m_current < 0 ? (key == Qt::Key_Down ? 0 : n - 1)
                                   : (m_current + (key == Qt::Key_Down ? 1 : n - 1)) % n;
    if (m_current >= 0)
        m_rows.at(m_current)->setCurrent(false);
    m_current = next;
    m_rows.at(m_current)->setCurrent(true);
}

void ChatHeaderMenu::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    deleteLater();
}

void ChatHeaderMenu::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &colors = AppTheme::current().scheme();
    p.setPen(QPen(colors.outlineVariant, 1));
    p.setBrush(colors.surfaceContainer);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}
