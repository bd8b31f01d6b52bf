/*
 * Wraps POSIX file calls so that a failed open, read, write, truncate, sync or explicit close
 * throws with the path and errno. Reads and writes pass their own offset, so the descriptor's file
 * position plays no part. Ownership rests on m_fd alone: a negative value means there is nothing
 * to close, and moves, close() and the destructor rely on it.
 */
#include "db/file_handle.h"

#include "db/db_errors.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace detail {

void throwFileError(const std::string &what, const std::filesystem::path &path, int error)
{
    throw FileSystemError(what + " failed", path.string(), error);
}

FileHandle::FileHandle(const std::filesystem::path &path, int flags, int mode)
    : m_path(path.string())
{
    // EINTR means a signal came before the file was opened, so the call is repeated.
    do {
        m_fd = ::open(m_path.c_str(), flags | O_CLOEXEC, mode);
    } while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0)
        throwFileError("Cannot open file", path, errno);
}

FileHandle::~FileHandle()
{
    // A destructor must not throw, so this result is ignored; call close() first to learn of an
    // error.
    if (m_fd >= 0)
        ::close(m_fd);
}

FileHandle::FileHandle(FileHandle &&other) noexcept
    : m_fd(other.m_fd)
    , m_path(std::move(other.m_path))
{
    // Otherwise both objects would close the same number, which might belong to another file by
    // then.
    other.m_fd = -1;
}

FileHandle &FileHandle::operator=(FileHandle &&other) noexcept
{
    // Self-assignment would otherwise close the descriptor and leave the handle empty.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.m_fd;
        m_path = std::move(other.m_path);
        other.m_fd = -1;
    }
    return *this;
}

std::int64_t FileHandle::length() const
{
    struct stat st;
    if (::fstat(m_fd, &st) != 0)
        throwFileError("Cannot get the length of file", m_path, errno);
    return st.st_size;
}

std::size_t FileHandle::readAt(std::uint8_t *out, std::size_t n, std::int64_t offset) const
{
    std::size_t done = 0;
    while (done < n) {
        // With n = 10 and offset = 100, a first read of 4 bytes makes the next ask for 6 at 104.
        const ssize_t r = ::pread(m_fd, out + done, n - done, offset + static_cast<std::int64_t>(done));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            throwFileError("Cannot read file", m_path, errno);
        }
        if (r == 0)
            break;
        done += static_cast<std::size_t>(r);
    }
    return done;
}

void FileHandle::writeAt(const std::uint8_t *data, std::size_t n, std::int64_t offset)
{
    std::size_t done = 0;
    while (done < n) {
        const ssize_t w = ::pwrite(m_fd, data + done, n - done, offset + static_cast<std::int64_t>(done));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            // Bytes written by earlier rounds stay in the file; undoing them is up to the caller.
            throwFileError("Cannot write to file", m_path, errno);
        }
        done += static_cast<std::size_t>(w);
    }
}

void FileHandle::truncate(std::int64_t length)
{
    int r;
    do {
        r = ::ftruncate(m_fd, length);
    } while (r != 0 && errno == EINTR);
    if (r != 0)
        throwFileError("Cannot truncate file", m_path, errno);
}

void FileHandle::sync()
{
    if (::fsync(m_fd) != 0)
        throwFileError("Cannot flush file", m_path, errno);
}

void FileHandle::close()
{
    if (m_fd < 0)
        return;
    const int fd = m_fd;
    // Cleared first, so that after a throw the handle counts as closed and the destructor leaves
    // the number alone.
    m_fd = -1;
    // After close() the descriptor is gone even when it reports an error
    // (EINTR included): retrying could close another file's descriptor.
    if (::close(fd) != 0 && errno != EINTR)
        throwFileError("Cannot close file", m_path, errno);
}

void deleteIfExists(const std::filesystem::path &path)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        throwFileError("Cannot delete file", path, errno);
}

} // namespace detail
