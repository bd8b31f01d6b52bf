/*
 * Applies batches of frames to the in-memory keys before their file write is known to have worked,
 * and can undo them. beginTransaction queues a record of what a batch added and replaced; commit
 * and cancelTransaction both take the front record, so batches must be settled in the order they
 * began. A cancel leaves keys that a later batch touched as they are and corrects that batch's
 * record instead.
 */
#include "db/box_index.h"

#include <algorithm>
#include <stdexcept>

FramePtr *IndexTransaction::findPrevious(const Key &key)
{
    for (auto &[k, frame] : previous) {
        if (k == key)
            return &frame;
    }
    return nullptr;
}

bool IndexTransaction::hasAdded(const Key &key) const
{
    return std::find(added.begin(), added.end(), key) != added.end();
}

bool IndexTransaction::touches(const Key &key) const
{
    return hasAdded(key) || const_cast<IndexTransaction *>(this)->findPrevious(key) != nullptr;
}

void BoxIndex::publish(const Key &key, std::optional<Value> value)
{
    if (m_listener)
        m_listener(BoxChange { key, std::move(value) });
}

FramePtr BoxIndex::insertFrame(const FramePtr &frame, bool notify)
{
    FramePtr replaced = frame->deleted ? m_keys.remove(frame->key) : m_keys.insert(frame);
    if (replaced)
        ++m_deletedEntries; // its bytes in the file are garbage now
    // Removing a key that was not there changes nothing, so it is not announced; storing a frame
    // is announced even if the value is the same.
    if (notify && (!frame->deleted || replaced))
        publish(frame->key, frame->deleted ? std::nullopt : std::optional<Value>(frame->value()));
    return replaced;
}

bool BoxIndex::beginTransaction(const std::vector<FramePtr> &frames)
{
    IndexTransaction transaction;
    for (const FramePtr &frame : frames) {
        if (!frame->deleted)
            transaction.added.push_back(frame->key);
        if (FramePtr replaced = insertFrame(frame)) {
            if (FramePtr *slot = transaction.findPrevious(frame->key))
                *slot = std::move(replaced);
            else
                transaction.previous.emplace_back(frame->key, std::move(replaced));
        }
    }
    // A batch that only removes absent keys ends here. The caller must not settle it afterwards,
    // as that would take another batch's record.
    if (transaction.added.empty() && transaction.previous.empty())
        return false;
    m_transactions.push_back(std::move(transaction));
    return true;
}

void BoxIndex::commit()
{
    if (m_transactions.empty())
        throw std::logic_error("BoxIndex: commit without a pending transaction");
    m_transactions.pop_front();
}

void BoxIndex::cancelTransaction()
{
    if (m_transactions.empty())
        throw std::logic_error("BoxIndex: cancel without a pending transaction");
    IndexTransaction canceled = std::move(m_transactions.front());
    m_transactions.pop_front();

    // What the batch replaced comes back, unless a later batch touched the
    // key too: that batch then owns the restore (should it fail as well).
    for (auto &[key, frame] : canceled.previous) {
        bool handedOver = false;
        for (IndexTransaction &later : m_transactions) {
            // Say k held 1, the canceled batch wrote 2 and a later one wrote 3, recording 2. That
            // record becomes 1 while the index keeps 3, so a second failure brings back 1, not the
            // failed 2.
            if (FramePtr *slot = later.findPrevious(key)) {
                *slot = frame;
                handedOver = true;
                break;
            }
            // The canceled batch had removed the key, so the later one found nothing to record
            // when adding it.
            if (later.hasAdded(key)) {
                later.previous.emplace_back(key, frame);
                handedOver = true;
                break;
            }
        }
        if (!handedOver) {
            m_keys.insert(frame);
            publish(key, frame->value());
        }
    }

    // Keys the batch added for the first time go away, unless a later batch
    // wrote them too.
    for (const Key &key : canceled.added) {
        // The batch replaced an earlier frame, so the loop above has already dealt with this key.
        const bool override = canceled.findPrevious(key) != nullptr;
        bool touchedLater = false;
        for (IndexTransaction &later : m_transactions) {
            if (!later.touches(key))
                continue;
            touchedLater = true;
            // The later batch recorded the canceled frame as the one to restore. With that entry
            // gone, its own cancel removes the key instead of reviving the failed value.
            if (!override) {
                auto &prev = later.previous;
                prev.erase(std::remove_if(prev.begin(), prev.end(),
                               [&](const auto &entry) { return entry.first == key; }),
                    prev.end());
            }
            break;
        }
        if (!touchedLater && !override) {
            m_keys.remove(key);
            publish(key, std::nullopt);
        }
    }
}

const Frame *BoxIndex::get(const Key &key) const
{
    const auto *node = m_keys.findNode(key);
    return node ? node->frame.get() : nullptr;
}

std::vector<FramePtr> BoxIndex::frames() const
{
    std::vector<FramePtr> result;
    result.reserve(m_keys.length());
    for (const auto &node : m_keys)
        result.push_back(node.frame);
    return result;
}

std::vector<FramePtr> BoxIndex::framesToKeep() const
{
    std::vector<FramePtr> result = frames();
    // Compared by address, not by key: a key with a live frame and a replaced one in a pending
    // batch needs both.
    std::unordered_set<const Frame *> seen;
    for (const FramePtr &f : result)
        seen.insert(f.get());
    for (const IndexTransaction &transaction : m_transactions) {
        for (const auto &entry : transaction.previous) {
            if (seen.insert(entry.second.get()).second)
                result.push_back(entry.second);
        }
    }
    return result;
}

int BoxIndex::clear()
{
    // Keys are copied first because clear() empties the list they would be read from.
    std::vector<Key> removed;
    removed.reserve(m_keys.length());
    for (const auto &node : m_keys)
        removed.push_back(node.key());
    m_keys.clear();
    for (const Key &key : removed)
        publish(key, std::nullopt);
    m_deletedEntries = 0;
    return static_cast<int>(removed.size());
}
