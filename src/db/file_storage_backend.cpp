#include "db/file_storage_backend.h"

#include "db/box_index.h"
#include "db/buffered_file_reader.h"
#include "db/buffered_file_writer.h"
#include "db/db_errors.h"
#include "db/file_backend_manager.h"
#include "db/frame_file_parser.h"
#include "db/frame_writer.h"
#include "db/qelt_error.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using detail::FileHandle;

namespace {

constexpr std::size_t maxKeptWriterCapacity = 4 * 1024 * 1024;

void syncDirectoryOf(const fs::path &file)
{
    const int fd = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

FileStorageBackend::FileStorageBackend(
    fs::path boxFile, fs::path lockFile, FileHandle lockHandle, BoxCipher cipher, bool crashRecovery)
    : m_boxFile(std::move(boxFile))
    , m_lockFile(std::move(lockFile))
    , m_cipher(std::move(cipher))
    , m_crashRecovery(crashRecovery)
    , m_lockHandle(std::move(lockHandle))
{ }

FileStorageBackend::~FileStorageBackend() = default;

FileHandle FileStorageBackend::acquireLock(const fs::path &lockFile)
{
    // A box that closes deletes its lock file while still holding the lock.
    // Whoever opened that file just before may then get the lock on a file
    // that no longer has a name, so the lock only counts when it is on the
    // file the name leads to now.
    for (int attempt = 0; attempt < 100; ++attempt) {
        FileHandle handle(lockFile, O_WRONLY | O_CREAT | O_TRUNC);
        int r;
        do {
            r = ::flock(handle.fd(), LOCK_EX | LOCK_NB);
        } while (r != 0 && errno == EINTR);
        if (r != 0) {
            if (errno == EWOULDBLOCK)
                throw BoxLockedError("The box is open elsewhere: cannot lock file", lockFile.string(), errno);
            detail::throwFileError("Cannot lock file", lockFile, errno);
        }
        struct stat held;
        struct stat named;
        if (::fstat(handle.fd(), &held) == 0 && ::stat(lockFile.c_str(), &named) == 0
            && held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            return handle;
        }
    }
    throw BoxLockedError(
        "The box is being opened and closed elsewhere: cannot lock file", lockFile.string(), EAGAIN);
}

fs::path FileStorageBackend::compactionFile() const
{
    return FileBackendManager::compactionFilePath(m_boxFile);
}

void FileStorageBackend::open()
{
    m_readHandle = FileHandle(m_boxFile, O_RDONLY);
    m_writeHandle = FileHandle(m_boxFile, O_WRONLY);
    m_writeOffset = m_writeHandle.length();
}

void FileStorageBackend::saveRecoveredBytes(std::int64_t from)
{
    // Never replaces an earlier copy: each recovery gets a name of its own.
    const std::string base = m_boxFile.string() + ".recovered";
    for (int number = 0;; ++number) {
        const fs::path copy = number == 0 ? fs::path(base) : fs::path(base + "." + std::to_string(number));
        FileHandle out;
        try {
            out = FileHandle(copy, O_WRONLY | O_CREAT | O_EXCL, 0600);
        } catch (const FileSystemError &e) {
            if (e.osError() == EEXIST)
                continue;
            throw;
        }
        std::vector<std::uint8_t> buffer(BufferedFileReader::defaultBufferSize);
        std::int64_t written = 0;
        for (;;) {
            const std::size_t n = m_readHandle.readAt(buffer.data(), buffer.size(), from + written);
            if (n == 0)
                break;
            out.writeAt(buffer.data(), n, written);
            written += static_cast<std::int64_t>(n);
        }
        out.sync(); // on disk before the box file loses these bytes
        out.close();
        syncDirectoryOf(copy);
        return;
    }
}

void FileStorageBackend::initialize(const AdapterRegistry &registry, BoxIndex &index)
{
    m_registry = &registry;
    const std::int64_t goodEnd = FrameFileParser::parseFile(m_readHandle, index, registry, m_cipher);
    if (goodEnd != -1 && m_crashRecovery) {
        std::cout << "Recovering corrupted box." << std::endl;
        saveRecoveredBytes(goodEnd);
        m_writeHandle.truncate(goodEnd);
        m_writeOffset = goodEnd;
    }
}

void FileStorageBackend::appendFrames(const std::vector<FramePtr> &frames)
{
    if (!m_registry)
        throw std::logic_error("FileStorageBackend: appendFrames before initialize");
    // A batch that made the buffer very large does not keep it.
    if (!m_writer || m_writer->capacity() > maxKeptWriterCapacity)
        m_writer = std::make_unique<FrameWriter>(*m_registry);
    FrameWriter &writer = *m_writer;
    writer.reset();
    std::vector<std::uint32_t> lengths;
    lengths.reserve(frames.size());
    for (const FramePtr &frame : frames)
        lengths.push_back(writer.writeEncryptedFrame(*frame, m_cipher));

    const auto bytes = writer.toBytes();
    try {
        m_writeHandle.writeAt(bytes.data(), bytes.size(), m_writeOffset);
    } catch (...) {
        // Whatever part of the batch reached the file must not stay behind the
        // next batch, where it would read as damage.
        try {
            m_writeHandle.truncate(m_writeOffset);
        } catch (...) { }
        throw;
    }
    for (std::size_t i = 0; i < frames.size(); ++i) {
        frames[i]->length = lengths[i];
        frames[i]->offset = m_writeOffset;
        m_writeOffset += lengths[i];
    }
}

void FileStorageBackend::compactFile(std::vector<FramePtr> frames)
{
    BufferedFileReader reader(m_readHandle);
    FileHandle out(compactionFile(), O_WRONLY | O_CREAT | O_TRUNC);
    BufferedFileWriter writer(out);

    frames.erase(
        std::remove_if(frames.begin(), frames.end(), [](const FramePtr &f) { return f->offset == -1; }),
        frames.end());
    std::stable_sort(frames.begin(), frames.end(),
        [](const FramePtr &a, const FramePtr &b) { return a->offset < b->offset; });

    const auto unexpectedEof = [] { return QeltError("Could not compact box: Unexpected EOF."); };
    try {
        for (const FramePtr &frame : frames) {
            if (!frame->length)
                throw std::logic_error("FileStorageBackend: a frame on disk without a length");
            std::int64_t gap = frame->offset - reader.filePosition();
            if (gap < 0)
                throw std::logic_error("FileStorageBackend: frames overlap in the box file");
            while (gap > 0) {
                // Garbage between live frames is passed over a buffer at a time.
                const auto step = static_cast<std::size_t>(std::min<std::int64_t>(
                    gap, static_cast<std::int64_t>(BufferedFileReader::defaultBufferSize)));
                if (reader.loadBytes(step) < step)
                    throw unexpectedEof();
                reader.take(step);
                gap -= static_cast<std::int64_t>(step);
            }
            const std::size_t length = *frame->length;
            if (reader.loadBytes(length) < length)
                throw unexpectedEof();
            writer.add(reader.take(length), length);
        }
        writer.flush();
        // The copy replaces the only other copy of the messages: it must be
        // on disk before the rename makes it the box file.
        out.sync();
    } catch (...) {
        out = FileHandle();
        throw; // the compaction stays marked as scheduled: not retried while this box is open
    }
    out.close();
    m_readHandle.close();
    m_writeHandle.close();
    if (::rename(compactionFile().c_str(), m_boxFile.c_str()) != 0) {
        const int error = errno;
        open(); // go on with the old file
        detail::throwFileError("Cannot rename file", compactionFile(), error);
    }
    syncDirectoryOf(m_boxFile);
    open();

    std::int64_t offset = 0;
    for (const FramePtr &frame : frames) {
        frame->offset = offset;
        offset += *frame->length;
    }
    m_compactionScheduled = false;
}

void FileStorageBackend::clearFile()
{
    m_writeHandle.truncate(0);
    m_writeOffset = 0;
}

void FileStorageBackend::closeHandles()
{
    m_readHandle.close();
    m_writeHandle.close();
    if (m_lockHandle.isOpen()) {
        // Deleted while still held: see acquireLock.
        FileBackendManager::deleteIfExists(m_lockFile);
        m_lockHandle.close();
    }
}

void FileStorageBackend::deleteBoxFiles()
{
    FileBackendManager::deleteIfExists(m_boxFile);
    // A compaction copy or a recovered tail holds messages as well.
    FileBackendManager::deleteIfExists(compactionFile());
    for (const fs::path &copy : FileBackendManager::recoveredCopies(m_boxFile))
        FileBackendManager::deleteIfExists(copy);
}
