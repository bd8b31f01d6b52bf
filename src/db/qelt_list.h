#pragma once

#include "db/key.h"

#include <memory>
#include <string>
#include <vector>

class QeltEngine;
class Value;

// A list of the objects of another box, stored as that box's name and a list
// of keys. Only files carry one: no value of this client is a box object, so
// resolving a list finds either nothing or a value it cannot use.
class QeltList
{
public:
    QeltList(std::string boxName, std::vector<Key> keys, QeltEngine *engine = nullptr);

    const std::string &boxName() const noexcept { return m_data->boxName; }
    const std::vector<Key> &keys() const noexcept { return m_data->keys; }

    // The objects, resolved through the engine the list was read with and then
    // cached. Throws QeltError when the box is not open or a key holds a value
    // that is not a box object.
    const std::vector<Value> &delegate() const;
    std::size_t length() const;

    friend bool operator==(const QeltList &a, const QeltList &b)
    {
        return a.boxName() == b.boxName() && a.keys() == b.keys();
    }

private:
    // Shared and never changed after construction (the resolved objects are
    // filled in once): keeps a Value holding a list as small as one holding
    // a text.
    struct Data
    {
        std::string boxName;
        std::vector<Key> keys;
        QeltEngine *engine;
        std::shared_ptr<const std::vector<Value>> resolved;
    };
    std::shared_ptr<Data> m_data;
};
