/*
 * Keeps adapters in a vector and finds them by linear scan, either by type id or by asking each
 * one about a value. Lookups return pointers into that vector, or null when nothing fits; a later
 * registration can move the entries, so a result must not be kept across one.
 */
#include "db/adapter_registry.h"

#include "db/value.h"

#include <iostream>

void AdapterRegistry::registerAdapter(std::shared_ptr<const ValueAdapter> adapter, int typeId)
{
    if (adapter->isForUntypedValue()) {
        std::cout << "You are trying to register an adapter for the untyped value type (typeId " << typeId
                  << "). It will be used for every value without a built-in type." << std::endl;
    }
    for (RegisteredAdapter &registered : m_adapters) {
        if (registered.typeId == typeId) {
            // Replacing in place keeps the entry's position, and with it its rank in
            // findAdapterForValue().
            registered.adapter = std::move(adapter);
            return;
        }
    }
    m_adapters.push_back({ std::move(adapter), typeId });
}

const RegisteredAdapter *AdapterRegistry::findAdapterForValue(const Value &value) const
{
    const RegisteredAdapter *instanceMatch = nullptr;
    for (const RegisteredAdapter &registered : m_adapters) {
        if (registered.adapter->isExactType(value))
            return &registered;
        // The scan goes on after an instance match: if a base type's adapter was registered before
        // a subtype's, a subtype value still reaches its own.
        if (!instanceMatch && registered.adapter->isInstance(value))
            instanceMatch = &registered;
    }
    return instanceMatch;
}

const RegisteredAdapter *AdapterRegistry::findAdapterForTypeId(int typeId) const
{
    for (const RegisteredAdapter &registered : m_adapters) {
        if (registered.typeId == typeId)
            return &registered;
    }
    return nullptr;
}
