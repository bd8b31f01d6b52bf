#pragma once

#include "db/qelt_list.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

class Value;
namespace detail {
class ArenaBlock;
class ArenaText;
class KeyShape;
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

// A map that keeps its entries in insertion order, with keys of any value type.
// The client's records use text keys; find(text) is the usual lookup.
class ValueMap
{
public:
    using Entry = std::pair<Value, Value>;

    // Walks the entries in order; each is a pair of references (key, value).
    class const_iterator
    {
    public:
        using value_type = std::pair<const Value &, const Value &>;
        using reference = value_type;
        using difference_type = std::ptrdiff_t;
        using iterator_category = std::forward_iterator_tag;

        const_iterator() = default;
        inline value_type operator*() const; // below Value, which it needs complete
        const_iterator &operator++() noexcept
        {
            ++m_index;
            return *this;
        }
        const_iterator operator++(int) noexcept
        {
            const_iterator old = *this;
            ++m_index;
            return old;
        }
        friend bool operator==(const const_iterator &a, const const_iterator &b) noexcept
        {
            return a.m_map == b.m_map && a.m_index == b.m_index;
        }

    private:
        friend class ValueMap;
        const_iterator(const ValueMap *map, std::size_t index) noexcept
            : m_map(map)
            , m_index(index)
        { }
        const ValueMap *m_map = nullptr;
        std::size_t m_index = 0;
    };

    ValueMap() noexcept = default;
    ValueMap(std::initializer_list<Entry> entries);
    // Room for capacity entries, the values taken from the arena when it has
    // some (the map then shares the arena's block), to be filled by a reader.
    ValueMap(std::size_t capacity, detail::ValueArena *arena);
    // For readers: n entries, keys and values alternating, moved out of
    // entries into the arena. The keys are shared with the maps read before
    // that had the same keys in the same order.
    ValueMap(detail::ValueArena &arena, Value *entries, std::size_t n);
    ~ValueMap()
    {
        if (m_values || m_keys)
            releaseStorage();
    }
    // A copy has storage of its own, never a share of another map's block
    // (but it shares the keys, which never change).
    ValueMap(const ValueMap &other);
    ValueMap(ValueMap &&other) noexcept
        : m_keys(std::exchange(other.m_keys, nullptr))
        , m_values(std::exchange(other.m_values, nullptr))
        , m_size(std::exchange(other.m_size, 0))
        , m_capacity(std::exchange(other.m_capacity, 0))
        , m_valuesBlock(std::exchange(other.m_valuesBlock, nullptr))
        , m_shape(std::exchange(other.m_shape, nullptr))
    { }
    ValueMap &operator=(const ValueMap &other);
    ValueMap &operator=(ValueMap &&other) noexcept;

    std::size_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    const_iterator begin() const noexcept { return const_iterator(this, 0); }
    const_iterator end() const noexcept { return const_iterator(this, m_size); }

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
    void reserve(std::size_t n);

    friend bool operator==(const ValueMap &a, const ValueMap &b);

private:
    // Moves the entries to storage of their own (keys too) with room for n.
    void reallocate(std::size_t n);
    void releaseStorage() noexcept;
    void swap(ValueMap &other) noexcept;

    // Keys and values in two arrays of m_size (room for m_capacity): the
    // keys are the map's own unless they are a shape's, shared and never
    // changed (any change but a value's first gives the map its own).
    Value *m_keys = nullptr;
    Value *m_values = nullptr;
    std::uint32_t m_size = 0;
    std::uint32_t m_capacity = 0;
    // The arena block the values lie in; null when they are the map's own.
    detail::ArenaBlock *m_valuesBlock = nullptr;
    detail::KeyShape *m_shape = nullptr;
};

// What a box stores. Each alternative has its own type id in the file; the
// order of the alternatives below is not the file's.
//
// A value is 16 bytes: numbers and bools lie in it, every
// other type behind a pointer. A box holds every record of its file in
// memory, so this size is paid for each field of each record (twice, with
// its key). What a value points to is either its own (from the heap), or
// lies in a block of a value arena (values read at open): then the value
// holds a reference on the block, and the object is either the value's
// alone or shared with other values read alongside (map keys and short
// texts that repeat from record to record). A shared object is never
// changed: asking for a mutable reference first gives the value a copy of
// its own.
class Value
{
public:
    using List = std::vector<Value>;

