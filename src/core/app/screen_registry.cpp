#include "core/app/screen_registry.h"

#include <QHash>

#include <stdexcept>

namespace {
QHash<QString, ScreenRegistry::Factory> &factories()
{
    static QHash<QString, ScreenRegistry::Factory> map;
    return map;
}
} // namespace

void ScreenRegistry::add(const QString &name, Factory factory)
{
    factories().insert(name, std::move(factory));
}

void ScreenRegistry::remove(const QString &name)
{
    factories().remove(name);
}

bool ScreenRegistry::contains(const QString &name)
{
    return factories().contains(name);
}

QWidget *ScreenRegistry::create(const QString &name, const QVariantMap &arguments)
{
    const auto it = factories().constFind(name);
    if (it == factories().constEnd())
        throw std::out_of_range("ScreenRegistry: no screen named " + name.toStdString());
    return (*it)(arguments);
}
