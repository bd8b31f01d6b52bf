#pragma once

#include <QColor>
#include <QImage>

#include <cstdlib>

// How many pixels of the picture show this colour, give or take `slack` in
// each channel: whether a picture of one colour was painted, and how much of
// it is in view.
inline int pixelsNear(const QImage &image, QColor colour, int slack)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += std::abs(c.red() - colour.red()) <= slack && std::abs(c.green() - colour.green()) <= slack
                && std::abs(c.blue() - colour.blue()) <= slack;
        }
    }
    return count;
}
