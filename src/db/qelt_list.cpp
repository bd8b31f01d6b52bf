/*
 * Resolves a list of keys against an open box the first time its objects are asked for. Copies of
 * a list share one data block, so a result found through one serves them all.
 */
#include "db/qelt_list.h"

#include "db/box_core.h"
#include "db/qelt_engine.h"
#include "db/qelt_error.h"
#include "db/value.h"

QeltList::QeltList(std::string boxName, std::vector<Key> keys, QeltEngine *engine)
    : m_data(std::make_shared<Data>(Data { std::move(boxName), std::move(keys), engine, nullptr }))
{ }

const std::vector<Value> &QeltList::delegate() const
{
    if (m_data->resolved)
        return *m_data->resolved;
    const std::string &name = m_data->boxName;
    if (!m_data->engine || !m_data->engine->isBoxOpen(name))
        throw QeltError("To use this list, you have to open the box \"" + name + "\" first.");
    std::shared_ptr<EagerBox> box = m_data->engine->box(name);
    auto objects = std::make_shared<std::vector<Value>>();
    // Keys missing from the box are skipped, so a list that resolves at all is empty and has
    // length 0.
    for (const Key &key : m_data->keys) {
        if (!box->containsKey(key))
            continue;
        // No value this client stores is a box object.
        throw QeltError(
            "The value of key " + key.toString() + " in box \"" + name + "\" is not a box object.");
    }
    // Reached only without a throw: a failed attempt caches nothing and the next call tries again.
    m_data->resolved = std::move(objects);
    return *m_data->resolved;
}

std::size_t QeltList::length() const
{
    return delegate().size();
}
