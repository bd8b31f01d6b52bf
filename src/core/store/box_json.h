#pragma once

#include <QJsonObject>
#include <QJsonValue>

class Value;
class ValueMap;

// Conversions between JSON records and the values a box stores. Every key is
// kept; integral numbers are stored as ints (the JSON parser does not tell
// "1" from "1.0"), others as doubles; null stays null; objects and lists nest.
namespace boxjson {

Value fromJson(const QJsonValue &value);
ValueMap fromJsonObject(const QJsonObject &object);

// Values that JSON has no form for become the nearest one: lists of any kind
// become arrays, dates ISO-8601 text, big integers their decimal text,
// non-finite numbers null, and map keys that are not text their text form.
QJsonValue toJson(const Value &value);
QJsonObject toJsonObject(const ValueMap &map);

// Appends the compact JSON text of toJson(value) to out without building
// QJson values on the way (a box of 100,000 records is exported at once). A
// map's keys keep their stored order rather than QJsonObject's sorted one,
// which JSON readers do not tell apart.
void appendJsonText(const Value &value, QByteArray &out);

} // namespace boxjson