    Value() noexcept { }
    Value(std::nullptr_t) noexcept { }
    template <std::integral T>
    requires(!std::same_as<T, bool>) Value(T v)
    noexcept
        : m_type(Type::Int)
    {
        m_payload.i = static_cast<std::int64_t>(v);
    }
    Value(double v) noexcept
        : m_type(Type::Double)
    {
        m_payload.d = v;
    }
    Value(bool v) noexcept
        : m_type(Type::Bool)
    {
        m_payload.b = v;
    }
    Value(LocalDateTime v);
    Value(std::string v) { adoptNew<std::string>(std::move(v)); }
    Value(std::string_view v) { adoptNew<std::string>(v); }
    Value(const char *v) { adoptNew<std::string>(v); }
    Value(ByteList v) { adoptNew<ByteList>(std::move(v)); }
    Value(IntList v) { adoptNew<IntList>(std::move(v)); }
    Value(DoubleList v) { adoptNew<DoubleList>(std::move(v)); }
    Value(BoolList v) { adoptNew<BoolList>(std::move(v)); }
    Value(StringList v) { adoptNew<StringList>(std::move(v)); }
    Value(List v);
    Value(ValueMap v);
    Value(QeltList v);
    Value(DateTime v);
    Value(BigInt v);

    ~Value()
    {
        if (m_type >= firstPointerType)
            release();
    }
    Value(const Value &other)
        : m_payload(other.m_payload)
        , m_type(other.m_type)
        , m_place(other.m_place)
    {
        if (m_type >= firstPointerType)
            copyPointee(other);
    }
    Value(Value &&other) noexcept
        : m_payload(other.m_payload)
        , m_type(std::exchange(other.m_type, Type::Null))
        , m_place(other.m_place)
    { }
    Value &operator=(const Value &other)
    {
        if (this != &other) {
            Value copy(other);
            swap(copy);
        }
        return *this;
    }
    Value &operator=(Value &&other) noexcept
    {
        Value taken(std::move(other));
        swap(taken);
        return *this;
    }

    bool isNull() const noexcept { return m_type == Type::Null; }
    template <class T> bool is() const noexcept { return m_type == typeOf<T>(); }
    // Throws std::bad_variant_access when the value holds another type.
    template <class T> const T &as() const
    {
        if (!is<T>())
            throwBadAccess();
        return ref<T>();
    }
    template <class T> T &as()
    {
        if (!is<T>())
            throwBadAccess();
        if (m_place == Place::Shared || m_place == Place::Text)
            detach();
        return const_cast<T &>(ref<T>());
    }
    template <class T> const T *getIf() const { return is<T>() ? &ref<T>() : nullptr; }
    // The text held, read where it lies (a text read at open makes no
    // std::string for it); nullopt when the value holds no text.
    std::optional<std::string_view> textIf() const noexcept;

    // Calls f with the held object (std::monostate for null), as std::visit
    // would; every call must return the same type.
    template <class F> decltype(auto) visit(F &&f) const;

    // The name of the held type, as error texts give it ("int", "String", "Map" …).
    std::string typeName() const;
    // A readable form for logs of tests and debugging (never of message content).
    std::string toString() const;

    friend bool operator==(const Value &a, const Value &b);

    // For readers that build values in an arena block (db/value_arena.h):
    // the value takes over a std::string or ValueMap lying in a block, with
    // one reference on the block. A shared object is only released, never
    // destroyed by the value (it must need no destructor: a text in its
    // small-string buffer).
    template <class T> static Value fromArena(T *object, bool shared) noexcept
    {
        static_assert(std::is_same_v<T, std::string> || std::is_same_v<T, ValueMap>);
        Value v;
        v.m_type = typeOf<T>();
        v.m_place = shared ? Place::Shared : Place::Arena;
        v.m_payload.p = object;
        return v;
    }

    // The same for a text of more than a few bytes: its bytes lie in an
    // arena cell, and the std::string that as() and getIf() hand out is made
    // at the first of them (most stored texts are never asked for).
    static Value fromArenaText(detail::ArenaText *cell) noexcept
    {
        Value v;
        v.m_type = Type::String;
        v.m_place = Place::Text;
        v.m_payload.p = cell;
        return v;
    }

private:
    enum class Type : std::uint8_t {
        Null,
        Int,
        Double,
        Bool,
        // From here on, behind the pointer.
        String,
        LocalDateTime,
        ByteList,
        IntList,
        DoubleList,
        BoolList,
        StringList,
        List,
        Map,
        QeltList,
        DateTime,
        BigInt,
    };
    static constexpr Type firstPointerType = Type::String;
    enum class Place : std::uint8_t { Heap, Arena, Shared, Text };

