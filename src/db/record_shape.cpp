/*
 * Packs the keys back to back in one buffer and notes where each ends: keys of 3 and 5 bytes give
 * the ends 3 and 8.
 */
#include "db/record_shape.h"

namespace detail {

RecordShape *RecordShape::create(
    const std::uint8_t *plaintext, const std::vector<std::pair<std::uint32_t, std::uint32_t>> &keys)
{
    auto *shape = new RecordShape;
    shape->m_ends.reserve(keys.size());
    for (const auto &[offset, length] : keys) {
        shape->m_bytes.insert(shape->m_bytes.end(), plaintext + offset, plaintext + offset + length);
        shape->m_ends.push_back(static_cast<std::uint32_t>(shape->m_bytes.size()));
    }
    return shape;
}

} // namespace detail
