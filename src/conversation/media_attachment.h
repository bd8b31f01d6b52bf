#pragma once

#include <QString>
#include <QStringList>

// What a media message shows, decided from its "message_type" and
// "file_url" (one address, or several joined by ","; each trimmed, empty
// ones dropped). The first address decides, its extension compared in lower
// case; the first rule that holds wins:
//   video    type "video", or the address ends ".mp4" or ".mov"
//   sticker  type "sticker" (an animation when the address ends ".json")
//   album    type "image_album", or type "image" with two or more addresses
//   image    type "image", an address ending ".png", ".jpg", ".jpeg" or
//            ".gif", or one holding the GIF service's host
//   file     anything else
// An unusable first address (every kind but the album), or an album without
// a usable address, shows the error tile "Ошибка чтения медиа".
struct MediaAttachment
{
    enum class Kind { none, video, sticker, album, image, file, error };

    // The GIF picker's service, whose addresses are pictures whatever their
    // ending.
    static constexpr const char *kDefaultGifHost = "giphy.com";
    // Texts that media messages carry when sent without a caption.
    static const QStringList kPlaceholderTexts;
    static constexpr const char *kErrorText = "Ошибка чтения медиа";

    Kind kind = Kind::none;
    // The first address; for an album the usable addresses, in order.
    QStringList urls;
    bool animated = false; // a sticker whose address ends ".json"

    static MediaAttachment decide(const QString &messageType, const QString &fileUrl,
        const QString &gifHost = QLatin1String(kDefaultGifHost));
    static QStringList splitUrls(const QString &fileUrl);
    // Not empty, parses as an address, has a scheme and a non-empty host.
    // (One test under two names: `MediaBubble::isUsableUrl` and
    // `MediaBubble::isValidMediaUrl` are this.)
    static bool isValidMediaUrl(const QString &url);
    // The message text is a caption: not empty and none of the placeholders.
    static bool isCaption(const QString &text);
};
