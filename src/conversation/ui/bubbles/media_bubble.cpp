/*
 * Shows a message's attachment (picture, album, video, sticker, file or error tile) in a bubble
 * with optional sender, quote, caption, time row and reactions. layout() computes every rectangle
 * and the list of controls from the inputs and what the image cache holds; paintLayout() draws
 * from that result and asks the cache for pictures it lacks. When a picture loads or fails, the
 * cache's signal has the layout built again, now with the real size. activate() handles a tapped
 * control by opening a viewer, opening the file or following the quote.
 */
#include "conversation/ui/bubbles/media_bubble.h"

#include "conversation/chat_provider.h"
#include "conversation/conversation_log.h"
#include "conversation/ui/bubbles/bubble_footer.h"
#include "conversation/ui/bubbles/bubble_frame.h"
#include "conversation/ui/bubbles/bubble_style.h"
#include "conversation/ui/bubbles/bubble_text.h"
#include "conversation/ui/bubbles/reactions_row.h"
#include "conversation/ui/bubbles/reply_quote.h"
#include "core/app/locale_provider.h"
#include "core/app/screen_registry.h"
#include "core/async/detach.h"
#include "core/cache/file_cache.h"
#include "core/cache/network_image_cache.h"
#include "core/cache/runnable_file.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/show_snack.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/haptics.h"
#include "media/media_routes.h"
#include "media/ui/inline_video_player.h"
#include "media/ui/lottie_sticker.h"
#include "platform/url_launcher.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QUrl>

#include <optional>

