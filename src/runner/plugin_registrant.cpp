/*
 * Builds a constant array from the plug-in table and walks it in row order, handing each
 * registration function a registrar that the engine gives out under that plug-in's own name.
 */
#include "runner/plugin_registrant.h"

#include "runner/plugin_registration.h"

namespace {

struct PluginEntry
{
    const char *kind;
    const char *name;
    void (*registerWithRegistrar)(EnginePluginRegistrarRef registrar);
};

constexpr PluginEntry kPlugins[] = {
#define VELMORA_PLUGIN(word, binding, kind) { kind, "velmora/" #word, &velmora_##word##_register },
#include "runner/plugin_table.h"
#undef VELMORA_PLUGIN
};

} // namespace

void registerPlugins(EngineRef engine)
{
    for (const PluginEntry &plugin : kPlugins) {
        plugin.registerWithRegistrar(EngineGetPluginRegistrar(engine, plugin.name));
    }
}
