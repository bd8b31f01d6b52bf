#pragma once

#include "conversation/media_attachment.h"
#include "conversation/ui/bubbles/bubble_services.h"
#include "conversation/ui/bubbles/message_bubble.h"

#include <QCoro/QCoroTask>

#include <memory>

class LottieSticker;
class QObject;

// The bubble of a message with media: a picture, an album, a GIF, a sticker,
// a video or a file (MediaAttachment decides which), inside the common
// outline without inner spacing so that the media reaches it. The message
// text is a caption unless it is one of the placeholder texts; without a
// caption the time lies over the media, with one it goes under the caption.
//
// Pictures come through the context's image cache, decoded at the size they
// are shown at; a sticker animation through the file cache. When one arrives
// the bubble's layout may change: it drops its layouts and calls the
// callback given to setOnChanged(), so that its host measures and paints
// the row again (after the paint, when it arrives during one).
//
// Taps: a picture opens "MediaGalleryScreen" with it, an album cell the
// gallery of the album's usable addresses at that cell, a video
// "VideoPlayerScreen"; a file tile opens the file through the file cache
// (openCachedFile). Stickers take no tap.
class MediaBubble : public MessageBubble
{
public:
    // Heights of a single picture or video: wide windows, others.
    static constexpr int kMaxMediaHeightWide = 360;
    static constexpr int kMaxMediaHeight = 280;
    static constexpr int kPlaceholderHeight = 180;
    static constexpr int kStickerSide = 140;
    static constexpr int kAlbumSpacing = 6;
    static constexpr const char *kRunnableRefusal = "Файл не открыт: такие файлы могут запускать программы";

    MediaBubble(BubbleInputs inputs, BubbleServices services);
    ~MediaBubble() override;

    const MediaAttachment &attachment() const { return m_attachment; }
    bool hasCaption() const;

    // The name both pieces give the one address test (see MediaAttachment).
    static bool isUsableUrl(const QString &url) { return MediaAttachment::isValidMediaUrl(url); }
    static bool isValidMediaUrl(const QString &url) { return MediaAttachment::isValidMediaUrl(url); }

    // A file tile's tap: fetches the file through the file cache and hands it
    // to the desktop's default program, unless its type could run code (a
    // snack then says so). A failure is logged "Ошибка загрузки файла из
    // кэша: " and shows nothing.
    static QCoro::Task<void> openCachedFile(BubbleServices services, QString url, QWidget *host);

protected:
    std::unique_ptr<Layout> layout(int bubbleWidthLimit) const override;
    void paintLayout(QPainter &painter, const Layout &layout) const override;
    void activate(const BubbleControl &control, BubbleHost &host) override;

private:
    struct MediaLayout;
    QSize displaySize(const QSize &box) const;
    LottieSticker *sticker() const;

    BubbleServices m_services;
    MediaAttachment m_attachment;
    // Listens to the caches for this bubble's addresses.
    std::unique_ptr<QObject> m_watcher;
    mutable std::unique_ptr<LottieSticker> m_sticker;
};
