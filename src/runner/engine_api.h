#pragma once

// The UI engine's Windows embedding, as the runner uses it: a plain C
// interface, so that no C++ object or exception crosses from one module's C++
// run time into the other's. Every handle is owned by the engine; only the
// view controller is released by the runner.

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef VELMORA_ENGINE_IMPLEMENTATION
#define VELMORA_ENGINE_API __declspec(dllexport)
#else
#define VELMORA_ENGINE_API __declspec(dllimport)
#endif

typedef struct EngineViewControllerState *EngineViewControllerRef;
typedef struct EngineState *EngineRef;
typedef struct EngineViewState *EngineViewRef;
typedef struct EnginePluginRegistrarState *EnginePluginRegistrarRef;

typedef struct
{
    const char *assetFolder;
    const char *icuDataFile;
    const char *applicationLibrary;
    const char *entryPointName; // "" for the default entry point
    int entryPointArgumentCount;
    const char *const *entryPointArguments; // UTF-8
} EngineProjectDescription;

typedef void (*EngineFrameCallback)(void *userData);

// Starts the engine with the project and makes its view, width x height
// physical pixels. Null when the engine could not be made.
VELMORA_ENGINE_API EngineViewControllerRef EngineViewControllerCreate(
    int width, int height, const EngineProjectDescription *project);
// Stops the engine and destroys the view.
VELMORA_ENGINE_API void EngineViewControllerRelease(EngineViewControllerRef controller);
VELMORA_ENGINE_API EngineRef EngineViewControllerGetEngine(EngineViewControllerRef controller);
VELMORA_ENGINE_API EngineViewRef EngineViewControllerGetView(EngineViewControllerRef controller);
// Offers a message of the top-level window to the engine first; true when the
// engine answered it, with the answer in *result.
VELMORA_ENGINE_API BOOL EngineViewControllerHandleTopLevelWindowProc(EngineViewControllerRef controller,
    HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT *result);
VELMORA_ENGINE_API void EngineViewControllerForceRedraw(EngineViewControllerRef controller);
VELMORA_ENGINE_API HWND EngineViewGetWindowHandle(EngineViewRef view);
// Runs callback once, after the next frame the engine finishes.
VELMORA_ENGINE_API void EngineSetNextFrameCallback(
    EngineRef engine, EngineFrameCallback callback, void *userData);
VELMORA_ENGINE_API void EngineReloadSystemFonts(EngineRef engine);
VELMORA_ENGINE_API UINT EngineGetDpiForMonitor(HMONITOR monitor);
// After the process's standard streams were reopened on a new console.
VELMORA_ENGINE_API void EngineResyncOutputStreams(void);
VELMORA_ENGINE_API EnginePluginRegistrarRef EngineGetPluginRegistrar(
    EngineRef engine, const char *pluginName);
// Makes a plug-in's message channel known by name, with no message handler:
// nothing sends to the plug-ins' channels yet. False when the engine refused.
VELMORA_ENGINE_API BOOL EnginePluginRegistrarBindChannel(
    EnginePluginRegistrarRef registrar, const char *channelName);

#ifdef __cplusplus
}
#endif
