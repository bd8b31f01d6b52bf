#pragma once

#include <cstddef>
#include <cstdint>

namespace detail {

// Walks a value's plaintext as FrameReader::readValue would read it, without
// building anything. True means the reader will read it without an error
// (only memory can run out); false means it may not, or that the value
// holds a type the walk does not know (a QeltList, an adapter's type): such
// a value is read at once, where its error, if any, comes as before.
class ValueChecker
{
public:
    static bool readable(const std::uint8_t *plaintext, std::size_t size) noexcept;
};

} // namespace detail
