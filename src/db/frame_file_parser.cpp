#include "db/frame_file_parser.h"

#include "db/box_index.h"
#include "db/file_handle.h"
#include "db/frame_format.h"
#include "db/frame_reader.h"
#include "db/value_arena.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

using namespace frame_format;

namespace {

// Reads the frames that lie wholly in bytes, which start at fileOffset in a
// file of fileSize bytes. Returns how many bytes they took, and sets bad when
// the frame after them is unreadable. A frame that only ends past bytes (but
// within the file) is left for the next call.
std::size_t readWholeFrames(std::span<const std::uint8_t> bytes, std::int64_t fileOffset,
    std::int64_t fileSize, BoxIndex &index, FrameReader &reader, BoxCipher &cipher, detail::ValueArena &arena,
    bool &bad)
{
    std::size_t start = 0;
    bad = false;
    while (start < bytes.size()) {
        const auto offset = fileOffset + static_cast<std::int64_t>(start);
        const std::size_t rest = bytes.size() - start;
        if (rest < lengthFieldSize) {
            bad = offset + static_cast<std::int64_t>(rest) == fileSize;
            return start;
        }
        std::uint32_t length;
        std::memcpy(&length, bytes.data() + start, lengthFieldSize);
        if (length > rest && static_cast<std::int64_t>(length) <= fileSize - offset)
            return start;
        std::optional<Frame> frame = reader.readFrame(cipher, offset);
        if (!frame) {
            bad = true;
            return start;
        }
        // The frame lies in the arena beside its value: one allocation less
        // per record, and no heap header.
        index.insertFrame(
            std::allocate_shared<Frame>(detail::ArenaAllocator<Frame>(arena), std::move(*frame)), false);
        start = reader.offset();
    }
    return start;
}

} // namespace

std::int64_t FrameFileParser::parseFrames(
    std::span<const std::uint8_t> bytes, BoxIndex &index, const AdapterRegistry &registry, BoxCipher &cipher)
{
    detail::ValueArena arena;
    FrameReader reader(bytes, registry);
    reader.useArena(&arena);
    bool bad = false;
    const auto size = static_cast<std::int64_t>(bytes.size());
    const std::size_t read = readWholeFrames(bytes, 0, size, index, reader, cipher, arena, bad);
    return read == bytes.size() ? -1 : static_cast<std::int64_t>(read);
}

std::int64_t FrameFileParser::parseFile(
    const detail::FileHandle &file, BoxIndex &index, const AdapterRegistry &registry, BoxCipher &cipher)
{
    std::int64_t fileSize = file.length();
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[chunkSize]);
    std::size_t capacity = chunkSize;
    std::size_t held = 0; // bytes of the file at bufferOffset in the buffer
    std::int64_t bufferOffset = 0;
    detail::ValueArena arena;

    while (bufferOffset + static_cast<std::int64_t>(held) < fileSize) {
        const auto wanted
            = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(capacity - held),
                fileSize - bufferOffset - static_cast<std::int64_t>(held)));
        const std::size_t got
            = file.readAt(buffer.get() + held, wanted, bufferOffset + static_cast<std::int64_t>(held));
        held += got;
        // A file that shrank while it was read ends where its bytes end.
        if (got < wanted)
            fileSize = bufferOffset + static_cast<std::int64_t>(held);

        FrameReader reader(std::span<const std::uint8_t>(buffer.get(), held), registry);
        reader.useArena(&arena);
        bool bad = false;
        const std::size_t used = readWholeFrames(
            { buffer.get(), held }, bufferOffset, fileSize, index, reader, cipher, arena, bad);
        if (bad)
            return bufferOffset + static_cast<std::int64_t>(used);

        // The start of the next frame moves to the front; a frame larger than
        // the buffer gets a buffer of its own size.
        held -= used;
        bufferOffset += static_cast<std::int64_t>(used);
        std::memmove(buffer.get(), buffer.get() + used, held);
        if (held >= lengthFieldSize) {
            std::uint32_t length;
            std::memcpy(&length, buffer.get(), lengthFieldSize);
            if (length > capacity) {
                std::unique_ptr<std::uint8_t[]> bigger(new std::uint8_t[length]);
                std::memcpy(bigger.get(), buffer.get(), held);
                buffer = std::move(bigger);
                capacity = length;
            }
        }
    }
    return -1;
}
