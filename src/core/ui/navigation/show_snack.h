#pragma once

#include <QString>

class QColor;
class QWidget;

// A floating message for 4 s at the bottom of the window that shows state:
// red for errors, the theme's primary colour otherwise. Nothing happens when
// state is no longer shown (closed, or never pushed).
void showSnack(QWidget *state, const QString &text, bool isError = false);
// A success on green, as the screens report a finished action.
void showSuccessSnack(QWidget *state, const QString &text);
// The same on a background of the caller's choice.
void showSnack(QWidget *state, const QString &text, const QColor &background);
