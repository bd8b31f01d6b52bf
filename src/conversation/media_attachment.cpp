/*
 * Works out what a media message shows from its type and address field. decide() cuts the field up
 * with splitUrls(), picks a kind by the message type and the first address, and lets
 * isValidMediaUrl() turn unusable addresses into the error kind. isCaption() stands apart and
 * judges the message text.
 */
#include "conversation/media_attachment.h"

#include <QUrl>

const QStringList MediaAttachment::kPlaceholderTexts { QStringLiteral("Файл"), QStringLiteral("Стикер"),
    QStringLiteral("GIF"), QStringLiteral("📷 Изображение"), QStringLiteral("🎤 Голосовое сообщение") };

QStringList MediaAttachment::splitUrls(const QString &fileUrl)
{
    QStringList urls;
    for (const QString &piece : fileUrl.split(u',')) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            urls.append(trimmed);
    }
    return urls;
}

bool MediaAttachment::isValidMediaUrl(const QString &url)
{
    if (url.isEmpty())
        return false;
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() && !parsed.scheme().isEmpty() && !parsed.host().isEmpty();
}

bool MediaAttachment::isCaption(const QString &text)
{
    return !text.isEmpty() && !kPlaceholderTexts.contains(text);
}

MediaAttachment MediaAttachment::decide(
    const QString &messageType, const QString &fileUrl, const QString &gifHost)
{
    MediaAttachment result;
    const QStringList urls = splitUrls(fileUrl);
    if (urls.isEmpty())
        return result;
    const QString first = urls.first();
    const QString lower = first.toLower();
    // An unusable address changes the kind to error but still goes into urls, so callers must look
    // at the kind first.
    const auto single = [&](Kind kind) {
        result.kind = isValidMediaUrl(first) ? kind : Kind::error;
        result.urls = QStringList { first };
        return result;
    };

    // This rule comes before the type checks: a "sticker" whose address ends ".mov" becomes a
    // video.
    if (messageType == QLatin1String("video") || lower.endsWith(QLatin1String(".mp4"))
        || lower.endsWith(QLatin1String(".mov")))
        return single(Kind::video);
    if (messageType == QLatin1String("sticker")) {
        result.animated = lower.endsWith(QLatin1String(".json"));
        return single(Kind::sticker);
    }
    if (messageType == QLatin1String("image_album")
        || (messageType == QLatin1String("image") && urls.size() >= 2)) {
        // Bad addresses are left out one by one: with two good ones out of three the album shows
        // two, and the error kind is left for none.
        for (const QString &url : urls) {
            if (isValidMediaUrl(url))
                result.urls.append(url);
        }
        result.kind = result.urls.isEmpty() ? Kind::error : Kind::album;
        return result;
    }
    if (messageType == QLatin1String("image") || lower.endsWith(QLatin1String(".png"))
        || lower.endsWith(QLatin1String(".jpg")) || lower.endsWith(QLatin1String(".jpeg"))
        || lower.endsWith(QLatin1String(".gif")) || (!gifHost.isEmpty() && lower.contains(gifHost.toLower())))
        return single(Kind::image);
    return single(Kind::file);
}
