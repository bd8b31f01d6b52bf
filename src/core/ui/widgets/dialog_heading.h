#pragma once

class QBoxLayout;
class QColor;
class QLabel;
class QString;
class QWidget;

// The head of a dialog: its icon (24 px, in the given colour) and its title
// in the headline font, a row added to the dialog's column. Returns the
// title.
QLabel *addDialogHeading(
    QBoxLayout *column, char16_t icon, const QColor &iconColor, const QString &text, QWidget *dialog);
