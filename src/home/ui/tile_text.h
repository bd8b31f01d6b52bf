#pragma once

#include <QFont>
#include <QString>

// Text helpers of the painted rows of the home and the search page.

// The theme's font at a size, weight and letter spacing.
QFont textFont(double size, QFont::Weight weight, double letterSpacing = 0);
// Server texts stay on one line: their line breaks become spaces.
QString oneLine(QString text);
