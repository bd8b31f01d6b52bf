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
#include <atomic>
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

// The buffer that bytes starting a frame need: at least minimum, and the
// frame's whole length once its length field is among them.
std::size_t roomFor(const std::uint8_t *bytes, std::size_t size, std::size_t minimum)
{
    if (size < lengthFieldSize)
        return std::max(size, minimum);
    std::uint32_t length;
    std::memcpy(&length, bytes, lengthFieldSize);
    return std::max({ size, minimum, std::size_t(length) });
}

// Moves the bytes after the used ones to the front of the read buffer; a
// frame larger than the buffer gets a buffer of its own size.
void keepUnusedBytes(
    std::unique_ptr<std::uint8_t[]> &buffer, std::size_t &capacity, std::size_t &held, std::size_t used)
{
    held -= used;
    std::memmove(buffer.get(), buffer.get() + used, held);
    const std::size_t needed = roomFor(buffer.get(), held, capacity);
    if (needed > capacity) {
        std::unique_ptr<std::uint8_t[]> bigger(new std::uint8_t[needed]);
        std::memcpy(bigger.get(), buffer.get(), held);
        buffer = std::move(bigger);
        capacity = needed;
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
};

// One read of the file: whole frames from its start, then bytes of a frame
// that goes on into the next chunk.
struct Chunk
{
    std::unique_ptr<std::uint8_t[]> buffer;
    std::size_t capacity = 0;
    std::size_t held = 0; // bytes of the file at offset in the buffer
    std::int64_t offset = 0;
    std::vector<std::size_t> starts; // of the whole frames, and the end of the last
    bool badAfter = false; // what follows the whole frames cannot be read
};

// The frames of a run of a chunk's whole frames, in order, then why it stopped.
struct Slice
{
    std::size_t first = 0; // index into the chunk's starts
    std::size_t last = 0;
    std::vector<FramePtr> frames;
    bool bad = false;
    std::exception_ptr error;
};

// Fills the chunk's buffer a piece at a time after the bytes it holds, and
// finds the frames' bounds in each piece while it is still in the cache:
// found after the read of the whole buffer, each length field cost a cache
// miss of its own. They come from the length fields alone, so the same
// checks as a reader going front to back decide where the whole frames end
// and whether the bytes after them are bad; a frame that goes on past the
// bytes read so far waits for the next piece.
void readChunk(const detail::FileHandle &file, std::int64_t &fileSize, Chunk &chunk)
{
    chunk.starts.clear();
    chunk.badAfter = false;
    std::size_t at = 0;
    for (bool scanned = false; !scanned;) {
        const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(
            { static_cast<std::int64_t>(FrameFileParser::readPieceSize),
                static_cast<std::int64_t>(chunk.capacity - chunk.held),
                fileSize - chunk.offset - static_cast<std::int64_t>(chunk.held) }));
        if (wanted > 0) {
            const std::size_t got = file.readAt(
                chunk.buffer.get() + chunk.held, wanted, chunk.offset + static_cast<std::int64_t>(chunk.held));
            chunk.held += got;
            // A file that shrank while it was read ends where its bytes end.
            if (got < wanted)
                fileSize = chunk.offset + static_cast<std::int64_t>(chunk.held);
        }
        // No more bytes come for this chunk.
        const bool last
            = chunk.held == chunk.capacity || chunk.offset + static_cast<std::int64_t>(chunk.held) >= fileSize;
        for (;;) {
            if (at >= chunk.held) {
                scanned = last;
                break;
            }
            const auto offset = chunk.offset + static_cast<std::int64_t>(at);
            const std::size_t rest = chunk.held - at;
            if (rest < lengthFieldSize) {
                if (last) {
                    chunk.badAfter = offset + static_cast<std::int64_t>(rest) == fileSize;
                    scanned = true;
                }
                break;
            }
            std::uint32_t length;
            std::memcpy(&length, chunk.buffer.get() + at, lengthFieldSize);
            if (length > rest && static_cast<std::int64_t>(length) <= fileSize - offset) {
                scanned = last;
                break;
            }
            if (length < minFrameLength || length > rest) {
                chunk.badAfter = true;
                scanned = true;
                break;
            }
            chunk.starts.push_back(at);
            at += length;
        }
    }
    chunk.starts.push_back(at);
}

// Starts next with the bytes after from's whole frames; a frame larger than
// next's buffer gets a buffer of its own size.
void carryOver(const Chunk &from, Chunk &next)
{
    const std::size_t used = from.starts.back();
    const std::size_t tail = from.held - used;
    const std::size_t needed = roomFor(from.buffer.get() + used, tail, FrameFileParser::parallelChunkSize);
    if (next.capacity < needed) {
        next.buffer.reset(new std::uint8_t[needed]);
        next.capacity = needed;
    }
    std::memcpy(next.buffer.get(), from.buffer.get() + used, tail);
    next.held = tail;
    next.offset = from.offset + static_cast<std::int64_t>(used);
}

} // namespace

