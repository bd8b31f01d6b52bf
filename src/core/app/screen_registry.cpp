#include "core/app/screen_registry.h"

#include <stdexcept>

namespace {

[[noreturn]] void throwMissing(const QString &name)
{
    throw std::out_of_range("ScreenRegistry: no screen named " + name.toStdString());
}

} // namespace

ScreenRegistry::ScreenRegistry(AppContext &context)
    : m_context(context)
{ }

void ScreenRegistry::put(QLatin1StringView name, Entry entry, bool replace)
{
    const QString key(name);
    if (replace || !m_entries.contains(key))
        m_entries.insert(key, std::move(entry));
}

bool ScreenRegistry::contains(const QString &name) const
{
    return m_entries.contains(name);
}

QWidget *ScreenRegistry::make(QLatin1StringView name, std::type_index type, const void *arguments) const
{
    const QString key(name);
    const auto it = m_entries.constFind(key);
    if (it == m_entries.constEnd())
        throwMissing(key);
    // Two routes of one name with different arguments: a fault of the
    // routes headers that the compiler cannot see across layers.
    if (it->type != type)
        throw std::invalid_argument("ScreenRegistry: " + key.toStdString() + " takes other arguments");
    return it->make(m_context, arguments);
}
