#pragma once

#include <QJsonObject>
#include <QLatin1StringView>
#include <QRgb>
#include <QString>

// The reading rules of the board's JSON. A key that is absent or null takes
// the caller's default; a value of another JSON type throws
// WhiteboardParseError, since a peer that sends one does not follow the
// format and nothing it meant can be trusted.
namespace whiteboard_json {

// Text.
QString text(const QJsonObject &object, QLatin1StringView key, const QString &fallback);
// Text that must be there.
QString requiredText(const QJsonObject &object, QLatin1StringView key);
// Any number.
double number(const QJsonObject &object, QLatin1StringView key, double fallback);
// A whole number. Qt reads "4" and "4.0" alike, so a whole value is an
// integer however it was written; beyond 64 bits it saturates.
qint64 integer(const QJsonObject &object, QLatin1StringView key, qint64 fallback);
// An integer taken modulo 2^32 as an ARGB colour (-1 → 0xFFFFFFFF).
QRgb color(const QJsonObject &object, QLatin1StringView key, QRgb fallback);
bool boolean(const QJsonObject &object, QLatin1StringView key, bool fallback);
// An object that must be there.
QJsonObject requiredObject(const QJsonObject &object, QLatin1StringView key);

// A double to a 64-bit integer, saturating where a plain cast is undefined.
qint64 saturatedInteger(double value);

} // namespace whiteboard_json
