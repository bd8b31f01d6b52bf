#include "core/store/box_json.h"

#include "db/qelt_list.h"
#include "db/value.h"

#include <QDateTime>
#include <QJsonArray>
#include <QVariant>

#include <cmath>

namespace boxjson {

namespace {

QString keyText(const Value &key)
{
    if (const auto *text = key.getIf<std::string>())
        return QString::fromStdString(*text);
    if (const auto *number = key.getIf<std::int64_t>())
        return QString::number(*number);
    return QString::fromStdString(key.toString());
}

template <class List> QJsonArray arrayOf(const List &list)
{
    QJsonArray array;
    for (const auto &item : list)
        array.append(toJson(Value(item)));
    return array;
}

QString isoText(std::int64_t microseconds, bool utc)
{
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
    case QJsonValue::Undefined:
        break;
    }
    return Value();
}

ValueMap fromJsonObject(const QJsonObject &object)
{
    ValueMap map;
    map.reserve(std::size_t(object.size()));
    for (auto it = object.begin(); it != object.end(); ++it)
        map.append(Value(it.key().toStdString()), fromJson(it.value()));
    return map;
}

QJsonValue toJson(const Value &value)
{
    struct Visitor
    {
        QJsonValue operator()(std::monostate) const { return QJsonValue(QJsonValue::Null); }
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

} // namespace boxjson
