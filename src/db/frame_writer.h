#pragma once

#include "db/key.h"
#include "db/value.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

class AdapterRegistry;
class BoxCipher;
struct Frame;

// A growable little-endian byte buffer that encodes frames and values.
// All frames of a batch go into one writer, so a batch that fails to encode
// leaves nothing behind in the file.
class FrameWriter
{
public:
    static constexpr std::size_t initialSize = 4096;

    explicit FrameWriter(const AdapterRegistry &registry);
    ~FrameWriter();
    FrameWriter(const FrameWriter &) = delete;
    FrameWriter &operator=(const FrameWriter &) = delete;

    // Encodes and encrypts one frame; returns its length in bytes.
    std::uint32_t writeEncryptedFrame(const Frame &frame, BoxCipher &cipher);

    void writeByte(std::uint8_t byte);
    void writeUint32(std::uint32_t value);
    void writeKey(const Key &key);
    void writeValue(const Value &value);

    // Payloads (no type byte).
    void writeInt(std::int64_t value);
    void writeDouble(double value);
    void writeBool(bool value);
    void writeString(std::string_view text, bool writeByteCount = true);
    void writeByteList(const ByteList &list);
    void writeIntList(const IntList &list);
    void writeDoubleList(const DoubleList &list);
    void writeBoolList(const BoolList &list);
    void writeStringList(const StringList &list);
    void writeList(const Value::List &list);
    void writeMap(const ValueMap &map);
    void writeQeltList(const QeltList &list);

    std::span<const std::uint8_t> toBytes() const noexcept { return { m_buffer.get(), m_used }; }
    std::size_t size() const noexcept { return m_used; }
    std::size_t capacity() const noexcept { return m_capacity; }
    // Forgets the bytes written, keeping the buffer.
    void reset() noexcept { m_used = 0; }

private:
    void reserve(std::size_t needed);
    void writeCount(std::size_t count);
    void writeTypedValue(const Value &value);

    const AdapterRegistry &m_registry;
    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::size_t m_capacity = 0;
    std::size_t m_used = 0;
    int m_depth = 0;
    std::unique_ptr<FrameWriter> m_valueWriter; // scratch for value encodings, kept between frames
};
