#include "db/frame_file_parser.h"

#include "db/box_cipher.h"
#include "db/box_index.h"
#include "db/file_handle.h"
#include "db/frame_format.h"
#include "db/frame_reader.h"
#include "db/pending_values.h"
#include "db/value_arena.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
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

// The parse's reference on the source of its frames' values.
struct SourceHold
{
    detail::PendingValues *source;
    ~SourceHold() { source->release(); }
};

// Moves the bytes after the used ones to the front of the read buffer; a
// frame larger than the buffer gets a buffer of its own size.
void keepUnusedBytes(
    std::unique_ptr<std::uint8_t[]> &buffer, std::size_t &capacity, std::size_t &held, std::size_t used)
{
    held -= used;
    std::memmove(buffer.get(), buffer.get() + used, held);
    if (held < lengthFieldSize)
        return;
    std::uint32_t length;
    std::memcpy(&length, buffer.get(), lengthFieldSize);
    if (length > capacity) {
        std::unique_ptr<std::uint8_t[]> bigger(new std::uint8_t[length]);
        std::memcpy(bigger.get(), buffer.get(), held);
        buffer = std::move(bigger);
        capacity = length;
    }
}

} // namespace

std::int64_t FrameFileParser::parseFrames(
    std::span<const std::uint8_t> bytes, BoxIndex &index, const AdapterRegistry &registry, BoxCipher &cipher)
{
    detail::ValueArena arena;
    detail::ValueArena plaintexts;
    const SourceHold source { detail::PendingValues::create(registry) };
    FrameReader reader(bytes, registry);
    reader.useArena(&arena);
    reader.usePendingValues(&plaintexts, source.source);
    bool bad = false;
    const auto size = static_cast<std::int64_t>(bytes.size());
    const std::size_t read = readWholeFrames(bytes, 0, size, index, reader, cipher, arena, bad);
    return read == bytes.size() ? -1 : static_cast<std::int64_t>(read);
}

unsigned FrameFileParser::defaultThreads(std::int64_t fileSize)
{
    if (fileSize < static_cast<std::int64_t>(minParallelFileSize))
        return 1;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int cores = ::sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
    return static_cast<unsigned>(std::clamp(cores, 1, static_cast<int>(maxThreads)));
}

std::int64_t FrameFileParser::parseFile(const detail::FileHandle &file, BoxIndex &index,
    const AdapterRegistry &registry, BoxCipher &cipher, unsigned threads)
{
    if (threads == 0)
        threads = defaultThreads(file.length());
    if (threads > 1)
        return parseFileInParallel(file, index, registry, cipher, std::min(threads, maxThreads));

    std::int64_t fileSize = file.length();
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[chunkSize]);
    std::size_t capacity = chunkSize;
    std::size_t held = 0; // bytes of the file at bufferOffset in the buffer
    std::int64_t bufferOffset = 0;
    detail::ValueArena arena;
    detail::ValueArena plaintexts;
    const SourceHold source { detail::PendingValues::create(registry) };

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
        reader.usePendingValues(&plaintexts, source.source);
        bool bad = false;
        const std::size_t used = readWholeFrames(
            { buffer.get(), held }, bufferOffset, fileSize, index, reader, cipher, arena, bad);
        if (bad)
            return bufferOffset + static_cast<std::int64_t>(used);

        bufferOffset += static_cast<std::int64_t>(used);
        keepUnusedBytes(buffer, capacity, held, used);
    }
    return -1;
}

namespace {

// Threads that run one job at a time each, started once per parse: a box
// file is decoded chunk by chunk, and a thread per chunk would cost more
// than some chunks take.
class DecodeCrew
{
public:
    explicit DecodeCrew(unsigned helpers)
    {
        m_threads.reserve(helpers);
        for (unsigned i = 0; i < helpers; ++i)
            m_threads.emplace_back([this, i] { serve(i); });
    }
    ~DecodeCrew()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
    }
    DecodeCrew(const DecodeCrew &) = delete;
    DecodeCrew &operator=(const DecodeCrew &) = delete;

    // Runs job(0 … helpers − 1) on the helpers and job(helpers) on the
    // caller; returns when all are done. job must not throw.
    void run(const std::function<void(unsigned)> &job)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_job = &job;
            m_busy = m_threads.size();
            ++m_round;
        }
        m_wake.notify_all();
        job(static_cast<unsigned>(m_threads.size()));
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [this] { return m_busy == 0; });
        m_job = nullptr;
    }

private:
    void serve(unsigned which)
    {
        std::uint64_t seen = 0;
        for (;;) {
            const std::function<void(unsigned)> *job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [&] { return m_stopping || m_round != seen; });
                if (m_stopping)
                    return;
                seen = m_round;
                job = m_job;
            }
            (*job)(which);
            {
                const std::lock_guard lock(m_mutex);
                --m_busy;
            }
            m_done.notify_one();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    const std::function<void(unsigned)> *m_job = nullptr;
    std::size_t m_busy = 0;
    std::uint64_t m_round = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

// What one thread keeps for the whole parse: frames and values it decodes
// go to its own arena, through its own cipher.
struct Decoder
{
    explicit Decoder(const BoxCipher &original)
        : cipher(original.copy())
    { }
    BoxCipher cipher;
    detail::ValueArena arena;
    detail::ValueArena plaintexts; // of the values built when first read
    // Of the current chunk: the frames read, in order, then why it stopped.
    std::vector<FramePtr> frames;
    bool bad = false;
    std::exception_ptr error;
};

} // namespace

