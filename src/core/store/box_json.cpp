/*
 * Converts box values to and from QJson values, and also writes them straight to JSON text.
 * fromJson and fromJsonObject call each other to go down into nested data, and so do toJson and
 * toJsonObject. appendJsonText writes the common types itself and hands the rest to toJson, so
 * both ways have to agree on what a value becomes: a change to one of those types in the visitor
 * needs the same change in appendJsonText.
 */
#include "core/store/box_json.h"

#include "core/net/json_writer.h"

#include "db/qelt_list.h"
#include "db/value.h"

#include "db/utf8.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QVariant>

#include <cmath>

namespace boxjson {

namespace {

// Different keys can give the same text, such as the int 5 and the text "5". In toJsonObject the
// later one in the map's order then replaces the earlier, since QJsonObject::insert overwrites.
QString keyText(const Value &key)
{
    if (const auto *text = key.getIf<std::string>())
        return QString::fromStdString(*text);
    if (const auto *number = key.getIf<std::int64_t>())
        return QString::number(*number);
    return QString::fromStdString(key.toString());
}

// Each element goes through toJson as a Value of its own, so a NaN inside a DoubleList becomes
// null just as a single one does.
template <class List> QJsonArray arrayOf(const List &list)
{
    QJsonArray array;
    for (const auto &item : list)
        array.append(toJson(Value(item)));
    return array;
}

QString isoText(std::int64_t microseconds, bool utc)
{
    // What is below a millisecond is lost: 1500999 microseconds become 1500 ms, written as
    // 1970-01-01T00:00:01.500Z in UTC. Text in local time carries no offset and no "Z".
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(microseconds / 1000, utc ? Qt::UTC : Qt::LocalTime);
    return time.toString(Qt::ISODateWithMs);
}

} // namespace

Value fromJson(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return Value(value.toBool());
    case QJsonValue::Double:
        // The parser keeps integral numbers as integers.
        if (value.toVariant().typeId() == QMetaType::LongLong)
            return Value(value.toInteger());
        return Value(value.toDouble());
    case QJsonValue::String:
        return Value(value.toString().toStdString());
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        Value::List list;
        list.reserve(std::size_t(array.size()));
        for (const QJsonValue &item : array)
            list.push_back(fromJson(item));
        return Value(std::move(list));
    }
    case QJsonValue::Object:
        return Value(fromJsonObject(value.toObject()));
    case QJsonValue::Null:
    // An undefined value, which is what QJson gives for a missing key, ends up as null too.
    case QJsonValue::Undefined:
        break;
    }
    return Value();
}

ValueMap fromJsonObject(const QJsonObject &object)
{
    ValueMap map;
    map.reserve(std::size_t(object.size()));
    // The entries come in QJsonObject's sorted key order, each key once, so appending meets no
    // duplicates.
    for (auto it = object.begin(); it != object.end(); ++it)
        map.append(Value(it.key().toStdString()), fromJson(it.value()));
    return map;
}

// The type of a value may not survive the way back: fromJson turns the array of a byte list into a
// Value::List of ints, and leaves a date or a big integer as text.
QJsonValue toJson(const Value &value)
{
    struct Visitor
    {
        QJsonValue operator()(std::monostate) const { return QJsonValue(QJsonValue::Null); }
        // Where std::int64_t is long, qint64 (long long) is another type and QJsonValue has no
        // constructor for long: without the cast the call would be ambiguous.
        QJsonValue operator()(std::int64_t v) const { return QJsonValue(qint64(v)); }
        QJsonValue operator()(double v) const
        {
            return std::isfinite(v) ? QJsonValue(v) : QJsonValue(QJsonValue::Null);
        }
        QJsonValue operator()(bool v) const { return QJsonValue(v); }
        QJsonValue operator()(const std::string &v) const { return QJsonValue(QString::fromStdString(v)); }
        QJsonValue operator()(const ByteList &v) const
        {
            QJsonArray array;
            for (const std::uint8_t b : v)
                array.append(int(b));
            return array;
        }
        QJsonValue operator()(const IntList &v) const
        {
            QJsonArray array;
            for (const std::int64_t n : v)
                array.append(qint64(n));
            return array;
        }
        QJsonValue operator()(const DoubleList &v) const { return arrayOf(v); }
        QJsonValue operator()(const BoolList &v) const
        {
            QJsonArray array;
            for (const bool b : v)
                array.append(b);
            return array;
        }
        QJsonValue operator()(const StringList &v) const { return arrayOf(v); }
        QJsonValue operator()(const Value::List &v) const
        {
            QJsonArray array;
            for (const Value &item : v)
                array.append(toJson(item));
            return array;
        }
        QJsonValue operator()(const ValueMap &v) const { return toJsonObject(v); }
        QJsonValue operator()(const QeltList &v) const
        {
            // Only the list's keys are written, int keys as numbers and the others as text.
            QJsonArray array;
            for (const Key &key : v.keys())
                array.append(key.isInt() ? QJsonValue(qint64(key.intValue()))
                                         : QJsonValue(QString::fromStdString(key.stringValue())));
            return array;
        }
        QJsonValue operator()(const DateTime &v) const { return isoText(v.microsecondsSinceEpoch, v.isUtc); }
        QJsonValue operator()(const LocalDateTime &v) const
        {
            return isoText(v.microsecondsSinceEpoch, false);
        }
        QJsonValue operator()(const BigInt &v) const { return QString::fromStdString(v.toString()); }
    };
    return value.visit(Visitor {});
}

