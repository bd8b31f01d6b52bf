#include "key_skip_list.h"

KeySkipList::KeySkipList()
    : m_random(std::random_device{}())
{
}

KeySkipList::~KeySkipList()
{
    clear();
}

const KeySkipList::SkipListNode *KeySkipList::findNode(const Key &key) const
{
    const SkipListNode *node = &m_head;
    for (int level = m_height - 1; level >= 0; --level) {
        while (node->next[level] && compareKeys(node->next[level]->key, key) < 0)
            node = node->next[level];
    }
    const SkipListNode *candidate = node->next[0];
    return candidate && compareKeys(candidate->key, key) == 0 ? candidate : nullptr;
}

int KeySkipList::randomLevel()
{
    // Each further level with probability 1/2, at most maxHeight levels.
    int level = 0;
    while (level < maxHeight - 1 && (m_random() & 1) == 0)
        ++level;
    return level;
}

FramePtr KeySkipList::insert(const Key &key, FramePtr frame)
{
    if (const SkipListNode *found = findNode(key)) {
        auto *node = const_cast<SkipListNode *>(found);
        std::swap(node->frame, frame);
        return frame;
    }
    int level = randomLevel();
    if (level >= m_height) {
        // The height grows by one level at most per insertion.
        level = m_height;
        ++m_height;
    }
    auto *node = new SkipListNode{key, std::move(frame), level + 1, {}};
    SkipListNode *current = &m_head;
    for (int l = m_height - 1; l >= 0; --l) {
        while (current->next[l] && compareKeys(current->next[l]->key, key) < 0)
            current = current->next[l];
        if (l <= level) {
            node->next[l] = current->next[l];
            current->next[l] = node;
        }
    }
    ++m_length;
    return nullptr;
}

FramePtr KeySkipList::remove(const Key &key)
{
    const SkipListNode *found = findNode(key);
    if (!found)
        return nullptr;
    auto *node = const_cast<SkipListNode *>(found);
    SkipListNode *current = &m_head;
    for (int l = m_height - 1; l >= 0; --l) {
        while (current->next[l] && compareKeys(current->next[l]->key, key) < 0)
            current = current->next[l];
        if (current->next[l] == node)
            current->next[l] = node->next[l];
    }
    if (node->levels == m_height && m_height > 1 && !m_head.next[m_height - 1])
        --m_height; // one level at most per removal
    --m_length;
    FramePtr frame = std::move(node->frame);
    delete node;
    return frame;
}

void KeySkipList::clear()
{
    SkipListNode *node = m_head.next[0];
    while (node) {
        SkipListNode *next = node->next[0];
        delete node;
        node = next;
    }
    m_head.next.fill(nullptr);
    m_height = 1;
    m_length = 0;
}
