#pragma once

#include "runner/engine_api.h"
#include "runner/engine_project.h"
#include "runner/win32_window.h"

#include <memory>

// The main window: hosts the UI engine's view as its child content and shows
// itself when the engine has drawn its first frame.
class EngineWindow : public Win32Window
{
public:
    explicit EngineWindow(EngineProject project);
    ~EngineWindow() override;

protected:
    LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    bool onCreate() override;
    void onDestroy() override;

private:
    struct ControllerRelease
    {
        void operator()(EngineViewControllerRef controller) const { EngineViewControllerRelease(controller); }
    };
    using ViewController = std::unique_ptr<EngineViewControllerState, ControllerRelease>;

    static void showOnFirstFrame(void *window);

    EngineProject project_;
    ViewController viewController_;
};
