/*
 * Runs a box as an in-memory index in front of a file backend. Value reads use the index alone,
 * while puts and deletes meet in writeFrames(), which stages a batch in the index, appends it to
 * the file and then commits or cancels, so that the two agree. File work goes to the backend's
 * queue as callbacks that capture locals by reference, so it has to be done before the queue call
 * returns. EagerBox adds iteration straight over the index's skip list and an optional warm-up
 * that builds values ahead of their first read.
 */
#include "db/box_core.h"

#include "db/box_index.h"
#include "db/file_storage_backend.h"
#include "db/frame.h"
#include "db/qelt_engine.h"
#include "db/qelt_error.h"
#include "db/value_warm_up.h"

// Both limits must be passed: 61 deleted frames beside 400 entries give 0.1525 and qualify, beside
// 500 they give 0.122 and do not, and 60 deleted frames never qualify.
bool BoxCore::defaultCompactionStrategy(std::size_t entries, int deletedEntries)
{
    // With no keys left the ratio is infinite: any count above 60 qualifies.
    return deletedEntries > 60 && static_cast<double>(deletedEntries) / static_cast<double>(entries) > 0.15;
}

BoxCore::BoxCore(QeltEngine &engine, std::string name, CompactionStrategy strategy,
    std::unique_ptr<FileStorageBackend> backend, std::unique_ptr<BoxIndex> index)
    : m_engine(engine)
    , m_name(std::move(name))
    , m_strategy(std::move(strategy))
    , m_backend(std::move(backend))
    , m_index(std::move(index))
{ }

BoxCore::~BoxCore() = default;

void BoxCore::checkOpen() const
{
    if (!m_open)
        throw QeltError("Box has already been closed.");
}

Value BoxCore::get(const Key &key) const
{
    checkOpen();
    const Frame *frame = m_index->get(key);
    // An absent key gives a default Value instead of an exception.
    return frame ? frame->value() : Value();
}

bool BoxCore::containsKey(const Key &key) const
{
    checkOpen();
    return m_index->get(key) != nullptr;
}

std::vector<Key> BoxCore::keys() const
{
    checkOpen();
    std::vector<Key> keys;
    keys.reserve(m_index->length());
    for (const auto &node : m_index->skipList())
        keys.push_back(node.key());
    return keys;
}

std::size_t BoxCore::length() const
{
    checkOpen();
    return m_index->length();
}

int BoxCore::deletedEntries() const
{
    checkOpen();
    return m_index->deletedEntries();
}

void BoxCore::put(const Key &key, Value value)
{
    std::vector<std::pair<Key, Value>> entries;
    entries.emplace_back(key, std::move(value));
    putAll(std::move(entries));
}

void BoxCore::putAll(std::vector<std::pair<Key, Value>> entries)
{
    checkOpen();
    std::vector<FramePtr> frames;
    frames.reserve(entries.size());
    for (auto &[key, value] : entries)
        frames.push_back(std::make_shared<Frame>(std::move(key), std::move(value)));
    writeFrames(std::move(frames));
}

void BoxCore::deleteKey(const Key &key)
{
    deleteAll({ key });
}

void BoxCore::deleteAll(const std::vector<Key> &keys)
{
    checkOpen();
    std::vector<FramePtr> frames;
    for (const Key &key : keys) {
        // Only keys that hold a frame get a deletion frame, so deleting absent ones does not make
        // the file grow.
        if (m_index->get(key))
            frames.push_back(std::make_shared<Frame>(Frame::deletedFrame(key)));
    }
    writeFrames(std::move(frames));
}

void BoxCore::writeFrames(std::vector<FramePtr> frames)
{
    checkOpen();
    // A key the file cannot hold is refused before memory or file change.
    for (const FramePtr &frame : frames)
        checkKey(frame->key);
    // When the index turns the batch down, nothing is appended and there is no transaction to
    // commit or cancel.
    if (!m_index->beginTransaction(frames))
        return;
    try {
        m_backend->queue().syncWrite([&] { m_backend->appendFrames(frames); });
    } catch (...) {
        // The index already holds the staged batch, so it is undone there before the error goes on
        // to the caller.
        m_index->cancelTransaction();
        throw;
    }
    // Comes before the compaction check, so that the strategy judges the counts with this batch
    // settled.
    m_index->commit();
    compactIfNeeded();
}

void BoxCore::compactIfNeeded()
{
    if (m_strategy(m_index->length(), m_index->deletedEntries()))
        compact();
}

