#pragma once

#include <cstdint>
#include <span>

class AdapterRegistry;
class BoxCipher;
class BoxIndex;

// Loads a whole box file, held in memory, into an index.
class FrameFileParser
{
public:
    // Returns the offset of the first unreadable frame, or −1 when every
    // frame was read. Errors of frames whose CRC matched are thrown.
    static std::int64_t parseFrames(std::span<const std::uint8_t> bytes, BoxIndex &index,
        const AdapterRegistry &registry, BoxCipher &cipher);
};