std::int64_t FrameFileParser::parseFileInParallel(const detail::FileHandle &file, BoxIndex &index,
    const AdapterRegistry &registry, BoxCipher &cipher, unsigned threads)
{
    std::int64_t fileSize = file.length();
    std::size_t capacity = parallelChunkSize;
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[capacity]);
    std::size_t held = 0; // bytes of the file at bufferOffset in the buffer
    std::int64_t bufferOffset = 0;

    const SourceHold source { detail::PendingValues::create(registry) };
    std::vector<std::unique_ptr<Decoder>> decoders;
    for (unsigned i = 0; i < threads; ++i)
        decoders.push_back(std::make_unique<Decoder>(cipher));
    DecodeCrew crew(threads - 1);
    std::vector<std::size_t> starts; // of the whole frames in the buffer, and the end of the last

    while (bufferOffset + static_cast<std::int64_t>(held) < fileSize) {
        // The buffer fills a piece at a time, and the frames' bounds are
        // found in each piece while it is still in the cache: found after
        // the read of the whole buffer, each length field cost a cache miss
        // of its own. They come from the length fields alone, so the same
        // checks as a reader going front to back decide where the whole
        // frames end and whether the bytes after them are bad; a frame
        // that goes on past the bytes read so far waits for the next piece.
        starts.clear();
        std::size_t at = 0;
        bool badAfter = false;
        for (bool scanned = false; !scanned;) {
            const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(
                { static_cast<std::int64_t>(readPieceSize), static_cast<std::int64_t>(capacity - held),
                    fileSize - bufferOffset - static_cast<std::int64_t>(held) }));
            if (wanted > 0) {
                const std::size_t got = file.readAt(
                    buffer.get() + held, wanted, bufferOffset + static_cast<std::int64_t>(held));
                held += got;
                if (got < wanted)
                    fileSize = bufferOffset + static_cast<std::int64_t>(held);
            }
            // No more bytes come for this chunk.
            const bool last = held == capacity || bufferOffset + static_cast<std::int64_t>(held) >= fileSize;
            for (;;) {
                if (at >= held) {
                    scanned = last;
                    break;
                }
                const auto offset = bufferOffset + static_cast<std::int64_t>(at);
                const std::size_t rest = held - at;
                if (rest < lengthFieldSize) {
                    if (last) {
                        badAfter = offset + static_cast<std::int64_t>(rest) == fileSize;
                        scanned = true;
                    }
                    break;
                }
                std::uint32_t length;
                std::memcpy(&length, buffer.get() + at, lengthFieldSize);
                if (length > rest && static_cast<std::int64_t>(length) <= fileSize - offset) {
                    scanned = last;
                    break;
                }
                if (length < minFrameLength || length > rest) {
                    badAfter = true;
                    scanned = true;
                    break;
                }
                starts.push_back(at);
                at += length;
            }
        }
        const std::size_t frameCount = starts.size();
        starts.push_back(at);

        // Each thread takes a run of whole frames and reads them as a reader
        // of the file would, stopping at the first that fails.
        const std::uint8_t *bytes = buffer.get();
        const std::int64_t chunkOffset = bufferOffset;
        crew.run([&](unsigned which) {
            Decoder &decoder = *decoders[which];
            decoder.frames.clear();
            decoder.bad = false;
            decoder.error = nullptr;
            const std::size_t first = frameCount * which / threads;
            const std::size_t last = frameCount * (which + 1) / threads;
            if (first == last)
                return;
            try {
                const std::span<const std::uint8_t> run(bytes + starts[first], starts[last] - starts[first]);
                FrameReader reader(run, registry);
                reader.useArena(&decoder.arena);
                reader.usePendingValues(&decoder.plaintexts, source.source);
                for (std::size_t i = first; i < last; ++i) {
                    std::optional<Frame> frame = reader.readFrame(
                        decoder.cipher, chunkOffset + static_cast<std::int64_t>(starts[i]));
                    if (!frame) {
                        decoder.bad = true;
                        return;
                    }
                    decoder.frames.push_back(std::allocate_shared<Frame>(
                        detail::ArenaAllocator<Frame>(decoder.arena), std::move(*frame)));
                }
            } catch (...) {
                decoder.error = std::current_exception();
            }
        });

        // In file order, up to the first frame that failed.
        for (unsigned which = 0; which < threads; ++which) {
            Decoder &decoder = *decoders[which];
            for (FramePtr &frame : decoder.frames)
                index.insertFrame(std::move(frame), false);
            const std::size_t first = frameCount * which / threads;
            const std::size_t stopped = first + decoder.frames.size();
            decoder.frames.clear();
            if (decoder.error)
                std::rethrow_exception(decoder.error);
            if (decoder.bad)
                return bufferOffset + static_cast<std::int64_t>(starts[stopped]);
        }
        if (badAfter)
            return bufferOffset + static_cast<std::int64_t>(at);

        bufferOffset += static_cast<std::int64_t>(at);
        keepUnusedBytes(buffer, capacity, held, at);
    }
    return -1;
}
