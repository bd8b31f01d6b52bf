#include "value.h"

#include "db_errors.h"

#include <charconv>
#include <cmath>

BigInt BigInt::parse(std::string_view text)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size())
        throw FormatError("Could not parse BigInt", std::string(text));
    for (std::size_t k = i; k < text.size(); ++k) {
        if (text[k] < '0' || text[k] > '9')
            throw FormatError("Could not parse BigInt", std::string(text));
    }
    while (i + 1 < text.size() && text[i] == '0')
        ++i;
    std::string digits(text.substr(i));
    if (digits == "0")
        negative = false;
    return BigInt(negative ? "-" + digits : digits);
}

ValueMap::ValueMap(std::initializer_list<Entry> entries)
{
    for (const Entry &e : entries)
        set(e.first, e.second);
}

const Value *ValueMap::find(const Value &key) const
{
    for (const Entry &e : m_entries) {
        if (e.first == key)
            return &e.second;
    }
    return nullptr;
}

const Value *ValueMap::find(std::string_view key) const
{
    for (const Entry &e : m_entries) {
        const auto *text = e.first.getIf<std::string>();
        if (text && *text == key)
            return &e.second;
    }
    return nullptr;
}

void ValueMap::set(Value key, Value value)
{
    for (Entry &e : m_entries) {
        if (e.first == key) {
            e.second = std::move(value);
            return;
        }
    }
    m_entries.emplace_back(std::move(key), std::move(value));
}

bool ValueMap::remove(const Value &key)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->first == key) {
            m_entries.erase(it);
            return true;
        }
    }
    return false;
}

void ValueMap::append(Value key, Value value)
{
    m_entries.emplace_back(std::move(key), std::move(value));
}

bool operator==(const ValueMap &a, const ValueMap &b)
{
    return a.m_entries == b.m_entries;
}

namespace {

struct TypeNamer
{
    std::string operator()(std::monostate) const { return "Null"; }
    std::string operator()(std::int64_t) const { return "int"; }
    std::string operator()(double) const { return "double"; }
    std::string operator()(bool) const { return "bool"; }
    std::string operator()(const std::string &) const { return "String"; }
    std::string operator()(const ByteList &) const { return "Uint8List"; }
    std::string operator()(const IntList &) const { return "List<int>"; }
    std::string operator()(const DoubleList &) const { return "List<double>"; }
    std::string operator()(const detail::BoolListBox &) const { return "List<bool>"; }
    std::string operator()(const StringList &) const { return "List<String>"; }
    std::string operator()(const Value::List &) const { return "List<dynamic>"; }
    std::string operator()(const ValueMap &) const { return "Map<dynamic, dynamic>"; }
    std::string operator()(const QeltList &) const { return "QeltList"; }
    std::string operator()(const DateTime &) const { return "DateTime"; }
    std::string operator()(const LocalDateTime &) const { return "LocalDateTime"; }
    std::string operator()(const BigInt &) const { return "BigInt"; }
};

std::string doubleText(double v)
{
    if (std::isnan(v))
        return "NaN";
    if (std::isinf(v))
        return v > 0 ? "Infinity" : "-Infinity";
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    std::string text(buf, end);
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

template <class List> std::string joinList(const List &list)
{
    std::string out = "[";
    bool first = true;
    for (const auto &item : list) {
        if (!first)
            out += ", ";
        first = false;
        out += Value(item).toString();
    }
    return out + "]";
}

struct Printer
{
    std::string operator()(std::monostate) const { return "null"; }
    std::string operator()(std::int64_t v) const { return std::to_string(v); }
    std::string operator()(double v) const { return doubleText(v); }
    std::string operator()(bool v) const { return v ? "true" : "false"; }
    std::string operator()(const std::string &v) const { return v; }
    std::string operator()(const ByteList &v) const { return joinList(IntList(v.begin(), v.end())); }
    std::string operator()(const IntList &v) const { return joinList(v); }
    std::string operator()(const DoubleList &v) const { return joinList(v); }
    std::string operator()(const detail::BoolListBox &box) const
    {
        const BoolList &v = box.list();
        Value::List items;
        for (bool b : v)
            items.emplace_back(b);
        return joinList(items);
    }
    std::string operator()(const StringList &v) const { return joinList(v); }
    std::string operator()(const Value::List &v) const { return joinList(v); }
    std::string operator()(const ValueMap &v) const
    {
        std::string out = "{";
        bool first = true;
        for (const auto &[k, val] : v) {
            if (!first)
                out += ", ";
            first = false;
            out += k.toString() + ": " + val.toString();
        }
        return out + "}";
    }
    std::string operator()(const QeltList &v) const
    {
        std::string out = "QeltList(" + v.boxName() + ", [";
        for (std::size_t i = 0; i < v.keys().size(); ++i)
            out += (i ? ", " : "") + v.keys()[i].toString();
        return out + "])";
    }
    std::string operator()(const DateTime &v) const
    {
        return "DateTime(" + std::to_string(v.microsecondsSinceEpoch) + (v.isUtc ? " us, UTC)" : " us)");
    }
    std::string operator()(const LocalDateTime &v) const
    {
        return "LocalDateTime(" + std::to_string(v.microsecondsSinceEpoch) + " us)";
    }
    std::string operator()(const BigInt &v) const { return v.toString(); }
};

} // namespace

std::string Value::typeName() const
{
    return std::visit(TypeNamer {}, m_storage);
}

std::string Value::toString() const
{
    return std::visit(Printer {}, m_storage);
}
