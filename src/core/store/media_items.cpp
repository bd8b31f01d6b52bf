/*
 * Picks a conversation's shared media out of its raw message objects and works out what a file row
 * shows and opens. Nothing here keeps state: each function reads only its arguments. Both list
 * builders drop one-time messages before they look at the type, so no later test can let one in.
 */
#include "core/store/media_items.h"

#include "core/net/json_util.h"
// Header-only: the envelope markers have one home, below which nothing may
// spell them out.
#include "security/envelope_prefixes.h"

namespace {

const QLatin1StringView kType("message_type");
const QLatin1StringView kFileUrl("file_url");

bool isOneTime(const QJsonObject &message)
{
    return json::isTrueOrOne(message.value(QLatin1StringView("is_one_time")));
}

QString typeOf(const QJsonObject &message)
{
    return json::textOr(message, kType);
}

} // namespace

// The suffix is compared with case and at the very end: "a.MP4" or "a.mp4?x=1" counts only when
// its type is "video".
bool isVideoItem(const QJsonObject &message)
{
    return typeOf(message) == QLatin1String("video")
        || json::textOr(message, kFileUrl).endsWith(QLatin1String(".mp4"));
}

bool isVoiceItem(const QJsonObject &message)
{
    return typeOf(message) == QLatin1String("voice");
}

QList<QJsonObject> mediaItems(const QJsonArray &messages)
{
    QList<QJsonObject> items;
    for (const QJsonValue &value : messages) {
        // An entry that is no object becomes an empty one here, matches no type and so drops out.
        const QJsonObject message = value.toObject();
        if (isOneTime(message))
            continue;
        if (typeOf(message) == QLatin1String("image") || isVideoItem(message))
            items.append(message);
    }
    return items;
}

QList<QJsonObject> fileItems(const QJsonArray &messages)
{
    QList<QJsonObject> items;
    for (const QJsonValue &value : messages) {
        const QJsonObject message = value.toObject();
        if (isOneTime(message))
            continue;
        const QString type = typeOf(message);
        if (type == QLatin1String("file") || type == QLatin1String("voice"))
            items.append(message);
    }
    return items;
}

QString fileItemTitle(const QJsonObject &message, const QString &untitled)
{
    const QString text = json::textOr(message, QLatin1StringView("text"));
    if (text.isEmpty())
        return untitled;
    // Trimmed for the test only; a text that is no envelope is returned with its spaces.
    if (isSealedEnvelope(QStringView(text).trimmed()))
        return QStringLiteral("🔒 [Зашифрованное сообщение]");
    return text;
}

QUrl fileItemWebUrl(const QString &normalizedUrl)
{
    const QUrl url(normalizedUrl);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    return url;
}

QString fileItemTime(const QJsonObject &message)
{
    // "2024-05-01T10:20:30" gives "2024-05-01T10:20".
    return json::textOr(message, QLatin1StringView("time")).left(16);
}