    template <class T> static constexpr Type typeOf() noexcept
    {
        if constexpr (std::is_same_v<T, std::int64_t>)
            return Type::Int;
        else if constexpr (std::is_same_v<T, double>)
            return Type::Double;
        else if constexpr (std::is_same_v<T, bool>)
            return Type::Bool;
        else if constexpr (std::is_same_v<T, LocalDateTime>)
            return Type::LocalDateTime;
        else if constexpr (std::is_same_v<T, std::string>)
            return Type::String;
        else if constexpr (std::is_same_v<T, ByteList>)
            return Type::ByteList;
        else if constexpr (std::is_same_v<T, IntList>)
            return Type::IntList;
        else if constexpr (std::is_same_v<T, DoubleList>)
            return Type::DoubleList;
        else if constexpr (std::is_same_v<T, BoolList>)
            return Type::BoolList;
        else if constexpr (std::is_same_v<T, StringList>)
            return Type::StringList;
        else if constexpr (std::is_same_v<T, List>)
            return Type::List;
        else if constexpr (std::is_same_v<T, ValueMap>)
            return Type::Map;
        else if constexpr (std::is_same_v<T, QeltList>)
            return Type::QeltList;
        else if constexpr (std::is_same_v<T, DateTime>)
            return Type::DateTime;
        else if constexpr (std::is_same_v<T, BigInt>)
            return Type::BigInt;
        else
            static_assert(sizeof(T) == 0, "not a type a Value holds");
    }

    template <class T> const T &ref() const
    {
        if constexpr (std::is_same_v<T, std::string>) {
            if (m_place == Place::Text)
                return madeText();
        }
        if constexpr (std::is_same_v<T, std::int64_t>)
            return m_payload.i;
        else if constexpr (std::is_same_v<T, double>)
            return m_payload.d;
        else if constexpr (std::is_same_v<T, bool>)
            return m_payload.b;
        else
            return *static_cast<const T *>(m_payload.p);
    }

    template <class T, class... Args> void adoptNew(Args &&...args)
    {
        m_payload.p = new T(std::forward<Args>(args)...);
        m_type = typeOf<T>();
    }

    void swap(Value &other) noexcept
    {
        std::swap(m_payload, other.m_payload);
        std::swap(m_type, other.m_type);
        std::swap(m_place, other.m_place);
    }

    // The slow paths of the pointer types.
    void release() noexcept;
    void copyPointee(const Value &other);
    void detach();
    const std::string &madeText() const;
    [[noreturn]] static void throwBadAccess();

    union Payload {
        std::int64_t i = 0;
        double d;
        bool b;
        void *p;
    } m_payload;
    Type m_type = Type::Null;
    Place m_place = Place::Heap;
};

static_assert(sizeof(Value) == 16);

template <class F> decltype(auto) Value::visit(F &&f) const
{
    switch (m_type) {
    case Type::Null:
        break;
    case Type::Int:
        return f(ref<std::int64_t>());
    case Type::Double:
        return f(ref<double>());
    case Type::Bool:
        return f(ref<bool>());
    case Type::LocalDateTime:
        return f(ref<LocalDateTime>());
    case Type::String:
        return f(ref<std::string>());
    case Type::ByteList:
        return f(ref<ByteList>());
    case Type::IntList:
        return f(ref<IntList>());
    case Type::DoubleList:
        return f(ref<DoubleList>());
    case Type::BoolList:
        return f(ref<BoolList>());
    case Type::StringList:
        return f(ref<StringList>());
    case Type::List:
        return f(ref<List>());
    case Type::Map:
        return f(ref<ValueMap>());
    case Type::QeltList:
        return f(ref<QeltList>());
    case Type::DateTime:
        return f(ref<DateTime>());
    case Type::BigInt:
        return f(ref<BigInt>());
    }
    return f(std::monostate {});
}

inline ValueMap::const_iterator::value_type ValueMap::const_iterator::operator*() const
{
    return { m_map->m_keys[m_index], m_map->m_values[m_index] };
}
