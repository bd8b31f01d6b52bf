#pragma once

#include "db/key.h"
#include "db/value.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class BoxIndex;
class EagerBox;
class FileStorageBackend;
class QeltEngine;
class ValueWarmUp;
struct Frame;
using FramePtr = std::shared_ptr<Frame>;

// An open box: every record in memory (answering reads without touching the
// disk) and an append-only encrypted file behind it. Every operation except
// path(), close() and deleteFromDisk() throws QeltError "Box has already been
// closed." once the box is closed or deleted.
//
// Writes change memory at once and are on disk when the call returns. A write
// whose file part fails throws and leaves memory as it was before the write.
// Not thread-safe: use a box from one thread.
class BoxCore
{
public:
    // Decides after each changing batch whether to compact.
    using CompactionStrategy = std::function<bool(std::size_t entries, int deletedEntries)>;
    static bool defaultCompactionStrategy(std::size_t entries, int deletedEntries);

    BoxCore(QeltEngine &engine, std::string name, CompactionStrategy strategy,
        std::unique_ptr<FileStorageBackend> backend, std::unique_ptr<BoxIndex> index);
    virtual ~BoxCore();
    BoxCore(const BoxCore &) = delete;
    BoxCore &operator=(const BoxCore &) = delete;

    const std::string &name() const noexcept { return m_name; }
    bool isOpen() const noexcept { return m_open; }

    // The value of the key, or null when the key holds none.
    Value get(const Key &key) const;
    bool containsKey(const Key &key) const;
    std::vector<Key> keys() const;
    std::size_t length() const;
    bool isEmpty() const { return length() == 0; }
    bool isNotEmpty() const { return length() != 0; }

    // Each call is one batch and one file write. Keys must fit the file
    // format (ints 0..4294967295, texts up to 255 UTF-8 bytes): otherwise
    // QeltError before anything changes.
    void put(const Key &key, Value value);
    void putAll(std::vector<std::pair<Key, Value>> entries);
    // Keys without a value are skipped; with none left nothing is written.
    void deleteKey(const Key &key);
    void deleteAll(const std::vector<Key> &keys);
    // Empties the box and its file; returns the number of keys removed.
    int clear();

    // Rewrites the file without superseded frames, when there are any.
    void compact();
    // Frames in the file that no longer hold a live value.
    int deletedEntries() const;

    std::filesystem::path path() const;
    void close();
    // Closes the box and deletes all its files.
    void deleteFromDisk();

protected:
    void checkOpen() const;
    QeltEngine &engine() { return m_engine; }
    const BoxIndex &index() const { return *m_index; }
    BoxIndex &index() { return *m_index; }
    FileStorageBackend &backend() { return *m_backend; }
    // The running or finished warm-up of the values, if any; ended at close.
    std::unique_ptr<ValueWarmUp> &warmUp() { return m_warmUp; }

private:
    void writeFrames(std::vector<FramePtr> frames);
    void compactIfNeeded();
    // The engine's hold on the box, which the caller keeps until it is done.
    [[nodiscard]] std::shared_ptr<EagerBox> markClosed();

    QeltEngine &m_engine;
    std::string m_name;
    CompactionStrategy m_strategy;
    std::unique_ptr<FileStorageBackend> m_backend;
    std::unique_ptr<BoxIndex> m_index;
    bool m_open = true;
    // Last, so that it stops before the rest goes (it holds frames only).
    std::unique_ptr<ValueWarmUp> m_warmUp;
};

// The box that keeps every value in memory (the only kind there is).
class EagerBox final : public BoxCore
{
public:
    using BoxCore::BoxCore;

    // The values in key order; a live view that reflects later changes.
    class Values
    {
    public:
        class iterator;
        explicit Values(const EagerBox &box)
            : m_box(box)
        { }
        iterator begin() const;
        iterator end() const;
        std::size_t size() const { return m_box.length(); }

    private:
        const EagerBox &m_box;
    };

    Values values() const;

    // Starts building, on a thread of the box's own, every value the open
    // left to build at its first read, so that reading them all later (a
    // chat's history, say) does not pay for it where it waits. Call it once
    // the box is no longer in the way of what matters more. Reads, writes,
    // deletes and compaction stay as they are meanwhile; close() stops the
    // thread after the value in hand. Nothing happens while a warm-up runs
    // or when every value is built.
    void prebuildValues();
    // Blocks until the warm-up has built every value or was stopped; at
    // once when there is none.
    void waitForPrebuiltValues();

    // Loads the box file into memory; used by QeltEngine::openBox only.
    void initialize();
};

class EagerBox::Values::iterator
{
public:
    using value_type = Value;
    using difference_type = std::ptrdiff_t;
    using reference = const Value &;
    using iterator_category = std::forward_iterator_tag;

    iterator() = default;
    explicit iterator(const void *node)
        : m_node(node)
    { }
    const Value &operator*() const;
    const Value *operator->() const { return &**this; }
    // The record's top-level field and whether it is a map, read without
    // building a value the open left to its first read (see Frame::field):
    // a filter picks records by these and reads only those it keeps.
    std::optional<Value> field(std::string_view name) const;
    bool isMap() const;
    // False while the record's value is still to be built.
    bool valueBuilt() const;
    iterator &operator++();
    iterator operator++(int)
    {
        iterator old = *this;
        ++*this;
        return old;
    }
    friend bool operator==(const iterator &, const iterator &) = default;

private:
    const void *m_node = nullptr; // a skip list node
};
