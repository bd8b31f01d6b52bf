#pragma once

#include "db/frame.h"
#include "db/key.h"
#include "db/key_skip_list.h"
#include "db/value.h"

#include <deque>
#include <functional>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

// A change of one key: its new value, or none when it was removed.
struct BoxChange
{
    Key key;
    std::optional<Value> value;
    friend bool operator==(const BoxChange &, const BoxChange &) = default;
};

// One batch whose file write has not finished: what it added and what it
// replaced, so that a failed write can be undone.
struct IndexTransaction
{
    std::vector<Key> added;
    // Insertion-ordered key → the frame the batch replaced or removed.
    std::vector<std::pair<Key, FramePtr>> previous;

    FramePtr *findPrevious(const Key &key);
    bool hasAdded(const Key &key) const;
    bool touches(const Key &key) const;
};

// The in-memory state of an open box: every live key with its current
// frame, the count of frames in the file that no longer hold a live value,
// and the batches that are still on their way to the file.
class BoxIndex
{
public:
    using ChangeListener = std::function<void(const BoxChange &)>;

    // Returns the frame replaced or removed, or null.
    FramePtr insertFrame(const FramePtr &frame, bool notify = true);

    // Applies a batch. False when it changed nothing (then nothing is queued).
    bool beginTransaction(const std::vector<FramePtr> &frames);
    void commit();
    void cancelTransaction();

    const Frame *get(const Key &key) const;
    std::vector<FramePtr> frames() const;
    // The frames a compaction must keep: the live ones and those that a
    // pending batch would restore if its write failed.
    std::vector<FramePtr> framesToKeep() const;
    std::size_t length() const noexcept { return m_keys.length(); }
    const KeySkipList &skipList() const noexcept { return m_keys; }

    int clear();
    int deletedEntries() const noexcept { return m_deletedEntries; }
    void resetDeletedEntries() noexcept { m_deletedEntries = 0; }
    std::size_t pendingTransactions() const noexcept { return m_transactions.size(); }

    // The change stream; no listener by default. close() ends it.
    void setChangeListener(ChangeListener listener) { m_listener = std::move(listener); }
    void close() { m_listener = nullptr; }

private:
    void publish(const Key &key, std::optional<Value> value);

    KeySkipList m_keys;
    int m_deletedEntries = 0;
    std::deque<IndexTransaction> m_transactions;
    ChangeListener m_listener;
};
