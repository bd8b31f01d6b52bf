/*
 * Keeps frames sorted by key in linked levels, where level 0 links every node and each higher
 * level a subset of the one below. Searches start at the top level in use and drop down a level
 * when the next key is not smaller than the one sought. insert() and remove() relink a node
 * through its predecessor on each level, and both must keep m_tails, m_height and m_length in step
 * with the links.
 */
#include "db/key_skip_list.h"

#include <new>

KeySkipList::KeySkipList()
    : m_random(std::random_device {}())
{
    resetTails();
}

void KeySkipList::resetTails()
{
    m_tails.fill(&m_head);
}

KeySkipList::~KeySkipList()
{
    clear();
}

KeySkipList::SkipListNode *KeySkipList::newNode(FramePtr frame, int levels)
{
    // Keeps the link array, which starts right after the node, aligned for pointers.
    static_assert(sizeof(SkipListNode) % alignof(SkipListNode *) == 0);
    void *memory
        = ::operator new(sizeof(SkipListNode) + sizeof(SkipListNode *) * static_cast<std::size_t>(levels));
    auto **links = reinterpret_cast<SkipListNode **>(static_cast<char *>(memory) + sizeof(SkipListNode));
    for (int l = 0; l < levels; ++l)
        links[l] = nullptr;
    return new (memory) SkipListNode { std::move(frame), levels, links };
}

void KeySkipList::deleteNode(SkipListNode *node)
{
    node->~SkipListNode();
    ::operator delete(node);
}

const KeySkipList::SkipListNode *KeySkipList::findNode(const Key &key) const
{
    const SkipListNode *node = &m_head;
    for (int level = m_height - 1; level >= 0; --level) {
        while (node->next[level] && compareKeys(node->next[level]->key(), key) < 0)
            node = node->next[level];
    }
    // On level 0 the walk stopped at the last smaller key, so the next node is the first one not
    // below key.
    const SkipListNode *candidate = node->next[0];
    return candidate && compareKeys(candidate->key(), key) == 0 ? candidate : nullptr;
}

KeySkipList::SkipListNode *KeySkipList::findPredecessors(
    const Key &key, std::array<SkipListNode *, maxHeight> &predecessors)
{
    SkipListNode *node = &m_head;
    for (int level = m_height - 1; level >= 0; --level) {
        while (node->next[level] && compareKeys(node->next[level]->key(), key) < 0)
            node = node->next[level];
        predecessors[level] = node;
    }
    SkipListNode *candidate = node->next[0];
    return candidate && compareKeys(candidate->key(), key) == 0 ? candidate : nullptr;
}

int KeySkipList::randomLevel()
{
    // Each further level with probability 1/2, at most maxHeight levels.
    int level = 0;
    while (level < maxHeight - 1 && (m_random() & 1) == 0)
        ++level;
    return level;
}

FramePtr KeySkipList::insert(FramePtr frame)
{
    const Key &key = frame->key;
    std::array<SkipListNode *, maxHeight> predecessors;
    SkipListNode *last = m_tails[0];
    // A key above the last one goes at the end, so the tails are its predecessors; on an empty
    // level that is the head.
    if (last != &m_head && compareKeys(last->key(), key) < 0) {
        predecessors = m_tails;
    } else if (SkipListNode *found = findPredecessors(key, predecessors)) {
        // The key is part of the frame, so the swap brings in an equal key, and order and links
        // stay right.
        std::swap(found->frame, frame);
        return frame;
    }
    int level = randomLevel();
    // With height 3 and a drawn level of 7, the node gets level 3 and the height becomes 4.
    // findPredecessors() fills only the levels in use, so the head is set here.
    if (level >= m_height) {
        // The height grows by one level at most per insertion.
        level = m_height;
        predecessors[level] = &m_head;
        ++m_height;
    }
    SkipListNode *node = newNode(std::move(frame), level + 1);
    for (int l = 0; l <= level; ++l) {
        node->next[l] = predecessors[l]->next[l];
        predecessors[l]->next[l] = node;
        if (!node->next[l])
            m_tails[l] = node;
    }
    ++m_length;
    return nullptr;
}

FramePtr KeySkipList::remove(const Key &key)
{
    std::array<SkipListNode *, maxHeight> predecessors;
    SkipListNode *node = findPredecessors(key, predecessors);
    if (!node)
        return nullptr;
    for (int l = 0; l < node->levels; ++l) {
        predecessors[l]->next[l] = node->next[l];
        if (m_tails[l] == node)
            m_tails[l] = predecessors[l];
    }
    if (node->levels == m_height && m_height > 1 && !m_head.next[m_height - 1])
        --m_height; // one level at most per removal
    --m_length;
    FramePtr frame = std::move(node->frame);
    deleteNode(node);
    return frame;
}

void KeySkipList::clear()
{
    // Level 0 reaches every node once; the next link is read before its node is freed.
    SkipListNode *node = m_head.next[0];
    while (node) {
        SkipListNode *next = node->next[0];
        deleteNode(node);
        node = next;
    }
    m_headLinks.fill(nullptr);
    resetTails();
    m_height = 1;
    m_length = 0;
}
