#pragma once

#include "frame.h"
#include "key.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>

// An ordered map key → frame (keys in compareKeys order) as a skip list.
class KeySkipList
{
public:
    static constexpr int maxHeight = 12;

    struct SkipListNode
    {
        Key key;
        FramePtr frame;
        int levels = 0;
        std::array<SkipListNode *, maxHeight> next{};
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
        {
        }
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
    // Returns the frame the key held before, or null.
    FramePtr insert(const Key &key, FramePtr frame);
    // Returns the frame removed, or null.
    FramePtr remove(const Key &key);
    void clear();

    std::size_t length() const noexcept { return m_length; }
    int height() const noexcept { return m_height; }
    SkipListCursor begin() const { return SkipListCursor(m_head.next[0]); }
    SkipListCursor end() const { return SkipListCursor(); }

private:
    int randomLevel();

    SkipListNode m_head{Key(0), nullptr, maxHeight, {}};
    int m_height = 1;
    std::size_t m_length = 0;
    std::minstd_rand m_random;
};
