#include "frame_file_parser.h"

#include "box_index.h"
#include "frame_reader.h"

#include <memory>

std::int64_t FrameFileParser::parseFrames(
    std::span<const std::uint8_t> bytes, BoxIndex &index, const AdapterRegistry &registry, BoxCipher &cipher)
{
    FrameReader reader(bytes, registry);
    while (reader.offset() < bytes.size()) {
        const auto offset = static_cast<std::int64_t>(reader.offset());
        std::optional<Frame> frame = reader.readFrame(cipher, offset);
        if (!frame)
            return offset;
        index.insertFrame(std::make_shared<Frame>(std::move(*frame)), false);
    }
    return -1;
}
