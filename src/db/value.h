#pragma once

#include "db/qelt_list.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

class Value;
namespace detail {
class ArenaBlock;
class ValueArena;
} // namespace detail

// A date-time as microseconds since 1970-01-01T00:00Z, with its UTC flag.
struct DateTime
{
    std::int64_t microsecondsSinceEpoch = 0;
    bool isUtc = false;
    friend bool operator==(const DateTime &, const DateTime &) = default;
};

// A date-time without the zone flag (always read back as not UTC).
struct LocalDateTime
{
    std::int64_t microsecondsSinceEpoch = 0;
    friend bool operator==(const LocalDateTime &, const LocalDateTime &) = default;
};

// An integer of any size, kept as its canonical decimal text.
class BigInt
{
public:
    // Accepts an optional sign and decimal digits; throws FormatError
    // "Could not parse BigInt" (carrying the text) otherwise.
    static BigInt parse(std::string_view text);

    const std::string &toString() const noexcept { return m_text; }
    friend bool operator==(const BigInt &, const BigInt &) = default;

private:
    explicit BigInt(std::string text)
        : m_text(std::move(text))
    { }
    std::string m_text;
};

using ByteList = std::vector<std::uint8_t>;
using IntList = std::vector<std::int64_t>;
using DoubleList = std::vector<double>;
using BoolList = std::vector<bool>;
using StringList = std::vector<std::string>;

namespace detail {

// A list of bools kept behind a pointer: std::vector<bool> is larger than any
// other value type, and every value (every map entry twice) would pay for it.
class BoolListBox
{
public:
    explicit BoolListBox(BoolList list)
        : m_list(std::make_unique<BoolList>(std::move(list)))
    { }
    BoolListBox(const BoolListBox &other)
        : m_list(std::make_unique<BoolList>(*other.m_list))
    { }
    BoolListBox(BoolListBox &&) noexcept = default;
    BoolListBox &operator=(const BoolListBox &other)
    {
        m_list = std::make_unique<BoolList>(*other.m_list);
        return *this;
    }
    BoolListBox &operator=(BoolListBox &&) noexcept = default;

    const BoolList &list() const { return *m_list; }
    BoolList &list() { return *m_list; }
    friend bool operator==(const BoolListBox &a, const BoolListBox &b) { return *a.m_list == *b.m_list; }

private:
    std::unique_ptr<BoolList> m_list; // never null (a moved-from box is only destroyed or assigned)
};

} // namespace detail

// A map that keeps its entries in insertion order, with keys of any value type.
// The client's records use text keys; find(text) is the usual lookup.
class ValueMap
{
public:
    using Entry = std::pair<Value, Value>;
    using const_iterator = const Entry *;

    ValueMap() noexcept = default;
    ValueMap(std::initializer_list<Entry> entries);
    // Room for capacity entries, taken from the arena when it has some (the
    // map then shares the arena's block), to be filled by a reader.
    ValueMap(std::size_t capacity, detail::ValueArena *arena);
    ~ValueMap()
    {
        if (m_entries)
            releaseStorage();
    }
    // A copy has storage of its own, never a share of another map's block.
    ValueMap(const ValueMap &other);
    ValueMap(ValueMap &&other) noexcept
        : m_entries(std::exchange(other.m_entries, nullptr))
        , m_size(std::exchange(other.m_size, 0))
        , m_capacity(std::exchange(other.m_capacity, 0))
        , m_block(std::exchange(other.m_block, nullptr))
    { }
    ValueMap &operator=(const ValueMap &other);
    ValueMap &operator=(ValueMap &&other) noexcept;

    std::size_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    const_iterator begin() const noexcept { return m_entries; }
    const_iterator end() const noexcept; // below Value, which it needs complete

    const Value *find(const Value &key) const;
    const Value *find(std::string_view key) const;
    const Value *find(const char *key) const { return find(std::string_view(key)); }
    const Value *find(const std::string &key) const { return find(std::string_view(key)); }
    // Replaces the value of an equal key where it stands, or appends.
    void set(Value key, Value value);
    bool remove(const Value &key);
    // Appends without looking for an equal key (for readers of maps that
    // were written from a ValueMap, whose keys are unique).
    void append(Value key, Value value);
    // The same, building the entry in place from arguments for its constructor.
    template <class... Args> void emplaceBack(Args &&...args);
    void reserve(std::size_t n);

