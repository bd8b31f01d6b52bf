#pragma once

#include "db/frame.h"
#include "db/key.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>

// An ordered map key → frame (keys in compareKeys order) as a skip list.
class KeySkipList
{
public:
    static constexpr int maxHeight = 12;

    // A node and its forward links, allocated together: most nodes have one
    // or two links, and a box holds every key of its file. The key is the
    // frame's own.
    struct SkipListNode
    {
        FramePtr frame;
        int levels = 0;
        SkipListNode **next = nullptr;

        const Key &key() const { return frame->key; }
    };

    // Iterates nodes in ascending key order.
    class SkipListCursor
    {
    public:
        using value_type = SkipListNode;
        using difference_type = std::ptrdiff_t;
        SkipListCursor() = default;
        explicit SkipListCursor(const SkipListNode *node)
            : m_node(node)
        { }
        const SkipListNode &operator*() const { return *m_node; }
        const SkipListNode *operator->() const { return m_node; }
        SkipListCursor &operator++()
        {
            m_node = m_node->next[0];
            return *this;
        }
        SkipListCursor operator++(int)
        {
            SkipListCursor old = *this;
            ++*this;
            return old;
        }
        friend bool operator==(const SkipListCursor &, const SkipListCursor &) = default;

    private:
        const SkipListNode *m_node = nullptr;
    };

    KeySkipList();
    ~KeySkipList();
    KeySkipList(const KeySkipList &) = delete;
    KeySkipList &operator=(const KeySkipList &) = delete;

    const SkipListNode *findNode(const Key &key) const;
    // Files the frame under its key; returns the frame the key held before, or null.
    FramePtr insert(FramePtr frame);
    // Returns the frame removed, or null.
    FramePtr remove(const Key &key);
    void clear();

    std::size_t length() const noexcept { return m_length; }
    int height() const noexcept { return m_height; }
    SkipListCursor begin() const { return SkipListCursor(m_headLinks[0]); }
    SkipListCursor end() const { return SkipListCursor(); }

private:
    int randomLevel();
    // Fills predecessors[l] with the last node before key on every level in
    // use; returns the node at key, if there is one.
    SkipListNode *findPredecessors(const Key &key, std::array<SkipListNode *, maxHeight> &predecessors);
    static SkipListNode *newNode(FramePtr frame, int levels);
    static void deleteNode(SkipListNode *node);
    void resetTails();

    std::array<SkipListNode *, maxHeight> m_headLinks {};
    // The last node on each level (the head where a level is empty): keys
    // mostly arrive in ascending order (message ids), and appending after the
    // last key needs no search.
    std::array<SkipListNode *, maxHeight> m_tails {};
    SkipListNode m_head { nullptr, maxHeight, m_headLinks.data() };
    int m_height = 1;
    std::size_t m_length = 0;
    std::minstd_rand m_random;
};