std::int64_t FrameFileParser::parseFileInParallel(const detail::FileHandle &file, BoxIndex &index,
    const AdapterRegistry &registry, BoxCipher &cipher, unsigned threads)
{
    std::int64_t fileSize = file.length();
    // Two buffers: while the threads decode the frames of one chunk, this
    // thread reads the next into the other and hands the index the frames of
    // the one before, so that neither the reading nor the index holds the
    // decoding up.
    Chunk chunks[2];
    chunks[0].buffer.reset(new std::uint8_t[parallelChunkSize]);
    chunks[0].capacity = parallelChunkSize;
    readChunk(file, fileSize, chunks[0]);

    const SourceHold source { detail::PendingValues::create(registry) };
    std::vector<std::unique_ptr<Decoder>> decoders;
    for (unsigned i = 0; i < threads; ++i)
        decoders.push_back(std::make_unique<Decoder>(cipher));
    DecodeCrew crew(threads - 1);
    // A few runs of frames per thread, taken in turn: this thread comes to
    // them late, after its own work.
    const std::size_t slicesPerChunk = std::size_t(threads) * 4;
    std::vector<Slice> decoded[2]; // the current chunk's, and the previous one's

    // Hands the index a decoded chunk's frames in file order, up to the
    // first that failed. Returns where the good data ends, −1 for all of it.
    const auto insert = [&index](const Chunk &chunk, std::vector<Slice> &slices) -> std::int64_t {
        for (Slice &slice : slices) {
            for (FramePtr &frame : slice.frames)
                index.insertFrame(std::move(frame), false);
            const std::size_t stopped = slice.first + slice.frames.size();
            slice.frames.clear();
            if (slice.error)
                std::rethrow_exception(slice.error);
            if (slice.bad)
                return chunk.offset + static_cast<std::int64_t>(chunk.starts[stopped]);
        }
        slices.clear();
        return chunk.badAfter ? chunk.offset + static_cast<std::int64_t>(chunk.starts.back()) : -1;
    };

    int current = 0;
    const Chunk *previous = nullptr;
    for (;;) {
        Chunk &chunk = chunks[current];
        Chunk &next = chunks[1 - current];
        const bool more
            = !chunk.badAfter && chunk.offset + static_cast<std::int64_t>(chunk.held) < fileSize;

        const std::size_t frameCount = chunk.starts.size() - 1;
        std::vector<Slice> &slices = decoded[current];
        const std::size_t sliceCount = std::min(frameCount, slicesPerChunk);
        slices.resize(sliceCount);
        for (std::size_t i = 0; i < sliceCount; ++i) {
            slices[i].first = frameCount * i / sliceCount;
            slices[i].last = frameCount * (i + 1) / sliceCount;
            slices[i].bad = false;
            slices[i].error = nullptr;
        }

        std::atomic<std::size_t> nextSlice { 0 };
        std::atomic<bool> stopping { false };
        std::int64_t stop = -1;
        std::exception_ptr stopError;
        const std::uint8_t *bytes = chunk.buffer.get();
        crew.run([&](unsigned which) {
            // The last share of the crew's job runs on this thread.
            if (which == threads - 1) {
                try {
                    if (previous)
                        stop = insert(*previous, decoded[1 - current]);
                    if (stop < 0 && more) {
                        carryOver(chunk, next);
                        readChunk(file, fileSize, next);
                    }
                } catch (...) {
                    stopError = std::current_exception();
                }
                if (stop >= 0 || stopError)
                    stopping = true;
            }
            Decoder &decoder = *decoders[which];
            for (std::size_t i = nextSlice++; i < sliceCount && !stopping; i = nextSlice++) {
                Slice &slice = slices[i];
                // Each run is read as a reader of the file would, stopping at
                // the first frame that fails.
                try {
                    const std::span<const std::uint8_t> run(
                        bytes + chunk.starts[slice.first], chunk.starts[slice.last] - chunk.starts[slice.first]);
                    FrameReader reader(run, registry);
                    reader.useArena(&decoder.arena);
                    reader.usePendingValues(&decoder.plaintexts, source.source);
                    for (std::size_t f = slice.first; f < slice.last; ++f) {
                        std::optional<Frame> frame = reader.readFrame(
                            decoder.cipher, chunk.offset + static_cast<std::int64_t>(chunk.starts[f]));
                        if (!frame) {
                            slice.bad = true;
                            break;
                        }
                        slice.frames.push_back(std::allocate_shared<Frame>(
                            detail::ArenaAllocator<Frame>(decoder.arena), std::move(*frame)));
                    }
                } catch (...) {
                    slice.error = std::current_exception();
                }
            }
        });
        if (stopError)
            std::rethrow_exception(stopError);
        if (stop >= 0)
            return stop;
        if (!more)
            return insert(chunk, slices);
        previous = &chunk;
        current = 1 - current;
    }
}