    friend bool operator==(const ValueMap &a, const ValueMap &b);

private:
    // Moves the entries to storage of their own with room for n.
    void reallocate(std::size_t n);
    void releaseStorage() noexcept;
    void swap(ValueMap &other) noexcept;

    Entry *m_entries = nullptr; // m_size constructed, room for m_capacity
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
    // The arena block the storage lies in; null when it is the map's own.
    detail::ArenaBlock *m_block = nullptr;
};

// What a box stores. Each alternative has its own type id in the file; the
// order of the alternatives below is not the file's.
class Value
{
public:
    using List = std::vector<Value>;
    using Storage
        = std::variant<std::monostate, std::int64_t, double, bool, std::string, ByteList, IntList, DoubleList,
            detail::BoolListBox, StringList, List, ValueMap, QeltList, DateTime, LocalDateTime, BigInt>;

    Value() = default;
    Value(std::nullptr_t) { }
    template <std::integral T>
    requires(!std::same_as<T, bool>) Value(T v)
        : m_storage(static_cast<std::int64_t>(v))
    { }
    Value(double v)
        : m_storage(v)
    { }
    Value(bool v)
        : m_storage(v)
    { }
    Value(std::string v)
        : m_storage(std::move(v))
    { }
    Value(std::string_view v)
        : m_storage(std::string(v))
    { }
    Value(const char *v)
        : m_storage(std::string(v))
    { }
    Value(ByteList v)
        : m_storage(std::move(v))
    { }
    Value(IntList v)
        : m_storage(std::move(v))
    { }
    Value(DoubleList v)
        : m_storage(std::move(v))
    { }
    Value(BoolList v)
        : m_storage(detail::BoolListBox(std::move(v)))
    { }
    Value(StringList v)
        : m_storage(std::move(v))
    { }
    Value(List v)
        : m_storage(std::move(v))
    { }
    Value(ValueMap v)
        : m_storage(std::move(v))
    { }
    Value(QeltList v)
        : m_storage(std::move(v))
    { }
    Value(DateTime v)
        : m_storage(v)
    { }
    Value(LocalDateTime v)
        : m_storage(v)
    { }
    Value(BigInt v)
        : m_storage(std::move(v))
    { }

    bool isNull() const noexcept { return m_storage.index() == 0; }
    template <class T> bool is() const noexcept { return std::holds_alternative<Stored<T>>(m_storage); }
    // Throws std::bad_variant_access when the value holds another type.
    template <class T> const T &as() const { return unbox<T>(std::get<Stored<T>>(m_storage)); }
    template <class T> T &as() { return unbox<T>(std::get<Stored<T>>(m_storage)); }
    template <class T> const T *getIf() const noexcept
    {
        const auto *stored = std::get_if<Stored<T>>(&m_storage);
        return stored ? &unbox<T>(*stored) : nullptr;
    }
    const Storage &storage() const noexcept { return m_storage; }

    // The name of the held type, as error texts give it ("int", "String", "Map" …).
    std::string typeName() const;
    // A readable form for logs of tests and debugging (never of message content).
    std::string toString() const;

    friend bool operator==(const Value &a, const Value &b) { return a.m_storage == b.m_storage; }

private:
    // How a type is kept in the storage (BoolList behind a pointer).
    template <class T> using Stored = std::conditional_t<std::is_same_v<T, BoolList>, detail::BoolListBox, T>;
    template <class T, class S> static auto &unbox(S &stored)
    {
        if constexpr (std::is_same_v<T, BoolList>)
            return stored.list();
        else
            return stored;
    }

    Storage m_storage;
};

inline ValueMap::const_iterator ValueMap::end() const noexcept
{
    return m_entries + m_size;
}

template <class... Args> void ValueMap::emplaceBack(Args &&...args)
{
    if (m_size == m_capacity)
        reallocate(m_capacity < 4 ? 4 : 2 * m_capacity);
    ::new (static_cast<void *>(m_entries + m_size)) Entry(std::forward<Args>(args)...);
    ++m_size;
}
