/*
 * Reads typed values out of a JSON object under one set of rules. Each keyed reader settles first
 * whether the value is there, then whether its type fits, and only then converts it. Failures go
 * through two helpers that throw with the key's name in the message. Colours are read through the
 * integer reader, which falls back on the saturating conversion for values outside 64 bits.
 */
#include "rooms/whiteboard/whiteboard_json.h"

#include "rooms/whiteboard/whiteboard_parse_error.h"

#include <cmath>
#include <limits>

namespace whiteboard_json {

namespace {

// Declared as not returning, so callers can go straight on to the conversion after the check.
[[noreturn]] void wrongType(QLatin1StringView key, const char *expected)
{
    throw WhiteboardParseError(QStringLiteral("Whiteboard object: \"%1\" must be %2").arg(key).arg(QLatin1String(expected)));
}

[[noreturn]] void missing(QLatin1StringView key)
{
    throw WhiteboardParseError(QStringLiteral("Whiteboard object: \"%1\" is missing").arg(key));
}

bool absent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

} // namespace

QString text(const QJsonObject &object, QLatin1StringView key, const QString &fallback)
{
    const QJsonValue value = object.value(key);
    if (absent(value))
        return fallback;
    if (!value.isString())
        wrongType(key, "text");
    return value.toString();
}

QString requiredText(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (absent(value))
        missing(key);
    if (!value.isString())
        wrongType(key, "text");
    return value.toString();
}

double number(const QJsonObject &object, QLatin1StringView key, double fallback)
{
    const QJsonValue value = object.value(key);
    if (absent(value))
        return fallback;
    // QJsonValue reports whole numbers as Double as well, so 4 passes here like 4.5.
    if (!value.isDouble())
        wrongType(key, "a number");
    return value.toDouble();
}

qint64 integer(const QJsonObject &object, QLatin1StringView key, qint64 fallback)
{
    const QJsonValue value = object.value(key);
    if (absent(value))
        return fallback;
    if (!value.isDouble())
        wrongType(key, "an integer");
    const double real = value.toDouble();
    // 4.0 passes and 4.5 is refused; NaN is refused too, as it differs from itself.
    if (std::trunc(real) != real)
        wrongType(key, "an integer");
    // Integers that Qt kept as such are exact, also beyond a double's 53 bits.
    const qint64 exact = value.toInteger();
    // toInteger() gives 0 for a value that does not fit: 1e20 yields 0, fails this comparison and
    // is saturated below.
    if (double(exact) == real)
        return exact;
    return saturatedInteger(real);
}

// Signed and unsigned spellings of a colour agree: 4278190080 and -16777216 both give 0xFF000000.
QRgb color(const QJsonObject &object, QLatin1StringView key, QRgb fallback)
{
    // Checked first so the fallback is returned untouched; the 0 passed to integer() below is
    // never used.
    if (absent(object.value(key)))
        return fallback;
    // Conversion to an unsigned type is modulo 2^64, then truncation modulo 2^32.
    return QRgb(quint64(integer(object, key, 0)));
}

bool boolean(const QJsonObject &object, QLatin1StringView key, bool fallback)
{
    const QJsonValue value = object.value(key);
    if (absent(value))
        return fallback;
    if (!value.isBool())
        wrongType(key, "true or false");
    return value.toBool();
}

QJsonObject requiredObject(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (absent(value))
        missing(key);
    if (!value.isObject())
        wrongType(key, "an object");
    return value.toObject();
}

qint64 saturatedInteger(double value)
{
    constexpr double limit = 9223372036854775808.0; // 2^63, exact as a double
    // NaN would fail both comparisons below and reach the cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    // 2^63 itself is one too large, hence >=; -2^63 still fits, hence the strict < below.
    if (value >= limit)
        return std::numeric_limits<qint64>::max();
    if (value < -limit)
        return std::numeric_limits<qint64>::min();
    return qint64(value);
}

} // namespace whiteboard_json
