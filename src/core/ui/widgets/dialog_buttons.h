#pragma once

#include "core/ui/widgets/material_button.h"

class QBoxLayout;
class QHBoxLayout;
class QString;
class QWidget;

// The foot of a dialog: a row added to the dialog's column, its buttons
// right-aligned and 8 px apart in the order they are added (the cancel
// first, the dialog's action last).
QHBoxLayout *dialogButtonRow(QBoxLayout *column);

// A button of that row, owned by the dialog and named for tests.
MaterialButton *dialogButton(
    QHBoxLayout *row, const QString &text, const QString &name, MaterialButton::Style style, QWidget *dialog);
