// One native plug-in, compiled once per kind with VELMORA_PLUGIN_WORD set to
// its word from runner/plugin_table.h. The client's services live in app's
// platform layer, which the engine does not load on Windows, so nothing here
// serves the channel yet: the plug-in only makes its channel known.
#include "runner/plugin_registration.h"

#include <cstdio>

#define VELMORA_TEXT(word) #word
#define VELMORA_NAME(word) "velmora/" VELMORA_TEXT(word)
#define VELMORA_REGISTER(word) VELMORA_REGISTER_EXPANDED(word)
#define VELMORA_REGISTER_EXPANDED(word) velmora_##word##_register

extern "C" void VELMORA_REGISTER(VELMORA_PLUGIN_WORD)(EnginePluginRegistrarRef registrar)
{
    // A failure stays inside: only this plug-in's channel is missing.
    static constexpr char kName[] = VELMORA_NAME(VELMORA_PLUGIN_WORD);
    if (!registrar || !EnginePluginRegistrarBindChannel(registrar, kName)) {
        std::fprintf(stderr, "%s: the engine refused its channel\n", kName);
        std::fflush(stderr);
    }
}
