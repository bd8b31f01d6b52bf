#pragma once

#include <QString>

#include <functional>

class QAbstractButton;
class QBoxLayout;
class QPushButton;
class QVariant;
class QVBoxLayout;
class QWidget;

// The top of the composer's bottom sheets: the title, when given. Returns the
// sheet's column, to which the caller adds its content.
QVBoxLayout *makeSheetColumn(QWidget *sheet, const QString &title);

// A sheet's list of choices under a divider, scrolling when long: the
// returned layout takes the rows that makeSheetChoice makes in `rows`.
QVBoxLayout *makeSheetChoices(QWidget *sheet, QVBoxLayout *column, QWidget **rows);
// One choice of that list: a flat row that never takes the editor's focus.
QPushButton *makeSheetChoice(const QString &text, const QString &name, QWidget *rows);

// Shows content as a bottom sheet (or a dialog) of the navigator that shows
// context; content is deleted when nothing shows context any more.
void openComposerSheet(QWidget *context, QWidget *content);
void openComposerDialog(QWidget *context, QWidget *content);
// Closes the overlay that shows content, if any.
void closeComposerOverlay(QWidget *content);

// The foot of a picker dialog: "Отмена" closes it with nothing, "OK" with
// what `picked` gives at that moment. Returns the OK button.
QAbstractButton *addPickerButtons(QBoxLayout *column, QWidget *dialog, std::function<QVariant()> picked);
