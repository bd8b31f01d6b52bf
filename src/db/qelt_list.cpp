#include "qelt_list.h"

#include "box_core.h"
#include "qelt_engine.h"
#include "qelt_error.h"
#include "value.h"

QeltList::QeltList(std::string boxName, std::vector<Key> keys, QeltEngine *engine)
    : m_boxName(std::move(boxName))
    , m_keys(std::move(keys))
    , m_engine(engine)
{
}

const std::vector<Value> &QeltList::delegate() const
{
    if (m_resolved)
        return *m_resolved;
    if (!m_engine || !m_engine->isBoxOpen(m_boxName))
        throw QeltError("To use this list, you have to open the box \"" + m_boxName + "\" first.");
    std::shared_ptr<EagerBox> box = m_engine->box(m_boxName);
    auto objects = std::make_shared<std::vector<Value>>();
    for (const Key &key : m_keys) {
        if (!box->containsKey(key))
            continue;
        // No value this client stores is a box object.
        throw QeltError("The value of key " + key.toString() + " in box \"" + m_boxName
                        + "\" is not a box object.");
    }
    m_resolved = std::move(objects);
    return *m_resolved;
}

std::size_t QeltList::length() const
{
    return delegate().size();
}
