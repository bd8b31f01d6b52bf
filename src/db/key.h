#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <variant>

// The key of a box record: an int or a text. The file format holds ints in
// 0..4294967295 and texts of at most 255 UTF-8 bytes; checkKey() refuses
// anything else before it can reach a file.
class Key
{
public:
    static constexpr std::int64_t maxIntKey = 0xFFFFFFFFLL;
    static constexpr std::size_t maxStringKeyBytes = 255;

    template <std::integral T>
    requires(!std::same_as<T, bool>)
        Key(T value) // NOLINT(google-explicit-constructor): keys read best as plain numbers
        : m_value(toInt64(value))
    { }
    Key(std::string value)
        : m_value(std::move(value))
    { }
    Key(std::string_view value)
        : m_value(std::string(value))
    { }
    Key(const char *value)
        : m_value(std::string(value))
    { }

    bool isInt() const noexcept { return m_value.index() == 0; }
    bool isString() const noexcept { return m_value.index() == 1; }
    std::int64_t intValue() const { return std::get<0>(m_value); }
    const std::string &stringValue() const { return std::get<1>(m_value); }

    // Text form: the number, or the text itself.
    std::string toString() const;

    friend bool operator==(const Key &a, const Key &b) = default;

private:
    template <std::integral T> static std::int64_t toInt64(T value)
    {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t)) {
            if (value > static_cast<T>(std::numeric_limits<std::int64_t>::max()))
                return std::numeric_limits<std::int64_t>::max(); // out of range either way
        }
        return static_cast<std::int64_t>(value);
    }

    std::variant<std::int64_t, std::string> m_value;
};

int compareStringKeys(const Key &a, const Key &b);

// Total order of keys: every int before every text; ints by value; texts by
// UTF-16 code units, a proper prefix first.
inline int compareKeys(const Key &a, const Key &b)
{
    if (a.isInt()) {
        if (!b.isInt())
            return -1;
        const auto x = a.intValue();
        const auto y = b.intValue();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (b.isInt())
        return 1;
    return compareStringKeys(a, b);
}

// Throws QeltError when the key cannot be stored in a box file.
void checkKey(const Key &key);

struct KeyHash
{
    std::size_t operator()(const Key &key) const noexcept;
};
