/*
 * Builds the typed getters on the virtual value(), so a store supplies only untyped access, and
 * implements one such store on a hash.
 */
#include "platform/preferences.h"

#include <QHash>

namespace {
// Gives a value only when the variant holds exactly T, without converting: 5 stored by setInt() is
// absent for getDouble(), not 5.0.
template <class T> std::optional<T> as(const std::optional<Preferences::Value> &v)
{
    if (v && std::holds_alternative<T>(*v))
        return std::get<T>(*v);
    return std::nullopt;
}
} // namespace

std::optional<qint64> Preferences::getInt(const QString &key) const
{
    return as<qint64>(value(key));
}
std::optional<double> Preferences::getDouble(const QString &key) const
{
    return as<double>(value(key));
}
std::optional<bool> Preferences::getBool(const QString &key) const
{
    return as<bool>(value(key));
}
std::optional<QString> Preferences::getString(const QString &key) const
{
    return as<QString>(value(key));
}
std::optional<QStringList> Preferences::getStringList(const QString &key) const
{
    return as<QStringList>(value(key));
}

struct MemoryPreferences::Data
{
    QHash<QString, Value> values;
};

MemoryPreferences::MemoryPreferences()
    : d(std::make_unique<Data>())
{ }
MemoryPreferences::~MemoryPreferences() = default;

std::optional<Preferences::Value> MemoryPreferences::value(const QString &key) const
{
    auto it = d->values.constFind(key);
    if (it == d->values.constEnd())
        return std::nullopt;
    return *it;
}

void MemoryPreferences::setValue(const QString &key, const Value &value)
{
    // Replaces an earlier value even of another type: after setBool() on a key that held a string,
    // getString() finds nothing.
    d->values.insert(key, value);
}
void MemoryPreferences::remove(const QString &key)
{
    d->values.remove(key);
}
void MemoryPreferences::clear()
{
    d->values.clear();
}
QStringList MemoryPreferences::keys() const
{
    // A QHash has no defined order, so callers must not rely on the order of the keys.
    return d->values.keys();
}
