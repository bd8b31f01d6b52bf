#pragma once

// The registration functions of the native plug-ins, plain C like the engine
// interface. A plug-in library exports its own and the program imports it; the
// linked plug-in's is exported by whatever module links it in: the program.

#include "runner/engine_api.h"

#ifdef VELMORA_PLUGIN_IMPLEMENTATION
#define VELMORA_PLUGIN_API_LIBRARY __declspec(dllexport)
#else
#define VELMORA_PLUGIN_API_LIBRARY __declspec(dllimport)
#endif
#define VELMORA_PLUGIN_API_LINKED __declspec(dllexport)

#ifdef __cplusplus
extern "C" {
#endif

#define VELMORA_PLUGIN(word, binding, kind)                                                                  \
    VELMORA_PLUGIN_API_##binding void velmora_##word##_register(EnginePluginRegistrarRef registrar);
#include "runner/plugin_table.h"
#undef VELMORA_PLUGIN

#ifdef __cplusplus
}
#endif
