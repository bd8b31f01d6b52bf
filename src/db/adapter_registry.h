#pragma once

#include <memory>
#include <vector>

class FrameReader;
class FrameWriter;
class QeltEngine;
class Value;

// Writes and reads the payload of one type of value that the built-in type
// ids do not cover.
class ValueAdapter
{
public:
    virtual ~ValueAdapter() = default;

    // Whether the value is exactly of the type the adapter is registered for,
    // and whether it is of that type or a subtype of it.
    virtual bool isExactType(const Value &value) const = 0;
    virtual bool isInstance(const Value &value) const = 0;
    // Registered for any value at all (which would swallow every lookup).
    virtual bool isForUntypedValue() const { return false; }

    virtual void write(FrameWriter &writer, const Value &value) const = 0;
    virtual Value read(FrameReader &reader) const = 0;
};

struct RegisteredAdapter
{
    std::shared_ptr<const ValueAdapter> adapter;
    int typeId;
};

// Adapters by type id, kept in the order they were registered.
class AdapterRegistry
{
public:
    virtual ~AdapterRegistry() = default;

    // Files the adapter under its type id, replacing one that was there.
    void registerAdapter(std::shared_ptr<const ValueAdapter> adapter, int typeId);

    // The first adapter registered for exactly the value's type wins; else
    // the first whose type the value is an instance of.
    const RegisteredAdapter *findAdapterForValue(const Value &value) const;
    const RegisteredAdapter *findAdapterForTypeId(int typeId) const;

    // The engine that lists read through this registry are bound to.
    virtual QeltEngine *boundEngine() const { return nullptr; }

private:
    std::vector<RegisteredAdapter> m_adapters;
};
