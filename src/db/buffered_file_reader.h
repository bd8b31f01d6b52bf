#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace detail {
class FileHandle;
}

// Streams a file from its start through one buffer (64000 bytes, or the size
// of the largest piece asked for).
class BufferedFileReader
{
public:
    static constexpr std::size_t defaultBufferSize = 64000;

    explicit BufferedFileReader(const detail::FileHandle &file, std::size_t bufferSize = defaultBufferSize);

    // Makes at least n unread bytes available if the file has them; returns
    // how many unread bytes the buffer holds.
    std::size_t loadBytes(std::size_t n);
    // Takes n of the buffered bytes (n must not exceed what loadBytes gave).
    const std::uint8_t *take(std::size_t n);
    std::size_t remainingInBuffer() const noexcept { return m_valid - m_position; }
    // The file position of the next unread byte.
    std::int64_t filePosition() const noexcept
    {
        return m_totalRead - static_cast<std::int64_t>(remainingInBuffer());
    }

private:
    const detail::FileHandle &m_file;
    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::size_t m_size;
    std::size_t m_valid = 0;
    std::size_t m_position = 0;
    std::int64_t m_totalRead = 0;
};
