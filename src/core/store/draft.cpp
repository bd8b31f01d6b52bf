/*
 * Turns a draft into a JSON object and back. Reading is strict about the ids and the date and
 * throws at the first bad one, but takes a value of another kind for the two texts, so a rich text
 * stored as a list of operations comes back as its JSON text.
 */
#include "core/store/draft.h"

#include "core/net/json_util.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <stdexcept>

namespace {

qint64 idFrom(const QJsonObject &json, QLatin1StringView key)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return 0;
    if (const auto id = json::toInt(value))
        return *id;
    throw std::invalid_argument(QStringLiteral("\"%1\" is not an integer").arg(key).toStdString());
}

// Whatever the value is, as text: a list or map as its compact JSON.
QString textForm(const QJsonValue &value)
{
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isObject())
        return QString::fromUtf8(json::compact(value.toObject()));
    return json::toText(value);
}

} // namespace

Draft Draft::fromJson(const QJsonObject &json, const QDateTime &now)
{
    Draft draft;
    draft.updatedAt = now;
    draft.myId = idFrom(json, QLatin1String("my_id"));
    draft.targetId = idFrom(json, QLatin1String("target_id"));
    draft.groupId = idFrom(json, QLatin1String("group_id"));
    draft.topicId = idFrom(json, QLatin1String("topic_id"));
    draft.text = textForm(json.value(QLatin1String("text")));

    const QJsonValue rich = json.value(QLatin1String("rich_text"));
    // Null or absent leaves richText unset, while an empty string sets it to an empty text;
    // readers have to check for both.
    if (!rich.isUndefined() && !rich.isNull())
        draft.richText = textForm(rich);

    const QJsonValue updated = json.value(QLatin1String("updated_at"));
    if (!updated.isUndefined() && !updated.isNull()) {
        // A value that is no string becomes an invalid date, so the one check below rejects the
        // number 1718000000 and the text "yesterday" alike.
        const QDateTime parsed
            = updated.isString() ? QDateTime::fromString(updated.toString(), Qt::ISODateWithMs) : QDateTime();
        if (!parsed.isValid())
            throw std::invalid_argument("\"updated_at\" is not an ISO-8601 date and time");
        draft.updatedAt = parsed;
    }
    return draft;
}

QJsonObject Draft::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("my_id"), myId);
    json.insert(QStringLiteral("target_id"), targetId);
    json.insert(QStringLiteral("group_id"), groupId);
    json.insert(QStringLiteral("topic_id"), topicId);
    json.insert(QStringLiteral("text"), text);
    json.insert(QStringLiteral("rich_text"), richText ? QJsonValue(*richText) : QJsonValue(QJsonValue::Null));
    // 14:30 at +03:00 is written as 11:30 with a "Z". A local time would be written without its
    // offset and mean another instant once the device's time zone changed.
    json.insert(QStringLiteral("updated_at"), updatedAt.toUTC().toString(Qt::ISODateWithMs));
    return json;
}
