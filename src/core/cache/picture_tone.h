#pragma once

#include <QColor>
#include <QString>

#include <optional>

// How light a colour or a picture is, for choosing what goes over it.

// The WCAG 2.0 relative luminance of a colour's red, green and blue (its
// alpha is not used): 0 for black, 1 for white.
double relativeLuminance(const QColor &color);

// Above this luminance a background counts as light.
inline constexpr double kLightLuminanceAbove = 0.5;
inline bool isLightLuminance(double luminance)
{
    return luminance > kLightLuminanceAbove;
}

// The longest side a picture is decoded at for its tone: enough to average
// over the whole picture, small enough that a large photo costs little.
inline constexpr int kToneDecodeSide = 64;

// The average opaque colour of the picture in a file, over the whole picture.
// It is decoded at a reduced size (a JPEG's decoder skips the detail itself),
// so this is cheap enough for the UI thread. None, with the reason in `error`
// when given, for a file that cannot be read or decoded, or whose full-size
// picture would exceed Qt's image allocation limit.
std::optional<QColor> averagePictureColor(const QString &path, QString *error = nullptr);
