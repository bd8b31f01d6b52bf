#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QString>

#include <string_view>
#include <vector>

// Compact JSON text written in the order the caller gives. Qt's writer sorts
// object keys and writes a whole double without its fraction ("4", not
// "4.0"); formats whose peers expect the keys of a table in order and
// fractional numbers to look fractional are written with this instead.
// Reading stays Qt's.
//
//     JsonWriter w;
//     w.beginObject();
//     w.key("id").string(id);
//     w.key("stroke_width").real(4);   // 4.0
//     w.endObject();
//     QByteArray text = w.take();
//
// The caller keeps the structure balanced (every begin has its end, a key
// before each value inside an object); the writer only places the commas.
class JsonWriter
{
public:
    JsonWriter &beginObject();
    JsonWriter &endObject();
    JsonWriter &beginArray();
    JsonWriter &endArray();

    // The key of the next value; keys are the writer's own ASCII names.
    JsonWriter &key(QLatin1StringView name);
    JsonWriter &key(const char *name) { return key(QLatin1StringView(name)); }

    JsonWriter &string(const QString &text);
    JsonWriter &integer(qint64 value);
    JsonWriter &unsignedInteger(quint64 value);
    // Always written as a floating-point number (4 → "4.0", 1e300 → "1e+300");
    // JSON has no form for infinities and NaN, so those are written as null.
    JsonWriter &real(double value);
    JsonWriter &boolean(bool value);
    JsonWriter &null();
    // A value of Qt's JSON model, as Qt writes it (its objects' keys sorted).
    JsonWriter &value(const QJsonValue &value);

    const QByteArray &text() const { return out_; }
    QByteArray take();

private:
    void beforeValue();

    QByteArray out_;
    // One entry per open object or array: whether it holds an element yet.
    std::vector<bool> nonEmpty_;
    bool afterKey_ = false;
};

namespace json {

// `value` as a JSON floating-point number: the shortest text that reads back
// as the same double, with ".0" where that text has no fraction; plain
// digits below 1e21, an exponent above (as JavaScript writes numbers).
void appendReal(double value, QByteArray &out);

// `utf8` quoted and escaped as a JSON string; the text must be valid UTF-8,
// which passes through unescaped.
void appendQuotedUtf8(std::string_view utf8, QByteArray &out);

} // namespace json
