#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace detail {

// Strict UTF-8 check: no overlong forms, no surrogates, nothing past U+10FFFF.
bool isValidUtf8(const std::uint8_t *data, std::size_t size) noexcept;
// The same without vector instructions (used where the CPU lacks them).
bool isValidUtf8Portable(const std::uint8_t *data, std::size_t size) noexcept;
// Every form of the check this CPU can run, fastest first (the portable one
// last); isValidUtf8 uses the first. They must all agree.
using Utf8Validator = bool (*)(const std::uint8_t *, std::size_t) noexcept;
std::vector<Utf8Validator> utf8Validators();
inline bool isValidUtf8(std::string_view text) noexcept
{
    return isValidUtf8(reinterpret_cast<const std::uint8_t *>(text.data()), text.size());
}

// Compares two UTF-8 texts by their UTF-16 code units.
int compareUtf16(std::string_view a, std::string_view b) noexcept;

// One byte per character, for names stored that way.
std::string latin1ToUtf8(const std::uint8_t *data, std::size_t size);
// Fails (returns false) when a character is above U+00FF.
bool utf8ToLatin1(std::string_view text, std::string &out);

} // namespace detail
