/*
 * Lays out a single row of a close button, the count label and the two actions, and passes each
 * button's click on as one of the bar's own signals. It keeps no selection: the owner pushes the
 * number in through setCount(), which writes the label and switches the actions on or off. The
 * children sit on top of the background and the lower edge that paintEvent() draws.
 */
#include "conversation/ui/message_list_selection_bar.h"

#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/icon_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

MessageListSelectionBar::MessageListSelectionBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("selectionBar"));
    setFixedHeight(kHeight);
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    auto *close = new IconButton(MaterialIcons::close, this);
    close->setObjectName(QStringLiteral("closeSelection"));
    close->setColor(c.onSurface);
    row->addWidget(close);
    m_count = new QLabel(this);
    m_count->setFont(AppTheme::font(theme.text().titleMedium));
    // The stretch gives the label the spare width, which pushes copy and delete to the right edge.
    row->addWidget(m_count, 1);
    m_copy = new IconButton(MaterialIcons::contentCopy, this);
    m_copy->setObjectName(QStringLiteral("copySelection"));
    m_copy->setToolTip(QStringLiteral("Копировать выделенное"));
    m_copy->setColor(c.onSurface);
    row->addWidget(m_copy);
    m_delete = new IconButton(MaterialIcons::deleteOutline, this);
    m_delete->setObjectName(QStringLiteral("deleteSelection"));
    m_delete->setToolTip(QStringLiteral("Удалить выделенное"));
    m_delete->setColor(c.error);
    row->addWidget(m_delete);
    connect(close, &QAbstractButton::clicked, this, &MessageListSelectionBar::closeClicked);
    connect(m_copy, &QAbstractButton::clicked, this, &MessageListSelectionBar::copyClicked);
    connect(m_delete, &QAbstractButton::clicked, this, &MessageListSelectionBar::deleteClicked);
    // Gives the label its text and disables both actions before the owner sends a first count.
    setCount(0);
}

void MessageListSelectionBar::setCount(int count)
{
    m_count->setText(QStringLiteral("Выбрано: ") + QString::number(count));
    m_copy->setEnabled(count > 0);
    m_delete->setEnabled(count > 0);
}

QString MessageListSelectionBar::countText() const
{
    return m_count->text();
}

void MessageListSelectionBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const ColorScheme &c = AppTheme::current().scheme();
    painter.fillRect(rect(), c.surfaceContainerHigh);
    painter.setPen(c.outlineVariant);
    // QRect's bottom is top + height - 1, so at a height of 56 the line runs at y 55, inside the
    // bar.
    painter.drawLine(rect().bottomLeft(), rect().bottomRight());
}