void BoxCore::compact()
{
    checkOpen();
    if (!m_backend->supportsCompaction() || m_index->deletedEntries() == 0)
        return;
    if (!m_backend->compactionScheduled()) {
        m_backend->markCompactionScheduled();
        // Frames that a pending batch would restore on failure are kept too,
        // so that undoing that batch never points at bytes the compaction
        // dropped.
        m_backend->queue().syncReadWrite([&] { m_backend->compactFile(m_index->framesToKeep()); });
    }
    m_index->resetDeletedEntries();
}

int BoxCore::clear()
{
    checkOpen();
    // The file is emptied first: if that throws, the index still has its entries.
    m_backend->queue().syncReadWrite([&] { m_backend->clearFile(); });
    return m_index->clear();
}

std::filesystem::path BoxCore::path() const
{
    return m_backend->path();
}

std::shared_ptr<EagerBox> BoxCore::markClosed()
{
    // Set first, so that checkOpen() refuses further calls and a second close() returns at once.
    m_open = false;
    // Before the file goes: closing must not wait for the rest of a warm-up.
    m_warmUp.reset();
    m_index->close();
    return m_engine.unregisterBox(m_name);
}

void BoxCore::close()
{
    if (!m_open)
        return;
    // Called through a plain reference, the engine may hold the only one:
    // the box goes when its close is done, not in the middle of it.
    const std::shared_ptr<EagerBox> keepAlive = markClosed();
    m_backend->queue().syncReadWrite([&] { m_backend->closeHandles(); });
}

void BoxCore::deleteFromDisk()
{
    // Declared outside the branch to outlive the queue call below. It stays empty if the box was
    // closed earlier, and the files are deleted all the same.
    std::shared_ptr<EagerBox> keepAlive;
    if (m_open)
        keepAlive = markClosed();
    m_backend->queue().syncReadWrite([&] {
        // Windows normally refuses to delete a file that is still open, so the handles go first.
        m_backend->closeHandles();
        m_backend->deleteBoxFiles();
    });
}

EagerBox::Values EagerBox::values() const
{
    checkOpen();
    return Values(*this);
}

EagerBox::Values::iterator EagerBox::Values::begin() const
{
    m_box.checkOpen();
    // The iterator carries a bare node pointer and owns nothing; it keeps neither the box nor the
    // node alive.
    return iterator(m_box.index().skipList().begin().operator->());
}

EagerBox::Values::iterator EagerBox::Values::end() const
{
    return iterator();
}

const Value &EagerBox::Values::iterator::operator*() const
{
    // Returns a reference into the frame, so it must not be used after the frame is gone.
    return static_cast<const KeySkipList::SkipListNode *>(m_node)->frame->value();
}

std::optional<Value> EagerBox::Values::iterator::field(std::string_view name) const
{
    return static_cast<const KeySkipList::SkipListNode *>(m_node)->frame->field(name);
}

bool EagerBox::Values::iterator::isMap() const
{
    return static_cast<const KeySkipList::SkipListNode *>(m_node)->frame->isMap();
}

bool EagerBox::Values::iterator::valueBuilt() const
{
    return static_cast<const KeySkipList::SkipListNode *>(m_node)->frame->valueBuilt();
}

EagerBox::Values::iterator &EagerBox::Values::iterator::operator++()
{
    // Level 0 of a skip list links every node in key order; the null after the last one equals
    // end(), which is a default iterator.
    m_node = static_cast<const KeySkipList::SkipListNode *>(m_node)->next[0];
    return *this;
}

void EagerBox::prebuildValues()
{
    checkOpen();
    // A warm-up still running is left alone; a finished one is dropped below and replaced if
    // unbuilt values remain.
    if (warmUp() && !warmUp()->finished())
        return;
    std::vector<FramePtr> frames;
    // Back to front: a reader going through the values in key order (as
    // values() does) meets the warm-up in the middle instead of following it.
    const std::vector<FramePtr> all = index().frames();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        // The warm-up shares ownership of these frames, so one that is deleted from the index
        // meanwhile stays valid for it.
        if (!(*it)->valueBuilt())
            frames.push_back(*it);
    }
    warmUp().reset();
    if (!frames.empty())
        warmUp() = std::make_unique<ValueWarmUp>(std::move(frames));
}

void EagerBox::waitForPrebuiltValues()
{
    // Waiting does not clear the pointer: the finished warm-up stays until the next
    // prebuildValues() or the close.
    if (warmUp())
        warmUp()->wait();
}

void EagerBox::initialize()
{
    backend().initialize(engine(), index());
}
