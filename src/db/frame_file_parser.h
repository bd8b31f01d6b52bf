#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

class AdapterRegistry;
class BoxCipher;
class BoxIndex;
namespace detail {
class FileHandle;
}

// Loads a whole box file into an index.
class FrameFileParser
{
public:
    // Bytes of the file passed through memory at a time while parsing it;
    // more only for a frame larger than that.
    static constexpr std::size_t chunkSize = 512 * 1024;

    // Both return the offset of the first unreadable frame, or −1 when every
    // frame was read. Errors of frames whose CRC matched are thrown.
    static std::int64_t parseFrames(std::span<const std::uint8_t> bytes, BoxIndex &index,
        const AdapterRegistry &registry, BoxCipher &cipher);
    // Streams the file from its start through a reused buffer (two with
    // threads): a large box is never held, mapped or copied whole (fresh
    // memory for every page of it would cost more than the reading). With
    // threads above 1, each chunk's frames are decrypted and decoded on that
    // many threads at once while the next chunk is read (the index still
    // gets them in file order); 0 picks defaultThreads.
    static std::int64_t parseFile(const detail::FileHandle &file, BoxIndex &index,
        const AdapterRegistry &registry, BoxCipher &cipher, unsigned threads = 0);

    // Threads for a file of fileSize bytes: one for a small file (starting
    // threads would cost more than they save), else the cores this process
    // may run on, at most maxThreads.
    static unsigned defaultThreads(std::int64_t fileSize);
    static constexpr unsigned maxThreads = 4;
    static constexpr std::size_t minParallelFileSize = 1024 * 1024;
    // Each round of the threads takes this many bytes of frames.
    static constexpr std::size_t parallelChunkSize = 2 * 1024 * 1024;
    // ... read in pieces of this many bytes, each looked at while cached.
    static constexpr std::size_t readPieceSize = 256 * 1024;

private:
    static std::int64_t parseFileInParallel(const detail::FileHandle &file, BoxIndex &index,
        const AdapterRegistry &registry, BoxCipher &cipher, unsigned threads);
};
