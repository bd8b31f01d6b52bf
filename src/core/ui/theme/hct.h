#pragma once

#include <QRgb>

// A colour as CAM16 hue and chroma with CIE L* as its tone: the colour space
// the tonal palettes of the theme are built in. Equal tone steps are equal
// steps of perceived lightness, whatever the hue, which is what keeps text on
// a tone-40 container readable for every seed colour.
class Hct
{
public:
    static Hct fromArgb(QRgb argb);
    // The displayable colour nearest to the request: the hue and tone are
    // kept, the chroma is lowered until the colour fits into sRGB.
    static Hct from(double hue, double chroma, double tone);

    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }
    double tone() const { return m_tone; }
    QRgb toArgb() const { return m_argb; }

private:
    explicit Hct(QRgb argb);

    double m_hue = 0;
    double m_chroma = 0;
    double m_tone = 0;
    QRgb m_argb = 0;
};
