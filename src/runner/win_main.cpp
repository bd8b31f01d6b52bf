#include "runner/engine_project.h"
#include "runner/engine_window.h"
#include "runner/runner_utils.h"

#include <cstdlib>
#include <memory>
#include <objbase.h>
#include <windows.h>

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t *, int)
{
    // Started from a console (or by `velmora_app > file`), output goes there;
    // under a debugger without one, to a console of its own.
    if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::IsDebuggerPresent()) {
        createAndAttachConsole();
    }

    // Plug-ins and the engine use COM on this, the UI thread.
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    EngineProject project = makeEngineProject("data");
    project.entryPointArguments = getCommandLineArguments();

    auto window = std::make_unique<EngineWindow>(project);
    if (!window->create(L"Velmora", { 10, 10 }, { 1280, 720 })) {
        window.reset();
        return EXIT_FAILURE;
    }
    window->setQuitOnClose(true);

    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }

    ::CoUninitialize();
    window.reset();
    return EXIT_SUCCESS;
}
