/*
 * Lays out and paints a card with an optional square picture on the left and up to three blocks of
 * text beside it. layout() breaks the texts for a width and fixes the height; paint() draws the
 * kept lines, so it needs a layout() for the same width first. The picture is not held here: the
 * caller passes it to each paint(), and a null one gives the tinted box.
 */
#include "conversation/ui/bubbles/link_preview_card.h"

#include "conversation/ui/bubbles/bubble_text.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr double kSiteSize = 11;
constexpr double kTitleSize = 13;
constexpr double kDescriptionSize = 11;
constexpr int kTitleLines = 2;
constexpr int kLineGap = 2;

double lineHeight(double size, bool bold = false)
{
    return QFontMetricsF(BubbleText::font(size, bold)).height();
}

} // namespace

LinkPreviewCard::LinkPreviewCard(LinkPreview preview, bool isMe, const ColorScheme &scheme)
    : m_preview(std::move(preview))
    , m_fill(isMe ? withOpacity(Qt::black, 0.2) : scheme.surfaceContainerLow)
    , m_text(BubbleText::mainColour(isMe, scheme))
    , m_secondary(BubbleText::secondaryColour(isMe, scheme))
    , m_site(BubbleText::linkColour(isMe, scheme))
    , m_pictureTint(isMe ? withOpacity(Qt::white, 0.15) : withOpacity(scheme.primary, 0.1))
{ }

QSize LinkPreviewCard::pictureDisplaySize(double devicePixelRatio)
{
    // Ratios below 1 count as 1, so the side is never under 64; a ratio of 1.5 gives 96.
    const int side = int(std::ceil(kPicture * std::max(1.0, devicePixelRatio)));
    return { side, side };
}

QSize LinkPreviewCard::layout(int width)
{
    m_width = width;
    // Room depends on the preview naming a picture, not on one being loaded, so the card keeps its
    // size when the picture arrives.
    const int pictureRoom = hasPicture() ? kPicture + kGap : 0;
    // With a picture, a width of 300 leaves 300 - 20 - 74 = 206 for the texts.
    const double text = std::max(10, width - 2 * kPad - pictureRoom);
    // An empty text gets an empty list, so it adds neither height nor a gap.
    m_siteLines = m_preview.siteName.isEmpty()
        ? QStringList()
        : BubbleText::fitLines(m_preview.siteName, BubbleText::font(kSiteSize, true), text, 1);
    m_titleLines = m_preview.title.isEmpty()
        ? QStringList()
        : BubbleText::fitLines(m_preview.title, BubbleText::font(kTitleSize, true), text, kTitleLines);
    m_descriptionLines = m_preview.description.isEmpty()
        ? QStringList()
        : BubbleText::fitLines(
            m_preview.description, BubbleText::font(kDescriptionSize), text, kMaxDescriptionLines);
    double height = lineHeight(kSiteSize, true) * m_siteLines.size()
        + lineHeight(kTitleSize, true) * m_titleLines.size()
        + lineHeight(kDescriptionSize) * m_descriptionLines.size();
    const int blocks
        = int(!m_siteLines.isEmpty()) + int(!m_titleLines.isEmpty()) + int(!m_descriptionLines.isEmpty());
    // Gaps lie only between blocks that have lines: three blocks take 2 gaps, 4 px. The max stops
    // a card without texts from getting a negative gap.
    height += kLineGap * std::max(0, blocks - 1);
    if (hasPicture())
        height = std::max<double>(height, kPicture);
    m_height = int(std::ceil(height)) + 2 * kPad;
    return { width, m_height };
}

void LinkPreviewCard::paint(QPainter &painter, const QRect &rect, const QImage &picture) const
{
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect), 12, 12);
    // Intersecting keeps a clip the caller has already set.
    painter.setClipPath(clip, Qt::IntersectClip);
    painter.fillRect(rect, m_fill);

    double left = rect.left() + kPad;
    if (hasPicture()) {
        const QRectF box(left, rect.top() + (rect.height() - kPicture) / 2.0, kPicture, kPicture);
        QPainterPath rounded;
        rounded.addRoundedRect(box, 8, 8);
        // A nested save, so that the picture's own clip is gone before the texts are drawn.
        painter.save();
        painter.setClipPath(rounded, Qt::IntersectClip);
        if (!picture.isNull()) {
            // Cover the box, cropping the picture's middle.
            const QSizeF source = picture.size();
            // The crop is found at the covering size and scaled back to source pixels. A 200 x 100
            // picture covers the box at 128 x 64, so sx is 1.5625 and the crop starts at 32 *
            // 1.5625 = 50 and is 100 wide: the middle square.
            const QSizeF cover = source.scaled(box.size(), Qt::KeepAspectRatioByExpanding);
            const double sx = source.width() / cover.width();
            const double sy = source.height() / cover.height();
            const QRectF crop((cover.width() - box.width()) / 2 * sx,
                (cover.height() - box.height()) / 2 * sy, box.width() * sx, box.height() * sy);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(box, picture, crop);
        } else {
            painter.fillRect(box, m_pictureTint);
            BubbleText::drawIcon(painter, box.adjusted(20, 20, -20, -20), MaterialIcons::photo, m_secondary);
        }
        painter.restore();
        left = box.right() + kGap;
    }

    // QRect::right() is left + width - 1, so the 1 is added back to get the text width layout()
    // used.
    const double textWidth = rect.right() + 1 - kPad - left;
    double y = rect.top() + kPad;
    // Draws one block and moves y below it. It measures with the same lineHeight() as layout(), so
    // the blocks fill the height reserved there; an empty block leaves y alone.
    const auto block = [&](const QStringList &lines, double size, bool bold, const QColor &colour) {
        if (lines.isEmpty())
            return;
        const double h = lineHeight(size, bold) * lines.size();
        BubbleText::drawLines(
            painter, QRectF(left, y, textWidth, h), lines, BubbleText::font(size, bold), colour);
        y += h + kLineGap;
    };
    block(m_siteLines, kSiteSize, true, m_site);
    block(m_titleLines, kTitleSize, true, m_text);
    block(m_descriptionLines, kDescriptionSize, false, m_secondary);
    painter.restore();
}
