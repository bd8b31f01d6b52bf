#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace detail {

// An owned POSIX file descriptor. Every failure throws FileSystemError
// naming the operation and the path.
class FileHandle
{
public:
    FileHandle() = default;
    // Files the engine creates hold the user's messages: private to the
    // user, whatever the umask.
    FileHandle(const std::filesystem::path &path, int flags, int mode = 0600);
    ~FileHandle();
    FileHandle(FileHandle &&other) noexcept;
    FileHandle &operator=(FileHandle &&other) noexcept;
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;

    bool isOpen() const noexcept { return m_fd >= 0; }
    int fd() const noexcept { return m_fd; }
    const std::string &path() const noexcept { return m_path; }

    std::int64_t length() const;
    // Reads up to n bytes at the offset; fewer only at the end of the file.
    std::size_t readAt(std::uint8_t *out, std::size_t n, std::int64_t offset) const;
    // Writes all n bytes at the offset (looping over short writes).
    void writeAt(const std::uint8_t *data, std::size_t n, std::int64_t offset);
    void truncate(std::int64_t length);
    void sync();
    void close();

private:
    int m_fd = -1;
    std::string m_path;
};

[[noreturn]] void throwFileError(const std::string &what, const std::filesystem::path &path, int error);

// Deletes the file when it exists; other failures throw.
void deleteIfExists(const std::filesystem::path &path);

} // namespace detail
