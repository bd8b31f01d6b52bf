#pragma once

#include <QHash>
#include <QRgb>

// One hue and chroma at every tone from 0 (black) to 100 (white).
class TonalPalette
{
public:
    TonalPalette(double hue, double chroma);

    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }
    QRgb tone(int tone) const;

private:
    double m_hue;
    double m_chroma;
    mutable QHash<int, QRgb> m_cache;
};
