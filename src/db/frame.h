#pragma once

#include "db/key.h"
#include "db/value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// One record of a box file, and the value the index holds for each key.
struct Frame
{
    Key key;
    Value value; // null in a deletion frame
    bool deleted = false; // a deletion frame carries only its key
    std::optional<std::uint32_t> length; // bytes in the file, once written or read
    std::int64_t offset = -1; // position in the box file; -1 while not on disk

    Frame(Key k, Value v)
        : key(std::move(k))
        , value(std::move(v))
    { }
    static Frame deletedFrame(Key k)
    {
        Frame f(std::move(k), Value());
        f.deleted = true;
        return f;
    }

    // "Frame(key: …, value: …, length: …, offset: …)" or "Frame.deleted(key: …, length: …)".
    std::string toString() const;

    // The offset is not compared: it says where a frame lies, not what it is.
    friend bool operator==(const Frame &a, const Frame &b)
    {
        return a.key == b.key && a.value == b.value && a.length == b.length && a.deleted == b.deleted;
    }
};

// The index, the pending transactions and the file tasks share frames: a
// compaction moves a frame by updating its offset wherever it is held.
using FramePtr = std::shared_ptr<Frame>;
