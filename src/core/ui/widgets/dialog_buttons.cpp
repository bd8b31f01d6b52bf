/*
 * Builds the foot of a dialog in two steps: the row first, then each button appended to it.
 */
#include "core/ui/widgets/dialog_buttons.h"

#include <QHBoxLayout>

QHBoxLayout *dialogButtonRow(QBoxLayout *column)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    // Added before the buttons, the stretch takes the spare width.
    row->addStretch(1);
    column->addLayout(row);
    return row;
}

MaterialButton *dialogButton(
    QHBoxLayout *row, const QString &text, const QString &name, MaterialButton::Style style, QWidget *dialog)
{
    auto *button = new MaterialButton(text, style, dialog);
    button->setObjectName(name);
    row->addWidget(button);
    return button;
}
