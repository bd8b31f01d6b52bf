#pragma once

class QColor;
class QLabel;
class QString;
class QWidget;
struct TextStyle;

// A word-wrapping label in one of the theme's text roles and one colour.
QLabel *themedLabel(const QString &text, const TextStyle &style, const QColor &color, QWidget *parent);

// The colour of a widget's text. It is the widget's own from then on: a
// change of the application palette no longer reaches it, so screens set it
// again when they restyle.
void setTextColor(QWidget *widget, const QColor &color);
