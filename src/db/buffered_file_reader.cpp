/*
 * Reads a file forward through one buffer: loadBytes fills it and take hands out pointers into it
 * without copying. Such a pointer lasts only until loadBytes next has to read, since that moves or
 * replaces the buffer.
 */
#include "db/buffered_file_reader.h"

#include "db/file_handle.h"

#include <cstring>
#include <stdexcept>

BufferedFileReader::BufferedFileReader(const detail::FileHandle &file, std::size_t bufferSize)
    : m_file(file)
    , m_buffer(new std::uint8_t[bufferSize])
    , m_size(bufferSize)
{ }

std::size_t BufferedFileReader::loadBytes(std::size_t n)
{
    const std::size_t unread = remainingInBuffer();
    if (unread >= n)
        return unread;
    if (m_size < n) {
        std::unique_ptr<std::uint8_t[]> bigger(new std::uint8_t[n]);
        std::memcpy(bigger.get(), m_buffer.get() + m_position, unread);
        m_buffer = std::move(bigger);
        m_size = n;
    } else {
        std::memmove(m_buffer.get(), m_buffer.get() + m_position, unread);
    }
    m_position = 0;
    // Asks for all the free room, not just n: with a size of 10 and 3 unread bytes it asks for 7.
    // Near the end of the file the result can be below n.
    const std::size_t read = m_file.readAt(m_buffer.get() + unread, m_size - unread, m_totalRead);
    m_valid = unread + read;
    m_totalRead += static_cast<std::int64_t>(read);
    return m_valid;
}

const std::uint8_t *BufferedFileReader::take(std::size_t n)
{
    if (n > remainingInBuffer())
        throw std::logic_error("BufferedFileReader: took more than was loaded");
    const std::uint8_t *p = m_buffer.get() + m_position;
    m_position += n;
    return p;
}
