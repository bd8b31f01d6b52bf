#include "db/value.h"

#include "db/db_errors.h"
#include "db/value_arena.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <new>
#include <variant>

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
    reserve(entries.size());
    try {
        for (const Entry &e : entries)
            set(e.first, e.second);
    } catch (...) {
        releaseStorage(); // no destructor runs for a constructor that throws
        throw;
    }
}

ValueMap::ValueMap(std::size_t capacity, detail::ValueArena *arena)
{
    if (capacity == 0)
        return;
    if (arena)
        m_entries = static_cast<Entry *>(arena->allocate(capacity * sizeof(Entry), m_block));
    if (!m_entries)
        m_entries = static_cast<Entry *>(::operator new(capacity * sizeof(Entry)));
    m_capacity = capacity;
}

ValueMap::ValueMap(const ValueMap &other)
{
    reserve(other.m_size);
    try {
        for (const Entry &e : other) {
            new (m_entries + m_size) Entry(e);
            ++m_size;
        }
    } catch (...) {
        releaseStorage(); // no destructor runs for a constructor that throws
        throw;
    }
}

ValueMap &ValueMap::operator=(const ValueMap &other)
{
    if (this != &other) {
        ValueMap copy(other);
        swap(copy);
    }
    return *this;
}

ValueMap &ValueMap::operator=(ValueMap &&other) noexcept
{
    ValueMap taken(std::move(other));
    swap(taken);
    return *this;
}

void ValueMap::swap(ValueMap &other) noexcept
{
    std::swap(m_entries, other.m_entries);
    std::swap(m_size, other.m_size);
    std::swap(m_capacity, other.m_capacity);
    std::swap(m_block, other.m_block);
}

void ValueMap::releaseStorage() noexcept
{
    std::destroy_n(m_entries, m_size);
    if (m_block)
        m_block->release();
    else
        ::operator delete(m_entries);
    m_entries = nullptr;
    m_size = 0;
    m_capacity = 0;
    m_block = nullptr;
}

void ValueMap::reallocate(std::size_t n)
{
    auto *entries = static_cast<Entry *>(::operator new(n * sizeof(Entry)));
    // Values move without throwing: nothing can fail half-way.
    static_assert(std::is_nothrow_move_constructible_v<Entry>);
    std::uninitialized_move_n(m_entries, m_size, entries);
    const std::size_t size = m_size;
    releaseStorage();
    m_entries = entries;
    m_size = size;
    m_capacity = n;
}

void ValueMap::reserve(std::size_t n)
{
    if (n > m_capacity)
        reallocate(n);
}

const Value *ValueMap::find(const Value &key) const
{
    for (const Entry &e : *this) {
        if (e.first == key)
            return &e.second;
    }
    return nullptr;
}

const Value *ValueMap::find(std::string_view key) const
{
    for (const Entry &e : *this) {
        const auto *text = e.first.getIf<std::string>();
        if (text && *text == key)
            return &e.second;
    }
    return nullptr;
}

void ValueMap::set(Value key, Value value)
{
    for (std::size_t i = 0; i < m_size; ++i) {
        if (m_entries[i].first == key) {
            m_entries[i].second = std::move(value);
            return;
        }
    }
    append(std::move(key), std::move(value));
}

bool ValueMap::remove(const Value &key)
{
    for (std::size_t i = 0; i < m_size; ++i) {
        if (m_entries[i].first == key) {
            std::move(m_entries + i + 1, m_entries + m_size, m_entries + i);
            std::destroy_at(m_entries + m_size - 1);
            --m_size;
            return true;
        }
    }
    return false;
}

void ValueMap::append(Value key, Value value)
{
    emplaceBack(std::move(key), std::move(value));
}

bool operator==(const ValueMap &a, const ValueMap &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

Value::Value(List v)
{
    adoptNew<List>(std::move(v));
}

Value::Value(ValueMap v)
{
    adoptNew<ValueMap>(std::move(v));
}

Value::Value(QeltList v)
{
    adoptNew<QeltList>(std::move(v));
}

Value::Value(LocalDateTime v)
{
    adoptNew<LocalDateTime>(v);
}

Value::Value(DateTime v)
{
    adoptNew<DateTime>(v);
}

Value::Value(BigInt v)
{
    adoptNew<BigInt>(std::move(v));
}

void Value::release() noexcept
{
    void *p = m_payload.p;
    switch (m_place) {
    case Place::Shared:
        detail::ArenaBlock::holding(p)->release();
        return;
    case Place::Arena:
        visit([](const auto &object) {
            using T = std::decay_t<decltype(object)>;
            std::destroy_at(const_cast<T *>(&object));
        });
        detail::ArenaBlock::holding(p)->release();
        return;
    case Place::Heap:
        visit([](const auto &object) {
            using T = std::decay_t<decltype(object)>;
            if constexpr (!std::is_same_v<T, std::monostate>)
                delete &object;
        });
        return;
    }
}

void Value::copyPointee(const Value &other)
{
    if (other.m_place == Place::Shared) {
        detail::ArenaBlock::holding(other.m_payload.p)->retain();
        return;
    }
    // A copy has storage of its own, never a share of another value's block.
    m_place = Place::Heap;
    other.visit([this](const auto &object) {
        using T = std::decay_t<decltype(object)>;
        if constexpr (!std::is_same_v<T, std::monostate>)
            m_payload.p = new T(object);
    });
}

void Value::detach()
{
    Value own;
    own.m_type = m_type;
    own.m_place = Place::Heap;
    visit([&own](const auto &object) {
        using T = std::decay_t<decltype(object)>;
        if constexpr (!std::is_same_v<T, std::monostate>)
            own.m_payload.p = new T(object);
    });
    swap(own);
}

void Value::throwBadAccess()
{
    throw std::bad_variant_access();
}

bool operator==(const Value &a, const Value &b)
{
    if (a.m_type != b.m_type)
        return false;
    if (a.m_type == Value::Type::String && a.m_payload.p == b.m_payload.p)
        return true; // one shared text
    return a.visit([&b](const auto &x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>)
            return true;
        else
            return x == b.ref<T>();
    });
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
    std::string operator()(const BoolList &) const { return "List<bool>"; }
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
    std::string operator()(const BoolList &v) const
    {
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
    return visit(TypeNamer {});
}

std::string Value::toString() const
{
    return visit(Printer {});
}
