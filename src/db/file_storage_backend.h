#pragma once

#include "db/box_cipher.h"
#include "db/file_handle.h"
#include "db/frame.h"
#include "db/read_write_queue.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

class AdapterRegistry;
class BoxIndex;
class FrameWriter;

// The files of one open box: the frame log, its lock file and the handles on
// them. Appends batches, recovers from a torn or damaged tail at open,
// rewrites the file without garbage (compaction), empties, closes and
// deletes it. Its file tasks go through its ReadWriteQueue (see there: they
// run synchronously).
class FileStorageBackend
{
public:
    // The lock must already be held (see acquireLock).
    FileStorageBackend(std::filesystem::path boxFile, std::filesystem::path lockFile,
        detail::FileHandle lockHandle, BoxCipher cipher, bool crashRecovery = true);
    ~FileStorageBackend();
    FileStorageBackend(const FileStorageBackend &) = delete;
    FileStorageBackend &operator=(const FileStorageBackend &) = delete;

    // Opens (creating if needed) and locks the lock file without waiting.
    // BoxLockedError when another open box holds it, in this process or another.
    static detail::FileHandle acquireLock(const std::filesystem::path &lockFile);

    // Opens the read and write handles; writeOffset becomes the file length.
    void open();
    // Loads the file into the index. From the first unreadable frame on the
    // file is cut off, after those bytes were copied to a side file (see
    // FileBackendManager::recoveredCopies), with "Recovering corrupted box."
    // printed. A frame whose CRC matches but that cannot be read ends the open
    // with its error and leaves the file unchanged.
    void initialize(const AdapterRegistry &registry, BoxIndex &index);

    // Writes the frames of one batch with one write and sets their length and
    // offset. On failure the file is cut back to where the batch began.
    void appendFrames(const std::vector<FramePtr> &frames);
    // Rewrites the file with only the given frames (those already on disk),
    // in file order, and moves them to their new offsets.
    void compactFile(std::vector<FramePtr> frames);
    void clearFile();
    // Closes the handles and deletes the lock file.
    void closeHandles();
    // After closeHandles: deletes the box file, a compaction copy and the
    // copies recovery made.
    void deleteBoxFiles();

    const std::filesystem::path &path() const noexcept { return m_boxFile; }
    std::int64_t writeOffset() const noexcept { return m_writeOffset; }
    bool supportsCompaction() const noexcept { return true; }
    bool compactionScheduled() const noexcept { return m_compactionScheduled; }
    void markCompactionScheduled() noexcept { m_compactionScheduled = true; }
    ReadWriteQueue &queue() noexcept { return m_queue; }
    BoxCipher &cipher() noexcept { return m_cipher; }

private:
    std::filesystem::path compactionFile() const;
    // Copies the file from that offset to its end into a new side file.
    void saveRecoveredBytes(std::int64_t from);

    std::filesystem::path m_boxFile;
    std::filesystem::path m_lockFile;
    BoxCipher m_cipher;
    bool m_crashRecovery;
    const AdapterRegistry *m_registry = nullptr;
    std::unique_ptr<FrameWriter> m_writer; // kept between batches, for its buffer
    ReadWriteQueue m_queue;
    detail::FileHandle m_readHandle;
    detail::FileHandle m_writeHandle;
    detail::FileHandle m_lockHandle;
    std::int64_t m_writeOffset = 0;
    bool m_compactionScheduled = false;
};
