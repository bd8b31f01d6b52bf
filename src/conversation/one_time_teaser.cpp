/*
 * Chooses the fixed title that stands in for a one-time message, from its file address, type and
 * sender; the message's own text is never read.
 */
#include "conversation/one_time_teaser.h"

#include "core/store/chat_message.h"

QString oneTimeTeaser(const ChatMessage &message, bool isMine)
{
    const QString url = message.fileUrl().trimmed();
    if (!url.isEmpty()) {
        // Only the part before the first comma counts: "a.MP4,b.jpg" becomes "a.mp4", a video.
        const QString lower = url.section(QLatin1Char(','), 0, 0).trimmed().toLower();
        const bool video = message.messageType() == QLatin1String(ChatMessage::kTypeVideo)
            || lower.endsWith(QLatin1String(".mp4")) || lower.endsWith(QLatin1String(".mov"));
        return video ? QStringLiteral("Одноразовое видео (10 сек)")
                     : QStringLiteral("Одноразовое фото (10 сек)");
    }
    return isMine ? QStringLiteral("Сгорающий текст отправлен") : QStringLiteral("Нажмите, чтобы прочитать");
}
