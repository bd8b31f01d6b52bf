/*
 * Implements the values a box holds in memory and the insertion-ordered maps made of them, with
 * their ownership, equality and text forms. A pointer-type Value is released, copied and made
 * mutable according to its place: heap objects are its own, while arena objects and text cells
 * also carry a reference on their block. A ValueMap keeps keys and values in two parallel arrays
 * and searches them from the front. Its keys may belong to a counted KeyShape, so changing the set
 * of keys first goes through reallocate(), which gives the map its own arrays. Cleanup meets in
 * releaseStorage(), which relies on m_size counting exactly the constructed entries.
 */
#include "db/value.h"

#include "db/db_errors.h"
#include "db/value_arena.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <variant>

// Reduces the text to one form per number, because equality compares the stored text. "-007" sets
// negative, drops both zeros and yields "-7"; "+5" yields "5".
BigInt BigInt::parse(std::string_view text)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    // Catches both an empty text and a lone sign, so at least one character follows from here on.
    if (i == text.size())
        throw FormatError("Could not parse BigInt", std::string(text));
    for (std::size_t k = i; k < text.size(); ++k) {
        if (text[k] < '0' || text[k] > '9')
            throw FormatError("Could not parse BigInt", std::string(text));
    }
    // Stops before the last digit, so "000" becomes "0" and not an empty text.
    while (i + 1 < text.size() && text[i] == '0')
        ++i;
    std::string digits(text.substr(i));
    // Without this "-0" and "0" would be two different numbers to operator==.
    if (digits == "0")
        negative = false;
    return BigInt(negative ? "-" + digits : digits);
}

namespace detail {

// The keys of maps read at open that have the same fields in the same order
// (the records of a box mostly do): one array for all of them, counted, in
// an arena block. Never changed after it is made.
class KeyShape
{
public:
    // A shape of the keys at the even places of entries (moved out of
    // them), or null when it is too large to share a block.
    static KeyShape *make(ValueArena &arena, Value *entries, std::size_t n)
    {
        ArenaBlock *block = nullptr;
        // Header and keys share one allocation: with an 8-byte size_t, three keys need 16 + 3 * 16
        // = 64 bytes.
        void *p = arena.allocate(sizeof(KeyShape) + n * sizeof(Value), block);
        if (!p)
            return nullptr;
        // The count starts at one, which is the caller's reference; any other holder must call
        // retain().
        auto *shape = new (p) KeyShape(n);
        for (std::size_t i = 0; i < n; ++i)
            new (shape->keys() + i) Value(std::move(entries[2 * i]));
        return shape;
    }

    // The keys start right behind the header, in the same allocation.
    Value *keys() noexcept { return reinterpret_cast<Value *>(this + 1); }
    std::size_t size() const noexcept { return m_size; }
    // Compares with the keys at entries 0, 2, 4 and so on, in order: the same keys in another
    // order are a different shape.
    bool hasKeysOf(const Value *entries, std::size_t n) noexcept
    {
        if (n != m_size)
            return false;
        const Value *k = keys();
        for (std::size_t i = 0; i < n; ++i) {
            if (!(k[i] == entries[2 * i]))
                return false;
        }
        return true;
    }

    // Relaxed is enough because whoever retains already has a live reference to the shape.
    void retain() noexcept { m_references.fetch_add(1, std::memory_order_relaxed); }
    void release() noexcept
    {
        // The last holder must see everything the other threads did with the keys before it
        // destroys them, hence acquire and release.
        if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            std::destroy_n(keys(), m_size);
            this->~KeyShape();
            // The block goes last, since the shape itself lies in it; it is found from the shape's
            // address.
            ArenaBlock::holding(this)->release();
        }
    }

private:
    explicit KeyShape(std::size_t size)
        : m_size(size)
    { }
    ~KeyShape() = default;

    std::atomic<std::size_t> m_references { 1 };
    std::size_t m_size;
};

// Keeps the first key, placed directly behind the header, correctly aligned.
static_assert(sizeof(KeyShape) % alignof(Value) == 0);

// Lets code that has only the forward declaration of KeyShape drop a reference, as the class is
// defined in this source file.
void releaseShape(KeyShape *shape) noexcept
{
    shape->release();
}

} // namespace detail

namespace {

// Raw memory without constructed values: the caller constructs them in place, destroys them, and
// frees it with ::operator delete.
Value *newValues(std::size_t n)
{
    return static_cast<Value *>(::operator new(n * sizeof(Value)));
}

} // namespace

ValueMap::ValueMap(std::initializer_list<Entry> entries)
{
    // Room for every entry at once; duplicates only leave some unused. {a: 1, b: 2, a: 3} ends as
    // {a: 3, b: 2}, since set() replaces in place.
    reserve(entries.size());
    try {
        for (const Entry &e : entries)
            set(e.first, e.second);
    } catch (...) {
        releaseStorage(); // no destructor runs for a constructor that throws
        throw;
    }
}

