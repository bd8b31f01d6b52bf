#pragma once

#include <QString>

class QVBoxLayout;
class QWidget;

// The top of the composer's bottom sheets: the title, when given. Returns the
// sheet's column, to which the caller adds its content.
QVBoxLayout *makeSheetColumn(QWidget *sheet, const QString &title);

// Shows content as a bottom sheet (or a dialog) of the navigator that shows
// context; content is deleted when nothing shows context any more.
void openComposerSheet(QWidget *context, QWidget *content);
void openComposerDialog(QWidget *context, QWidget *content);
// Closes the overlay that shows content, if any.
void closeComposerOverlay(QWidget *content);