namespace {

constexpr int kSide = 12; // text inset from the outline
constexpr int kMaxVideoWidth = 400;
constexpr int kMaxFileWidth = 300;
constexpr int kMaxErrorWidth = 260;
constexpr int kTileInset = 6; // file and error tiles inside the outline
constexpr int kTilePadding = 12;
constexpr int kStickerMargin = 4;
constexpr double kCaptionLineHeight = 1.35;
constexpr double kFooterTextSize = 10;

// The radii go clockwise from the top left. Qt counts arc angles anticlockwise from three o'clock,
// so each corner sweeps by -90 to keep the outline clockwise. A radius of 0 leaves a square
// corner.
QPainterPath roundedPath(const QRectF &r, double tl, double tr, double br, double bl)
{
    QPainterPath path;
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(r.left(), r.top() + tl);
    path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

QString footerText(const BubbleInputs &inputs)
{
    return inputs.timeText;
}

QFont footerFont()
{
    return BubbleText::font(kFooterTextSize, true);
}

// The time row's content width: the disappearing mark, the time, the status.
double footerContentWidth(const BubbleInputs &inputs)
{
    // The parts and gaps added here must match what paintFooterContent() draws, since layout()
    // sizes the time row from this sum.
    double width = QFontMetricsF(footerFont()).horizontalAdvance(footerText(inputs));
    if (inputs.message.expireIn() > 0)
        width += 11 + 4;
    if (inputs.isMe && inputs.status != BubbleStatus::none)
        width += 4 + BubbleFooter::statusWidth(inputs.status);
    return width;
}

// Draws from the left edge of rect, centring each part on its middle line. The caller places the
// row: x advances by the same steps footerContentWidth() adds up.
void paintFooterContent(
    QPainter &painter, const QRectF &rect, const BubbleInputs &inputs, const QColor &colour)
{
    double x = rect.left();
    const double midY = rect.center().y();
    if (inputs.message.expireIn() > 0) {
        BubbleText::drawIcon(painter, QRectF(x, midY - 5.5, 11, 11), MaterialIcons::timer, colour);
        x += 11 + 4;
    }
    painter.setFont(footerFont());
    painter.setPen(colour);
    const double timeWidth = QFontMetricsF(footerFont()).horizontalAdvance(footerText(inputs));
    painter.drawText(QRectF(x, rect.top(), timeWidth + 1, rect.height()), Qt::AlignVCenter | Qt::AlignLeft,
        footerText(inputs));
    x += timeWidth;
    if (inputs.isMe && inputs.status != BubbleStatus::none) {
        x += 4;
        const double w = BubbleFooter::statusWidth(inputs.status);
        BubbleFooter::paintStatus(painter, QRectF(x, midY - w / 2, w, w), inputs.status);
    }
}

void paintSpinner(QPainter &painter, const QPointF &centre, const QColor &colour)
{
    painter.save();
    painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // drawArc() takes sixteenths of a degree: three quarters of a circle, clockwise from the top.
    // It does not turn, as the angles are fixed.
    painter.drawArc(QRectF(centre.x() - 9, centre.y() - 9, 18, 18), 90 * 16, -270 * 16);
    painter.restore();
}

} // namespace

// The result of layout(), read back by paintLayout(). All rectangles are in the bubble's
// coordinates, with the frame's top left at 0, 0. Fields for parts the message lacks stay empty,
// and painting tests them to skip those parts.
struct MediaBubble::MediaLayout : MessageBubble::Layout
{
    BubbleStyle style;
    QRect frame;
    QString sender;
    QColor senderColour;
    QRect senderRect;
    std::optional<ReplyQuote> quote;
    QRect quoteRect;
    QRect media;
    QSize displaySize; // device pixels asked of the image cache
    QList<QRect> cells;
    QStringList fileLines;
    QStringList captionLines;
    QRect captionRect;
    double captionLineHeight = 0;
    QRect footerRect;
    bool overlayFooter = true;
    std::optional<ReactionsRow> reactions;
    QPoint reactionsAt;
};

// The base class takes the inputs by move before the members are set up, so the attachment is
// decided from this->inputs(); the parameter of the same name has already been moved from.
MediaBubble::MediaBubble(BubbleInputs inputs, BubbleServices services)
    : MessageBubble(std::move(inputs))
    , m_services(services)
    , m_attachment(
          MediaAttachment::decide(this->inputs().message.messageType(), this->inputs().message.fileUrl()))
    , m_watcher(std::make_unique<QObject>())
{
    // The picture's own size may change the layout: it is built again.
    auto mine = [this](const QString &url) {
        // The cache reports every picture it handles, so URLs of other bubbles are filtered out
        // here.
        if (m_attachment.urls.contains(url))
            changed(true);
    };
    // The watcher is the context object of these connections: when it is destroyed with the bubble
    // they end, and the lambda holding `this` is not called again.
    QObject::connect(&m_services.images, &NetworkImageCache::imageLoaded, m_watcher.get(), mine);
    QObject::connect(&m_services.images, &NetworkImageCache::imageFailed, m_watcher.get(), mine);
}

// Defined here, where LottieSticker is a complete type, as deleting it through its unique_ptr
// requires.
MediaBubble::~MediaBubble() = default;

bool MediaBubble::hasCaption() const
{
    return MediaAttachment::isCaption(inputs().message.text());
}

QSize MediaBubble::displaySize(const QSize &box) const
{
    // Rounded up to whole device pixels, so a side of 133 at a ratio of 1.5 asks for 200. Without
    // an application object the ratio is 1.
    const double ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    return QSize(qCeil(box.width() * ratio), qCeil(box.height() * ratio));
}

LottieSticker *MediaBubble::sticker() const
{
    // Built once and then reused, so the animation keeps its state between paints. For anything
    // but an animated sticker nothing is made and the result is null.
    if (!m_sticker && m_attachment.kind == MediaAttachment::Kind::sticker && m_attachment.animated) {
        m_sticker
            = std::make_unique<LottieSticker>(m_services.files, m_services.clock, m_attachment.urls.first());
        // Made on the first paint, which is const; its frames change the bubble.
        QObject::connect(m_sticker.get(), &LottieSticker::changed, m_watcher.get(),
            [self = const_cast<MediaBubble *>(this)] { self->changed(false); });
    }
    return m_sticker.get();
}

// Works in a fixed order. The media area comes first, because its width decides the bubble's; then
// y runs down through sender, quote, media, caption and time row. Reactions go below the frame,
// and the controls come last, when the rectangles are final.
std::unique_ptr<MessageBubble::Layout> MediaBubble::layout(int limit) const
{
    const BubbleInputs &in = inputs();
    auto out = std::make_unique<MediaLayout>();
    out->style = BubbleStyle::forMessage(in.isMe, in.tail, in.scheme);
    const bool caption = hasCaption();
    using Kind = MediaAttachment::Kind;

    // The media area's size decides the bubble's width.
    QSize media;
    switch (m_attachment.kind) {
    case Kind::none:
        media = QSize(qMin(limit, kMaxErrorWidth), 0);
        break;
    case Kind::video:
        media = QSize(qMin(limit, kMaxVideoWidth), InlineVideoPlayer::kHeight);
        break;
    case Kind::sticker:
        // An animated sticker has a margin of 4 on each side, which paintLayout() takes off again
        // before asking for a frame.
        media = m_attachment.animated
            ? QSize(kStickerSide + 2 * kStickerMargin, kStickerSide + 2 * kStickerMargin)
            : QSize(kStickerSide, kStickerSide);
        break;
    case Kind::image: {
        const QSize box(qMin(limit, kMaxVideoWidth), in.isWide ? kMaxMediaHeightWide : kMaxMediaHeight);
        // Kept in the layout because painting must look up and request the picture at this same
        // size; another size could miss the picture looked for here.
        out->displaySize = displaySize(box);
        const QImage held = m_services.images.peek(m_attachment.urls.first(), out->displaySize);
        // Not loaded yet: the placeholder takes the full width and a fixed height. The bubble may
        // change height once the picture arrives and the layout is rebuilt.
        if (held.isNull()) {
            media = QSize(box.width(), kPlaceholderHeight);
        } else {
            const double ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
            // Fits the picture to the box by its proportions, enlarging small ones too: 800 x 400
            // in a box of 400 x 300 becomes 400 x 200.
            media = (QSizeF(held.size()) / ratio).scaled(QSizeF(box), Qt::KeepAspectRatio).toSize();
            // Very flat or thin pictures still get an area big enough to see and tap: 400 x 4
            // becomes 400 x 40. The box is applied last, so it wins when the limit is below 80.
            media = media.expandedTo(QSize(80, 40)).boundedTo(box);
        }
        break;
    }
    case Kind::album: {
        const int width = qMin(limit, kMaxVideoWidth);
        // Two square columns share what the spacing leaves; the division rounds down.
        const int side = (width - kAlbumSpacing) / 2;
        // Rounds up, so five pictures take three rows and the last one stands alone on the left.
        const int rows = int((m_attachment.urls.size() + 1) / 2);
        media = QSize(width, rows * side + (rows - 1) * kAlbumSpacing);
        out->displaySize = displaySize(QSize(side, side));
        // Cells follow the order of the URLs: i % 2 is the column and i / 2 the row, so index 3 is
        // the second cell of the second row. They start relative to the media area and are moved
        // into place below.
        for (int i = 0; i < m_attachment.urls.size(); ++i)
            out->cells.append(
                QRect((i % 2) * (side + kAlbumSpacing), (i / 2) * (side + kAlbumSpacing), side, side));
        break;
    }
    case Kind::file: {
        const int width = qMin(limit, kMaxFileWidth);
        // The 28 and 12 are the icon and its gap as drawTile() draws them. At full width this
        // leaves 300 - 12 - 24 - 28 - 12 = 224.
        const int textWidth = width - 2 * kTileInset - 2 * kTilePadding - 28 - 12;
        // For a file, the message text serves as the name; an empty one gets a generic word so the
        // tile is never blank.
        const QString name = in.message.text().isEmpty() ? QStringLiteral("Файл") : in.message.text();
        out->fileLines = BubbleText::fitLines(name, BubbleText::font(13, true), textWidth, 2);
        const int textHeight
            = qCeil(out->fileLines.size() * QFontMetricsF(BubbleText::font(13, true)).lineSpacing());
        // The icon's 28 is the least height, so a short name does not squeeze it.
        media = QSize(width, 2 * kTileInset + 2 * kTilePadding + qMax(28, textHeight));
        break;
    }
    case Kind::error:
        // Leaves 24 inside the paddings, the size of the icon painted on the error tile.
        media = QSize(qMin(limit, kMaxErrorWidth), 2 * kTileInset + 2 * kTilePadding + 24);
        break;
    }
    // At least 120, even if the media or the limit is narrower.
    const int width = qMax(media.width(), 120);
    int y = 0;

    // Own messages in a group get the name line too, in white instead of the sender's colour.
    if (in.chat && in.chat->isGroup() && in.firstOfRun) {
        out->sender
            = in.message.senderName().isEmpty() ? QStringLiteral("Участник") : in.message.senderName();
        out->senderColour = in.isMe ? withOpacity(Qt::white, 0.9)
                                    : BubbleText::senderColour(in.message.senderName(), in.scheme);
        const int h = qCeil(QFontMetricsF(BubbleText::font(12.5, true)).height());
        out->senderRect = QRect(kSide, 8, width - 2 * kSide, h);
        // QRect::bottom() is top + height - 1, so + 1 gives the first free row; the 4 is the gap.
        // The same step is used after each part below.
        y = out->senderRect.bottom() + 1 + 4;
    }
    if (const std::optional<ChatMessage> target
        = ReplyQuote::findTarget(in.message, in.chat, in.findMessage)) {
        const QString hint = m_services.locale.translate(QStringLiteral("message_hint"));
        // Without a chat the user's own id is passed as 0.
        out->quote.emplace(*target, in.isMe, in.chat ? in.chat->myId() : 0, hint, in.scheme);
        const QSize size = out->quote->layout(width - 2 * kSide);
        out->quoteRect = QRect(QPoint(kSide, y + 8), size);
        y = out->quoteRect.bottom() + 1 + 8;
    }
    // Centres media narrower than the bubble: an 80 px picture in a bubble of 120 starts at 20.
    out->media = QRect(QPoint((width - media.width()) / 2, y), media);
    for (QRect &cell : out->cells)
        cell.translate(out->media.topLeft());
    y = out->media.bottom() + 1;

    const double footerWidth = footerContentWidth(in);
    const int footerHeight = qCeil(QFontMetricsF(footerFont()).height());
    if (caption) {
        const QFont font = BubbleText::font(in.fontSize);
        // Lines are spaced by the font size, not by the font's own metrics: size 16 gives 21.6 a
        // line, so three lines take 64.8, rounded up to 65. paintLayout() steps by the same value.
        out->captionLineHeight = in.fontSize * kCaptionLineHeight;
        out->captionLines = BubbleText::fitLines(in.message.text(), font, width - 2 * kSide, 1000);
        out->captionRect = QRect(
            kSide, y + 8, width - 2 * kSide, qCeil(out->captionLines.size() * out->captionLineHeight));
        y = out->captionRect.bottom() + 1 + 4;
        out->overlayFooter = false;
        // With a caption the time row has a line of its own under it, aligned right, and adds to
        // the height.
        out->footerRect = QRect(width - kSide - qCeil(footerWidth), y + 2, qCeil(footerWidth), footerHeight);
        y = out->footerRect.bottom() + 1 + 6;
    } else {
        // Without a caption the time sits in a small box over the media's lower right corner. The
        // 12 is 6 of padding on each side; y is not moved, so the box adds no height.
        const int boxWidth = qCeil(footerWidth) + 12;
        const int boxHeight = footerHeight + 4;
        out->footerRect = QRect(out->media.right() + 1 - 8 - boxWidth,
            out->media.bottom() + 1 - 6 - boxHeight, boxWidth, boxHeight);
    }
    // The frame ends before the reactions; only the bubble's whole size, below, includes them.
    out->frame = QRect(0, 0, width, y);

    QSize size(width, y);
    const QStringList reactionValues = ReactionsRow::values(in.message);
    if (!reactionValues.isEmpty()) {
        out->reactions.emplace(reactionValues, in.scheme);
        // The row is laid out within the bubble's width less a margin on each side, so reactions
        // never widen the bubble.
        const QSize row = out->reactions->layout(width - 2 * ReactionsRow::kMargin);
        out->reactionsAt = QPoint(ReactionsRow::kMargin, y + ReactionsRow::kMargin);
        size.setHeight(y + ReactionsRow::kMargin + row.height());
    }
    out->size = size;

    // Controls: pictures, videos and album cells open viewers; a file opens.
    switch (m_attachment.kind) {
    case Kind::image:
    case Kind::video: {
        BubbleControl cell;
        cell.kind = BubbleControl::Kind::mediaCell;
        cell.rect = out->media;
        cell.index = 0;
        cell.target = m_attachment.urls.first();
        out->controls.append(cell);
        break;
    }
    case Kind::album:
        for (int i = 0; i < out->cells.size(); ++i) {
            BubbleControl cell;
            cell.kind = BubbleControl::Kind::mediaCell;
            cell.rect = out->cells.at(i);
            // The cell's place in the URL list, which activate() uses to open the gallery at the
            // tapped picture.
            cell.index = i;
            cell.target = m_attachment.urls.at(i);
            out->controls.append(cell);
        }
        break;
    case Kind::file: {
        BubbleControl tile;
        tile.kind = BubbleControl::Kind::fileTile;
        // The same inset as the tile drawTile() paints, so the rim around it does not react to
        // taps.
        tile.rect = out->media.adjusted(kTileInset, kTileInset, -kTileInset, -kTileInset);
        tile.target = m_attachment.urls.first();
        out->controls.append(tile);
        break;
    }
    // Stickers, error tiles and messages without an attachment get no media control.
    default:
        break;
    }
    // A quote whose target has no id is still drawn, but cannot be tapped.
    if (out->quote && out->quote->hasTargetId()) {
        BubbleControl quote;
        quote.kind = BubbleControl::Kind::quote;
        quote.rect = out->quoteRect;
        quote.id = out->quote->targetId();
        out->controls.append(quote);
    }
    return out;
}

// The cast is unchecked, so `base` must come from this class's layout(). Painting also has side
// effects: it starts picture loads and creates the animated sticker.
void MediaBubble::paintLayout(QPainter &painter, const Layout &base) const
{
    const auto &out = static_cast<const MediaLayout &>(base);
    const BubbleInputs &in = inputs();
    const ColorScheme &scheme = in.scheme;
    BubbleFrame(out.style, QMargins()).paint(painter, out.frame);

    if (!out.sender.isEmpty()) {
        painter.setFont(BubbleText::font(12.5, true));
        painter.setPen(out.senderColour);
        painter.drawText(out.senderRect, Qt::AlignLeft | Qt::AlignVCenter, out.sender);
    }
    if (out.quote)
        out.quote->paint(painter, out.quoteRect);

    // The media area: rounded by 20 at the top; at the bottom square under a
    // caption, else 20 with 6 on the sender's side.
    const bool caption = !out.captionLines.isEmpty();
    const double mine = caption ? 0 : 6;
    const double other = caption ? 0 : 20;
    // The radii are passed bottom right first. An own bubble without a caption gets 6 there and 20
    // at the bottom left; others get the reverse.
    const QPainterPath clip
        = roundedPath(QRectF(out.media), 20, 20, in.isMe ? mine : other, in.isMe ? other : mine);
    NetworkImageCache &images = m_services.images;
    using Kind = MediaAttachment::Kind;

    // Draws one of three states: the picture, a broken-image glyph after a failure, or a spinner
    // while it waits. The last one also requests the picture, so loading starts when the bubble is
    // painted, not when it is laid out.
    auto drawPicture = [&](const QString &url, const QRect &box, const QPainterPath &shape) {
        const QImage image = images.peek(url, out.displaySize);
        painter.save();
        painter.setClipPath(shape);
        if (!image.isNull()) {
            // Shows the whole picture, without cropping, centred in its box: 200 x 100 in a cell
            // of 150 becomes 150 x 75, with 37.5 free above and below.
            const QSizeF shown = QSizeF(image.size()).scaled(QSizeF(box.size()), Qt::KeepAspectRatio);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(
                QRectF(box.left() + (box.width() - shown.width()) / 2,
                    box.top() + (box.height() - shown.height()) / 2, shown.width(), shown.height()),
                image);
        } else if (images.hasFailed(url)) {
            painter.fillPath(shape, withOpacity(scheme.surfaceContainerHighest, 0.3));
            BubbleText::drawIcon(painter, QRectF(box.center().x() - 16, box.center().y() - 16, 32, 32),
                MaterialIcons::brokenImage, QColor(158, 158, 158));
        } else {
            painter.fillPath(shape, withOpacity(scheme.surfaceContainer, 0.2));
            paintSpinner(painter, QRectF(box).center(), scheme.primary);
            images.request(url, out.displaySize);
        }
        painter.restore();
    };

    // Shared by the file and error tiles. It repeats the insets and paddings layout() reserved,
    // and centres the icon and the text block separately, so either may be the taller.
    auto drawTile = [&](char16_t icon, const QColor &iconColour, int iconSize, const QStringList &lines,
                        const QColor &fill, const QColor &textColour) {
        const QRectF tile = QRectF(out.media).adjusted(kTileInset, kTileInset, -kTileInset, -kTileInset);
        QPainterPath path;
        path.addRoundedRect(tile, 12, 12);
        painter.fillPath(path, fill);
        const QRectF inner = tile.adjusted(kTilePadding, kTilePadding, -kTilePadding, -kTilePadding);
        BubbleText::drawIcon(painter,
            QRectF(inner.left(), inner.center().y() - iconSize / 2.0, iconSize, iconSize), icon, iconColour);
        const QFont font = BubbleText::font(13, true);
        const double textHeight = lines.size() * QFontMetricsF(font).lineSpacing();
        BubbleText::drawLines(painter,
            QRectF(inner.left() + iconSize + 12, inner.center().y() - textHeight / 2,
                inner.width() - iconSize - 12, textHeight),
            lines, font, textColour);
    };

    switch (m_attachment.kind) {
    case Kind::none:
        break;
    case Kind::image:
        drawPicture(m_attachment.urls.first(), out.media, clip);
        break;
    case Kind::album:
        for (int i = 0; i < out.cells.size(); ++i) {
            QPainterPath cell;
            cell.addRoundedRect(QRectF(out.cells.at(i)), 12, 12);
            drawPicture(m_attachment.urls.at(i), out.cells.at(i), cell);
        }
        break;
    case Kind::video:
        painter.save();
        painter.setClipPath(clip);
        // The player object is made for this one paint and dropped; it only draws the video's
        // still place in the bubble.
        InlineVideoPlayer(m_attachment.urls.first()).paint(painter, QRectF(out.media));
        painter.restore();
        break;
    case Kind::sticker: {
        const QRect box = m_attachment.animated
            ? out.media.adjusted(kStickerMargin, kStickerMargin, -kStickerMargin, -kStickerMargin)
            : out.media;
        bool failed = false;
        if (m_attachment.animated) {
            // Not null here, as the kind and the animated flag were just tested. The first paint
            // creates it.
            LottieSticker *animation = sticker();
            const QImage frame = animation->frame(displaySize(box.size()));
            // Until a frame is ready nothing is drawn; painted() is called only after a frame has
            // gone to the painter.
            if (!frame.isNull()) {
                painter.drawImage(QRectF(box), frame);
                animation->painted();
            }
            failed = animation->state() == LottieSticker::State::Failed;
        } else {
            const QString url = m_attachment.urls.first();
            // layout() sets no displaySize for stickers, so the size is worked out here and used
            // for both the lookup and the request. While it loads, the place stays empty, without
            // a spinner.
            const QSize size = displaySize(box.size());
            const QImage image = images.peek(url, size);
            if (!image.isNull()) {
                const QSizeF shown = QSizeF(image.size()).scaled(QSizeF(box.size()), Qt::KeepAspectRatio);
                painter.drawImage(
                    QRectF(box.left() + (box.width() - shown.width()) / 2,
                        box.top() + (box.height() - shown.height()) / 2, shown.width(), shown.height()),
                    image);
            } else if (images.hasFailed(url)) {
                failed = true;
            } else {
                images.request(url, size);
            }
        }
        // Both sorts of sticker end in the same error glyph.
        if (failed)
            BubbleText::drawIcon(painter, QRectF(box.center().x() - 20, box.center().y() - 20, 40, 40),
                MaterialIcons::errorOutline, QColor(158, 158, 158));
        break;
    }
    case Kind::file:
        drawTile(MaterialIcons::insertDriveFile, QColor(0xFF, 0x52, 0x52), 28, out.fileLines,
            withOpacity(scheme.surface, 0.3), BubbleText::mainColour(in.isMe, scheme));
        break;
    case Kind::error:
        drawTile(MaterialIcons::errorOutline, QColor(158, 158, 158), 24,
            QStringList { QString::fromUtf8(MediaAttachment::kErrorText) },
            withOpacity(scheme.surfaceContainerHighest, 0.3), scheme.outline);
        break;
    }

    if (caption) {
        const QFont font = BubbleText::font(in.fontSize);
        painter.setFont(font);
        painter.setPen(BubbleText::mainColour(in.isMe, scheme));
        // Each line gets a box of the layout's line height and is centred in it, so the lines fill
        // captionRect exactly as it was measured.
        for (int i = 0; i < out.captionLines.size(); ++i)
            painter.drawText(QRectF(out.captionRect.left(), out.captionRect.top() + i * out.captionLineHeight,
                                 out.captionRect.width(), out.captionLineHeight),
                Qt::AlignLeft | Qt::AlignVCenter, out.captionLines.at(i));
        paintFooterContent(painter, QRectF(out.footerRect), in,
            withOpacity(in.isMe ? QColor(Qt::white) : scheme.onSurface, 0.6));
    } else if (m_attachment.kind != Kind::none) {
        // The dark box keeps the white time readable on light pictures. The inset of 6 on each
        // side undoes the 12 layout() added to its width.
        QPainterPath box;
        box.addRoundedRect(QRectF(out.footerRect), 10, 10);
        painter.fillPath(box, withOpacity(Qt::black, 0.55));
        paintFooterContent(painter, QRectF(out.footerRect).adjusted(6, 0, -6, 0), in, Qt::white);
    }
    // Drawn at its own point below the frame, not inside it.
    if (out.reactions)
        out.reactions->paint(painter, out.reactionsAt);
}

// Handles only the kinds of control layout() creates; others fall through to the default and do
// nothing.
void MediaBubble::activate(const BubbleControl &control, BubbleHost &host)
{
    QWidget *widget = host.hostWidget();
    switch (control.kind) {
    case BubbleControl::Kind::quote:
        if (inputs().onReplyTap)
            inputs().onReplyTap(control.id);
        return;
    case BubbleControl::Kind::fileTile:
        // Started without waiting for it. The coroutine gets the services, URL and widget as
        // arguments and uses no member of the bubble, so it does not depend on the bubble while
        // the file is fetched.
        detach(openCachedFile(m_services, control.target, widget),
            QStringLiteral("MediaBubble: openCachedFile"));
        return;
    case BubbleControl::Kind::mediaCell: {
        detach(hapticConfirm(), QStringLiteral("MediaBubble: haptic"));
        Navigator *navigator = Navigator::of(widget);
        // Without a navigator around the widget there is nowhere to show a viewer, so the tap ends
        // here, with only the haptic started.
        if (!navigator)
            return;
        QWidget *screen = nullptr;
        if (m_attachment.kind == MediaAttachment::Kind::video) {
            screen = m_services.screens.create<VideoPlayerRoute>({ control.target });
        } else {
            // An album passes all its URLs and the tapped index, so the viewer can move between
            // them; a single picture is a list of one at index 0.
            const bool album = m_attachment.kind == MediaAttachment::Kind::album;
            screen = m_services.screens.create<MediaGalleryRoute>(
                { album ? m_attachment.urls : QStringList { control.target }, album ? control.index : 0 });
        }
        navigator->push(screen);
        // Focus moves once the screen has been pushed, so that key presses go to the viewer.
        screen->setFocus();
        return;
    }
    default:
        return;
    }
}

QCoro::Task<void> MediaBubble::openCachedFile(BubbleServices services, QString url, QWidget *host)
{
    co_await hapticConfirm();
    QPointer<QWidget> shown(host);
    // The services outlive every bubble and screen: they are safe after the wait.
    try {
        // Waits until the cache has a local copy. A failure arrives as an exception and ends in
        // the handler below.
        const QString path = co_await services.files.getSingleFile(url);
        // Tested on the local path, the very one handed to the launcher, and before the launch: a
        // file that counts as runnable is refused with a message and never opened from here.
        if (isRunnableFile(path)) {
            qCWarning(lcConversation).noquote() << "MediaBubble: not opening a file that could run code";
            // The widget may be destroyed while the file is fetched; the pointer is then null and
            // only the log records the refusal.
            if (shown)
                showSnack(shown, QString::fromUtf8(kRunnableRefusal), true);
            co_return;
        }
        services.launcher.openExternal(QUrl::fromLocalFile(path));
    } catch (const std::exception &error) {
        // A failed download is only logged; the user sees no message.
        qCWarning(lcConversation).noquote()
            << QStringLiteral("Ошибка загрузки файла из кэша: ") + QString::fromUtf8(error.what());
    }
}