// Leaves m_size at 0, so the map is empty until append() fills it. Only the values may come from
// the arena; the keys are always the map's own here.
ValueMap::ValueMap(std::size_t capacity, detail::ValueArena *arena)
{
    if (capacity == 0)
        return;
    if (arena)
        m_values = static_cast<Value *>(arena->allocate(capacity * sizeof(Value), m_valuesBlock));
    try {
        // Falls back to the heap when there is no arena or it gave nothing; releaseStorage() tells
        // the two cases apart by m_valuesBlock.
        if (!m_values)
            m_values = newValues(capacity);
        m_keys = newValues(capacity);
    } catch (...) {
        releaseStorage();
        throw;
    }
    m_capacity = static_cast<std::uint32_t>(capacity);
}

// With n = 2 the entries are key, value, key, value: keys are taken from places 0 and 2, values
// from 1 and 3. The array itself remains the caller's.
ValueMap::ValueMap(detail::ValueArena &arena, Value *entries, std::size_t n)
{
    if (n == 0)
        return;
    // The values first: they are moved, so nothing below can fail half-way
    // through them. Failing to make the keys afterwards leaves a map that
    // releaseStorage() takes apart.
    static_assert(std::is_nothrow_move_constructible_v<Value>);
    m_values = static_cast<Value *>(arena.allocate(n * sizeof(Value), m_valuesBlock));
    try {
        if (!m_values)
            m_values = newValues(n);
        // A reference to the arena's slot, so assigning to it below changes which shape the arena
        // remembers.
        detail::KeyShape *&recent = arena.recentShape(n);
        if (recent && recent->hasKeysOf(entries, n)) {
            // This map's own reference. The equal keys in entries are not moved out and stay with
            // the caller.
            recent->retain();
            m_shape = recent;
        } else if ((m_shape = detail::KeyShape::make(arena, entries, n))) {
            // Ends the arena's hold on the shape it remembered; maps still using that shape keep
            // it alive.
            if (recent)
                recent->release();
            m_shape->retain(); // the arena's
            recent = m_shape;
        }
        if (m_shape) {
            m_keys = m_shape->keys();
        } else {
            // No shape could be made, so this map keeps its keys in a heap array of its own.
            m_keys = newValues(n);
            for (std::size_t i = 0; i < n; ++i)
                new (m_keys + i) Value(std::move(entries[2 * i]));
        }
    } catch (...) {
        releaseStorage();
        throw;
    }
    // All allocations are done and the moves cannot throw, so m_size may stay 0 until both arrays
    // are filled.
    for (std::size_t i = 0; i < n; ++i)
        new (m_values + i) Value(std::move(entries[2 * i + 1]));
    m_size = static_cast<std::uint32_t>(n);
    m_capacity = m_size;
}

// The copy's capacity is the source's size, not its capacity, and its values go to the heap even
// when the source's lie in an arena block.
ValueMap::ValueMap(const ValueMap &other)
{
    if (other.m_size == 0)
        return;
    try {
        if (other.m_shape) {
            other.m_shape->retain();
            m_shape = other.m_shape;
            m_keys = other.m_keys;
        } else {
            m_keys = newValues(other.m_size);
        }
        m_values = newValues(other.m_size);
        m_capacity = other.m_size;
        // m_size advances only once an entry is complete, so on a failure releaseStorage()
        // destroys just the finished ones.
        for (; m_size < other.m_size; ++m_size) {
            if (!m_shape)
                new (m_keys + m_size) Value(other.m_keys[m_size]);
            try {
                new (m_values + m_size) Value(other.m_values[m_size]);
            } catch (...) {
                // The key of the failing entry exists but m_size does not count it yet, so it is
                // destroyed here. A shape's key is not this map's to destroy.
                if (!m_shape)
                    std::destroy_at(m_keys + m_size);
                throw;
            }
        }
    } catch (...) {
        releaseStorage(); // no destructor runs for a constructor that throws
        throw;
    }
}

// Copies first and swaps after, so a copy that throws leaves this map as it was.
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
    // Going through a temporary makes self-move harmless: the storage moves out and the swap
    // brings it back. Otherwise other ends up empty and taken frees the old storage.
    ValueMap taken(std::move(other));
    swap(taken);
    return *this;
}

void ValueMap::swap(ValueMap &other) noexcept
{
    std::swap(m_keys, other.m_keys);
    std::swap(m_values, other.m_values);
    std::swap(m_size, other.m_size);
    std::swap(m_capacity, other.m_capacity);
    std::swap(m_valuesBlock, other.m_valuesBlock);
    std::swap(m_shape, other.m_shape);
}

