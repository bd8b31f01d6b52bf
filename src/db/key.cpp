/*
 * Gives keys their text form, order, storage check and hash, treating ints and texts apart because
 * a Key holds just one of the two.
 */
#include "db/key.h"

#include "db/qelt_error.h"
#include "db/utf8.h"

#include <functional>

std::string Key::toString() const
{
    return isInt() ? std::to_string(intValue()) : stringValue();
}

// Both keys must hold text, or stringValue() throws; compareKeys() settles the int cases first.
int compareStringKeys(const Key &a, const Key &b)
{
    return detail::compareUtf16(a.stringValue(), b.stringValue());
}

void checkKey(const Key &key)
{
    if (key.isInt()) {
        // Unsigned values beyond the int64 range were clamped to its maximum by Key, so they fail
        // here too.
        if (key.intValue() < 0 || key.intValue() > Key::maxIntKey)
            throw QeltError("Integer keys need to be in the range 0 - 0xFFFFFFFF.");
        return;
    }
    const std::string &text = key.stringValue();
    if (text.size() > Key::maxStringKeyBytes)
        throw QeltError("String keys need to be at most 255 UTF-8 bytes long.");
    if (!detail::isValidUtf8(text))
        throw QeltError("String keys need to be valid UTF-8 text.");
}

std::size_t KeyHash::operator()(const Key &key) const noexcept
{
    return key.isInt() ? std::hash<std::int64_t> {}(key.intValue())
                       : std::hash<std::string> {}(key.stringValue());
}
