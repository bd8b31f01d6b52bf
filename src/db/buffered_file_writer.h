#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace detail {
class FileHandle;
}

// Collects bytes and writes them to the end of a file in pieces of at least
// 64000 bytes.
class BufferedFileWriter
{
public:
    static constexpr std::size_t flushThreshold = 64000;

    explicit BufferedFileWriter(detail::FileHandle &file);

    // Adds bytes; writes everything pending once it reaches the threshold.
    void add(const std::uint8_t *data, std::size_t n);
    void flush();
    std::int64_t written() const noexcept { return m_written; }

private:
    detail::FileHandle &m_file;
    std::vector<std::uint8_t> m_pending;
    std::int64_t m_written = 0;
};
