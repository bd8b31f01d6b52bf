/*
 * Turns loosely typed JSON values into C++ values without throwing: a value that does not fit
 * becomes nullopt, a fallback or an empty container. The keyed readers look the key up and pass
 * the result to the value readers; an absent key arrives there as an undefined value and takes the
 * same path as a wrong type.
 */
#include "core/net/json_util.h"

#include <QJsonDocument>

#include <cmath>
#include <limits>

namespace json {

std::optional<qint64> toInt(const QJsonValue &value)
{
    if (value.isDouble()) {
        // Whole numbers that fit, also those beyond a double's exact range
        // that the JSON wrote as integers (a server's 64-bit ids).
        constexpr qint64 kNone = std::numeric_limits<qint64>::min();
        // The smallest qint64 marks "no integer here": 42.0 gives 42, while 42.5 gives the marker
        // and so nullopt.
        const qint64 whole = value.toInteger(kNone);
        if (whole != kNone)
            return whole;
        return std::nullopt;
    }
    if (value.isString()) {
        bool ok = false;
        // The whole trimmed text has to be a decimal number in range: " 42 " gives 42, but "42a"
        // and "" leave ok false.
        const qint64 v = value.toString().trimmed().toLongLong(&ok);
        if (ok)
            return v;
    }
    return std::nullopt;
}

qint64 intOr(const QJsonObject &object, QLatin1StringView key, qint64 fallback)
{
    return toInt(object.value(key)).value_or(fallback);
}

std::optional<qint64> optInt(const QJsonObject &object, QLatin1StringView key)
{
    return toInt(object.value(key));
}

QString toText(const QJsonValue &value, const QString &fallback)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Below this bound a double holds whole numbers exactly, so the cast loses nothing and 3.0
        // becomes "3" without a fraction.
        if (std::floor(d) == d && std::fabs(d) < 9.0e15)
            return QString::number(qint64(d));
        return QString::number(d);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return fallback;
    }
}

QString textOr(const QJsonObject &object, QLatin1StringView key, const QString &fallback)
{
    return toText(object.value(key), fallback);
}

bool isTrue(const QJsonValue &value)
{
    return value.isBool() && value.toBool();
}

bool isTrueOrOne(const QJsonValue &value)
{
    // 1 and 1.0 count as set; 2 and the text "1" do not.
    return isTrue(value) || (value.isDouble() && value.toDouble() == 1.0);
}

bool isTrueText(const QJsonValue &value)
{
    return value.isString() && value.toString() == QLatin1String("true");
}

QJsonObject objectOrText(const QJsonValue &value)
{
    if (value.isObject())
        return value.toObject();
    if (value.isString())
        return parseObject(value.toString().toUtf8()).value_or(QJsonObject());
    return {};
}

QJsonArray arrayOrText(const QJsonValue &value)
{
    if (value.isArray())
        return value.toArray();
    if (value.isString())
        return parseArray(value.toString().toUtf8()).value_or(QJsonArray());
    return {};
}

std::optional<QJsonObject> parseObject(const QByteArray &text)
{
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    // Valid JSON of the other kind is refused too: "[1]" parses without error but is no object.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

std::optional<QJsonArray> parseArray(const QByteArray &text)
{
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    return doc.array();
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace json
