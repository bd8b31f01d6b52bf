#include "runner/plugin_registrant.h"

#include <array>

namespace {

struct PluginEntry
{
    const char *name;
    void (*registerWithRegistrar)(EnginePluginRegistrarRef registrar);
};

// No native plug-in is built for Windows yet.
constexpr std::array<PluginEntry, 0> kPlugins {};

} // namespace

void registerPlugins(EngineRef engine)
{
    for (const PluginEntry &plugin : kPlugins) {
        plugin.registerWithRegistrar(EngineGetPluginRegistrar(engine, plugin.name));
    }
}
