/*
 * Prepares text for painting: a font made through the theme, and a string flattened to one line.
 */
#include "home/ui/tile_text.h"

#include "core/ui/theme/app_theme.h"

QFont textFont(double size, QFont::Weight weight, double letterSpacing)
{
    TextStyle style;
    style.size = size;
    style.weight = weight;
    style.letterSpacing = letterSpacing;
    return AppTheme::font(style);
}

QString oneLine(QString text)
{
    // Replacement is one for one, so the length stays the same: a carriage return and line feed
    // become two spaces.
    for (QChar &c : text) {
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return text;
}
