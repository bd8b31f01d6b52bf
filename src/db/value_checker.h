#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace detail {

class RecordShape;

// Where the keys and values of a record map lie in its plaintext.
struct RecordLayout
{
    using Run = std::pair<std::uint32_t, std::uint32_t>; // offset, length
    bool map = false; // the value is a map
    bool sameKeys = false; // whose keys are those of the shape given
    std::vector<Run> keys;
    std::vector<Run> values;
};

// Walks a value's plaintext as FrameReader::readValue would read it, without
// building anything. True means the reader will read it without an error
// (only memory can run out); false means it may not, or that the value
// holds a type the walk does not know (a QeltList, an adapter's type): such
// a value is read at once, where its error, if any, comes as before.
class ValueChecker
{
public:
    static bool readable(const std::uint8_t *plaintext, std::size_t size) noexcept;
    // The same, and for a map where its keys and values lie. Keys whose
    // bytes are the shape's (if any) are compared instead of walked.
    static bool readableRecord(
        const std::uint8_t *plaintext, std::size_t size, const RecordShape *shape, RecordLayout &layout);
};

} // namespace detail
