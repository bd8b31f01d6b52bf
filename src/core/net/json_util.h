#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// Lenient reads of server JSON: the server is outside our control, so a
// missing key or a value of another type gives the default, never a crash.
namespace json {

// Numbers and numeric texts ("42") read as integers; anything else is nullopt.
std::optional<qint64> toInt(const QJsonValue &value);
qint64 intOr(const QJsonObject &object, QLatin1StringView key, qint64 fallback = 0);
std::optional<qint64> optInt(const QJsonObject &object, QLatin1StringView key);

// Texts as they are; numbers and bools as their text; null/absent as fallback.
QString textOr(const QJsonObject &object, QLatin1StringView key, const QString &fallback = {});
QString toText(const QJsonValue &value, const QString &fallback = {});

// Flags: each field of the server says which values count as set. Anything
// else, an absent key included, is false.
// JSON true only ("is_online", "is_typing", "has_call", "is_blocked_by_me").
bool isTrue(const QJsonValue &value);
// JSON true or the number 1 ("is_channel", "is_bot", "is_pinned", rights).
bool isTrueOrOne(const QJsonValue &value);
// Exactly the text "true": push data carries every value as text ("is_video").
bool isTrueText(const QJsonValue &value);

// A map given either as an object or as the JSON text of an object;
// unparsable text counts as empty.
QJsonObject objectOrText(const QJsonValue &value);
QJsonArray arrayOrText(const QJsonValue &value);

// Parses text; nullopt when it is not a JSON object (or array, respectively).
std::optional<QJsonObject> parseObject(const QByteArray &text);
std::optional<QJsonArray> parseArray(const QByteArray &text);

QByteArray compact(const QJsonObject &object);

} // namespace json
