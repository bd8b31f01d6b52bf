/*
 * Reads getUserMedia-style JSON into plain structs. MediaConstraints::parse hands each kind to
 * audioFrom or videoFrom, which tell "not asked" (an empty optional) from "asked with defaults"
 * (true) and from an object read field by field. The field helpers give a default only for a
 * missing or null entry and throw WebRtcError for a value of the wrong type.
 */
#include "platform/webrtc/media_constraints.h"

#include "platform/webrtc/webrtc_types.h"

#include <QJsonValue>

namespace {

// A constraint given as its value or as {"ideal": value} / {"exact": value}.
QJsonValue plainValue(const QJsonValue &value)
{
    if (!value.isObject())
        return value;
    const QJsonObject object = value.toObject();
    // "exact" wins when both are given. With neither, the result is undefined, which
    // positiveNumber and flag refuse: {"min": 10} for a width throws.
    if (object.contains(QLatin1String("exact")))
        return object.value(QLatin1String("exact"));
    return object.value(QLatin1String("ideal"));
}

int positiveNumber(const QJsonObject &object, const char *key, int fallback)
{
    const QJsonValue given = object.value(QLatin1String(key));
    if (given.isUndefined() || given.isNull())
        return fallback;
    const QJsonValue value = plainValue(given);
    // The range is checked before rounding, so 0.5 is refused, not rounded up to 1, and the result
    // fits an int. A frame rate of 29.97 becomes 30.
    if (!value.isDouble() || value.toDouble() < 1 || value.toDouble() > 100000)
        throw WebRtcError(QStringLiteral("media constraint %1 must be a positive number").arg(QLatin1String(key)));
    return qRound(value.toDouble());
}

// A missing flag counts as true, so {"echoCancellation": false} turns off that one and leaves the
// other two on.
bool flag(const QJsonObject &object, const char *key)
{
    const QJsonValue given = object.value(QLatin1String(key));
    if (given.isUndefined() || given.isNull())
        return true;
    const QJsonValue value = plainValue(given);
    if (!value.isBool())
        throw WebRtcError(QStringLiteral("media constraint %1 must be true or false").arg(QLatin1String(key)));
    return value.toBool();
}

std::optional<AudioConstraints> audioFrom(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull() || (value.isBool() && !value.toBool()))
        return std::nullopt;
    if (value.isBool())
        return AudioConstraints {};
    if (!value.isObject())
        throw WebRtcError(QStringLiteral("media constraint audio must be true, false or an object"));
    const QJsonObject object = value.toObject();
    // The values are positional and must follow the order of the fields in AudioConstraints.
    return AudioConstraints {flag(object, "echoCancellation"), flag(object, "noiseSuppression"),
        flag(object, "autoGainControl")};
}

std::optional<VideoConstraints> videoFrom(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull() || (value.isBool() && !value.toBool()))
        return std::nullopt;
    if (value.isBool())
        return VideoConstraints {};
    if (!value.isObject())
        throw WebRtcError(QStringLiteral("media constraint video must be true, false or an object"));
    const QJsonObject object = value.toObject();
    VideoConstraints video;
    const QJsonValue facing = plainValue(object.value(QLatin1String("facingMode")));
    if (facing.isString())
        video.facingMode = facing.toString();
    else if (!facing.isUndefined() && !facing.isNull())
        throw WebRtcError(QStringLiteral("media constraint facingMode must be text"));
    // Zero can stand for "not asked" because positiveNumber never lets a caller's own 0 through.
    video.width = positiveNumber(object, "width", 0);
    video.height = positiveNumber(object, "height", 0);
    video.frameRate = positiveNumber(object, "frameRate", 30);
    return video;
}

} // namespace

MediaConstraints MediaConstraints::parse(const QJsonObject &constraints)
{
    // Both kinds are read before the check below, so a malformed one throws even if the other is
    // fine. {"audio": false, "video": false} is well formed but still refused.
    MediaConstraints parsed {audioFrom(constraints.value(QLatin1String("audio"))),
        videoFrom(constraints.value(QLatin1String("video")))};
    if (!parsed.audio && !parsed.video)
        throw WebRtcError(QStringLiteral("media constraints ask for neither audio nor video"));
    return parsed;
}
