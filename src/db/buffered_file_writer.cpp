/*
 * Gathers bytes and writes them in order from position 0; destruction writes nothing, so callers
 * must finish with flush().
 */
#include "db/buffered_file_writer.h"

#include "db/file_handle.h"

BufferedFileWriter::BufferedFileWriter(detail::FileHandle &file)
    : m_file(file)
{
    m_pending.reserve(flushThreshold);
}

void BufferedFileWriter::add(const std::uint8_t *data, std::size_t n)
{
    m_pending.insert(m_pending.end(), data, data + n);
    if (m_pending.size() >= flushThreshold)
        flush();
}

void BufferedFileWriter::flush()
{
    if (m_pending.empty())
        return;
    m_file.writeAt(m_pending.data(), m_pending.size(), m_written);
    // Advances only after writeAt returns; if that throws, the bytes stay pending.
    m_written += static_cast<std::int64_t>(m_pending.size());
    m_pending.clear();
}
