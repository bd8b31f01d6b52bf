/*
 * Solves a tone on first request and remembers it, so the const tone() writes to the hash and
 * concurrent calls need a lock.
 */
#include "core/ui/theme/tonal_palette.h"

#include "core/ui/theme/hct.h"

TonalPalette::TonalPalette(double hue, double chroma)
    : m_hue(hue)
    , m_chroma(chroma)
{ }

QRgb TonalPalette::tone(int tone) const
{
    auto it = m_cache.constFind(tone);
    if (it != m_cache.constEnd())
        return *it;
    const QRgb argb = Hct::from(m_hue, m_chroma, tone).toArgb();
    m_cache.insert(tone, argb);
    return argb;
}
