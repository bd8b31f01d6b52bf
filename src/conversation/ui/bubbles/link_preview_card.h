#pragma once

#include "core/cache/link_preview_service.h"
#include "core/ui/theme/color_scheme.h"

#include <QColor>
#include <QSize>
#include <QStringList>

class QImage;
class QPainter;
class QRect;

// The card of a page's preview: its picture (when the page names one) beside
// the texts, the site's name, the title (13, bold, at most 2 lines) and the
// description (11, the secondary colour, at most 3 lines, ended by "…"), in a
// box clipped to a radius of 12 (own: black at 20 %; others: the low
// surface-container colour).
class LinkPreviewCard
{
public:
    static constexpr int kPad = 10;
    static constexpr int kPicture = 64;
    static constexpr int kGap = 10;
    static constexpr int kMaxDescriptionLines = 3;

    LinkPreviewCard(LinkPreview preview, bool isMe, const ColorScheme &scheme);

    const LinkPreview &preview() const { return m_preview; }
    bool hasPicture() const { return !m_preview.imageUrl.isEmpty(); }
    // The picture's box at this device pixel ratio: the size it is decoded at.
    static QSize pictureDisplaySize(double devicePixelRatio);

    // The card takes the whole width it is given.
    QSize layout(int width);
    // `picture`, when not null, fills its box (cropped to cover it); a null
    // one leaves a tinted box with a picture glyph.
    void paint(QPainter &painter, const QRect &rect, const QImage &picture) const;

    const QStringList &titleLines() const { return m_titleLines; }
    const QStringList &descriptionLines() const { return m_descriptionLines; }

private:
    LinkPreview m_preview;
    QStringList m_siteLines, m_titleLines, m_descriptionLines;
    QColor m_fill, m_text, m_secondary, m_site, m_pictureTint;
    int m_width = 0;
    int m_height = 0;
};