QJsonObject toJsonObject(const ValueMap &map)
{
    QJsonObject object;
    for (const auto &[key, value] : map)
        object.insert(keyText(key), toJson(value));
    return object;
}

namespace {

void appendQuoted(std::string_view text, QByteArray &out)
{
    if (detail::isValidUtf8(text)) {
        json::appendQuotedUtf8(text, out);
        return;
    }
    // As toJson would read it: each ill-formed sequence a replacement character.
    const QByteArray repaired = QString::fromUtf8(text.data(), qsizetype(text.size())).toUtf8();
    json::appendQuotedUtf8(std::string_view(repaired.constData(), std::size_t(repaired.size())), out);
}

// The rare shapes (typed lists, dates, big integers, maps with keys that are
// not text) as QJsonDocument writes their toJson form.
void appendThroughQJson(const Value &value, QByteArray &out)
{
    // QJsonDocument takes only a list or an object at the top, hence the list around the value.
    // The big integer 12 gives ["12"], six characters, of which the four from index 1 on are kept.
    const QByteArray text = QJsonDocument(QJsonArray { toJson(value) }).toJson(QJsonDocument::Compact);
    out.append(text.constData() + 1, text.size() - 2); // without the list's brackets
}

// A single key that is not text sends the whole map through QJson, nested values included, and its
// keys then come out sorted. An empty map passes and is written as {}.
bool allKeysText(const ValueMap &map)
{
    for (const auto &entry : map) {
        if (!entry.first.textIf())
            return false;
    }
    return true;
}

} // namespace

void appendJsonText(const Value &value, QByteArray &out)
{
    if (value.isNull()) {
        out += "null";
    } else if (const auto *number = value.getIf<std::int64_t>()) {
        out += QByteArray::number(qint64(*number));
    } else if (const auto *real = value.getIf<double>()) {
        // The shortest digits that read back as the same double: 0.1 stays 0.1, while 2.0 is
        // written as 2 and so comes back from the parser as an int.
        if (std::isfinite(*real))
            out += QByteArray::number(*real, 'g', QLocale::FloatingPointShortest);
        else
            out += "null";
    } else if (const auto *flag = value.getIf<bool>()) {
        out += *flag ? "true" : "false";
    } else if (const std::optional<std::string_view> text = value.textIf()) {
        appendQuoted(*text, out);
    } else if (const auto *map = value.getIf<ValueMap>(); map && allKeysText(*map)) {
        out += '{';
        bool first = true;
        for (const auto &[key, item] : *map) {
            if (!first)
                out += ',';
            first = false;
            // textIf() can be dereferenced unchecked because allKeysText() has looked at every key
            // of this map.
            appendQuoted(*key.textIf(), out);
            out += ':';
            appendJsonText(item, out);
        }
        out += '}';
    } else if (const auto *list = value.getIf<Value::List>()) {
        out += '[';
        for (std::size_t i = 0; i < list->size(); ++i) {
            if (i > 0)
                out += ',';
            appendJsonText((*list)[i], out);
        }
        out += ']';
    } else {
        appendThroughQJson(value, out);
    }
}

} // namespace boxjson
