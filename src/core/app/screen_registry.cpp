#include "core/app/screen_registry.h"

#include <stdexcept>

ScreenRegistry::ScreenRegistry(AppContext &context)
    : m_context(context)
{ }

void ScreenRegistry::add(const QString &name, Factory factory)
{
    m_factories.insert(name, std::move(factory));
}

void ScreenRegistry::addIfMissing(const QString &name, Factory factory)
{
    if (!m_factories.contains(name))
        m_factories.insert(name, std::move(factory));
}

void ScreenRegistry::remove(const QString &name)
{
    m_factories.remove(name);
}

bool ScreenRegistry::contains(const QString &name) const
{
    return m_factories.contains(name);
}

QWidget *ScreenRegistry::create(const QString &name, const QVariantMap &arguments) const
{
    const auto it = m_factories.constFind(name);
    if (it == m_factories.constEnd())
        throw std::out_of_range("ScreenRegistry: no screen named " + name.toStdString());
    return (*it)(m_context, arguments);
}
