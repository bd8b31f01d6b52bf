#pragma once

#include "runner/engine_api.h"

// Makes the native plug-ins known to the engine, once, after the engine and
// its view exist.
void registerPlugins(EngineRef engine);