// Leaves an empty map that can be filled again. It also copes with half-built maps, where either
// array may still be null.
void ValueMap::releaseStorage() noexcept
{
    if (m_values)
        std::destroy_n(m_values, m_size);
    // The values are destroyed before this, because dropping the reference may free the block they
    // lie in.
    if (m_valuesBlock)
        m_valuesBlock->release();
    else
        ::operator delete(m_values);
    if (m_shape) {
        m_shape->release();
    } else if (m_keys) {
        std::destroy_n(m_keys, m_size);
        ::operator delete(m_keys);
    }
    m_keys = nullptr;
    m_values = nullptr;
    m_size = 0;
    m_capacity = 0;
    m_valuesBlock = nullptr;
    m_shape = nullptr;
}

// Requires n to be at least m_size. If an allocation or a key copy throws, the map is unchanged;
// otherwise it ends with heap arrays and no shape.
void ValueMap::reallocate(std::size_t n)
{
    if (n > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("ValueMap: too many entries");
    Value *keys = newValues(n);
    Value *values = nullptr;
    try {
        values = newValues(n);
        if (m_shape)
            std::uninitialized_copy_n(m_keys, m_size, keys); // a shape's keys stay as they are
        else
            std::uninitialized_move_n(m_keys, m_size, keys);
    } catch (...) {
        ::operator delete(keys);
        ::operator delete(values);
        throw;
    }
    // Values move without throwing: nothing can fail from here on.
    std::uninitialized_move_n(m_values, m_size, values);
    // Saved because releaseStorage() sets m_size to 0. It still needs the old count to destroy the
    // moved-from values.
    const std::uint32_t size = m_size;
    releaseStorage();
    m_keys = keys;
    m_values = values;
    m_size = size;
    m_capacity = static_cast<std::uint32_t>(n);
}

void ValueMap::reserve(std::size_t n)
{
    if (n > m_capacity)
        reallocate(n);
}

// The returned pointer goes into m_values, so a later append, removal or reallocation can make it
// stale.
const Value *ValueMap::find(const Value &key) const
{
    for (std::size_t i = 0; i < m_size; ++i) {
        if (m_keys[i] == key)
            return &m_values[i];
    }
    return nullptr;
}

const Value *ValueMap::find(std::string_view key) const
{
    for (std::size_t i = 0; i < m_size; ++i) {
        // Reads the key where it lies, so a lookup makes no std::string; keys that are not text
        // are passed over.
        const std::optional<std::string_view> text = m_keys[i].textIf();
        if (text && *text == key)
            return &m_values[i];
    }
    return nullptr;
}

void ValueMap::set(Value key, Value value)
{
    for (std::size_t i = 0; i < m_size; ++i) {
        if (m_keys[i] == key) {
            // Only the value changes, so a map with shared keys keeps its shape.
            m_values[i] = std::move(value);
            return;
        }
    }
    append(std::move(key), std::move(value));
}

bool ValueMap::remove(const Value &key)
{
    for (std::size_t i = 0; i < m_size; ++i) {
        if (m_keys[i] == key) {
            // Shared keys must not be shifted, so the map gets its own arrays first. The capacity
            // is the same and index i still fits.
            if (m_shape)
                reallocate(m_capacity);
            // Closes the gap and keeps the order: removing index 1 of 4 moves entries 2 and 3
            // down, and the moved-from last slot is then destroyed.
            std::move(m_keys + i + 1, m_keys + m_size, m_keys + i);
            std::move(m_values + i + 1, m_values + m_size, m_values + i);
            std::destroy_at(m_keys + m_size - 1);
            std::destroy_at(m_values + m_size - 1);
            --m_size;
            return true;
        }
    }
    return false;
}

// Both arguments are values of their own, so they survive the reallocation even when copied from
// this map.
void ValueMap::append(Value key, Value value)
{
    // Grows 0, 4, 8, 16; a map read with 5 entries goes to 10. With a shape and room left, the
    // same capacity is used just to get own keys. Doubling in size_t avoids a 32-bit wrap, and
    // reallocate() rejects what is too large.
    if (m_size == m_capacity || m_shape)
        reallocate(m_size == m_capacity ? (m_capacity < 4 ? 4 : 2 * std::size_t(m_capacity)) : m_capacity);
    new (m_keys + m_size) Value(std::move(key));
    new (m_values + m_size) Value(std::move(value));
    ++m_size;
}

// Order counts: {a: 1, b: 2} differs from {b: 2, a: 1}.
bool operator==(const ValueMap &a, const ValueMap &b)
{
    if (a.m_size != b.m_size)
        return false;
    for (std::size_t i = 0; i < a.m_size; ++i) {
        if (!(a.m_keys[i] == b.m_keys[i]) || !(a.m_values[i] == b.m_values[i]))
            return false;
    }
    return true;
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

// Called only for pointer types. Where a block is involved, its reference is dropped last, since
// the object or cell lies inside it.
void Value::release() noexcept
{
    void *p = m_payload.p;
    switch (m_place) {
    case Place::Shared:
        detail::ArenaBlock::holding(p)->release();
        return;
    case Place::Text:
        // Deletes the std::string madeText() may have stored; the pointer is null when nobody
        // asked for one.
        delete static_cast<detail::ArenaText *>(p)->made.load(std::memory_order_acquire);
        detail::ArenaBlock::holding(p)->release();
        return;
    case Place::Arena:
        // The object's memory belongs to the block, so only its destructor runs here.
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

// The copy constructor has already copied pointer, type and place, so a shared object needs
// nothing but another reference on its block.
void Value::copyPointee(const Value &other)
{
    if (other.m_place == Place::Shared) {
        detail::ArenaBlock::holding(other.m_payload.p)->retain();
        return;
    }
    // A copy has storage of its own, never a share of another value's block.
    m_place = Place::Heap;
    // Handled apart from visit(), which would make a std::string inside the source's cell only to
    // copy it.
    if (other.m_place == Place::Text) {
        m_payload.p = new std::string(*other.textIf());
        return;
    }
    other.visit([this](const auto &object) {
        using T = std::decay_t<decltype(object)>;
        if constexpr (!std::is_same_v<T, std::monostate>)
            m_payload.p = new T(object);
    });
}

// Builds a heap copy and swaps it in; own then leaves with the old pointer and place, and its
// destructor drops the block reference. References to the old text handed out earlier may end with
// it.
void Value::detach()
{
    Value own;
    own.m_type = m_type;
    own.m_place = Place::Heap;
    if (m_place == Place::Text) {
        own.m_payload.p = new std::string(*textIf());
        swap(own);
        return;
    }
    visit([&own](const auto &object) {
        using T = std::decay_t<decltype(object)>;
        if constexpr (!std::is_same_v<T, std::monostate>)
            own.m_payload.p = new T(object);
    });
    swap(own);
}

const std::string &Value::madeText() const
{
    auto *cell = static_cast<detail::ArenaText *>(m_payload.p);
    std::string *made = cell->made.load(std::memory_order_acquire);
    if (!made) {
        // Two threads may ask at once: the first to store its text wins.
        auto fresh = std::make_unique<std::string>(cell->view());
        // On success made is still null and takes the new text. On failure the exchange loads the
        // winner's pointer into made, and fresh deletes the unused text.
        if (cell->made.compare_exchange_strong(
                made, fresh.get(), std::memory_order_acq_rel, std::memory_order_acquire))
            made = fresh.release();
    }
    return *made;
}

std::optional<std::string_view> Value::textIf() const noexcept
{
    if (m_type != Type::String)
        return std::nullopt;
    if (m_place == Place::Text)
        return static_cast<const detail::ArenaText *>(m_payload.p)->view();
    // Heap, arena and shared texts are all a plain std::string behind the pointer.
    return std::string_view(*static_cast<const std::string *>(m_payload.p));
}

void Value::throwBadAccess()
{
    throw std::bad_variant_access();
}

// Types must match before contents are compared, so int 1 and double 1.0 differ. A double NaN is
// not equal even to itself, so find() never returns such a key.
bool operator==(const Value &a, const Value &b)
{
    if (a.m_type != b.m_type)
        return false;
    if (a.m_type == Value::Type::String)
        return a.m_payload.p == b.m_payload.p || a.textIf() == b.textIf(); // no std::string made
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

// Shows a double so that it cannot be taken for an int: 3 prints as "3.0", while 0.5 and 1e+30
// already have a point or an exponent.
std::string doubleText(double v)
{
    // NaN and the infinities are handled first, or the suffix below would turn "inf" into "inf.0".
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

// Wraps each item in a temporary Value to reuse toString(), so nested lists and maps recurse. An
// empty list gives "[]".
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

// Texts print without quotes or escapes, so the output cannot be read back: a list holding the one
// text "a, b" looks like two items.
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
        // Turns each packed element into a plain bool, which selects the bool constructor of
        // Value.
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
    // Prints the raw count, not a calendar date: 5 microseconds give "DateTime(5 us, UTC)" or
    // "DateTime(5 us)".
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

// visit() passes a std::string, so even asking an arena text for its type name makes one and keeps
// it in the cell; toString() does the same.
std::string Value::typeName() const
{
    return visit(TypeNamer {});
}

std::string Value::toString() const
{
    return visit(Printer {});
}
