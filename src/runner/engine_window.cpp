/*
 * Hosts the engine's view as the content of a native window. Creation starts the engine from the
 * stored project, registers the plug-ins, embeds the view and shows the window once a frame is
 * finished. While the view controller exists, window messages are offered to the engine first and
 * reach the base class if it leaves them unanswered; once the controller is reset, they go
 * straight to the base.
 */
#include "runner/engine_window.h"

#include "runner/plugin_registrant.h"

#include <utility>
#include <vector>

EngineWindow::EngineWindow(EngineProject project)
    : project_(std::move(project))
{ }

EngineWindow::~EngineWindow()
{
    // The engine may still call into this window; it must be gone before the
    // base class takes the window down.
    viewController_.reset();
}

bool EngineWindow::onCreate()
{
    if (!Win32Window::onCreate()) {
        return false;
    }

    const RECT frame = getClientArea();
    // The description borrows raw pointers into project_ and this vector, so both must stay
    // unchanged until the create call returns.
    std::vector<const char *> arguments;
    arguments.reserve(project_.entryPointArguments.size());
    for (const std::string &argument : project_.entryPointArguments) {
        arguments.push_back(argument.c_str());
    }
    const EngineProjectDescription description {
        project_.assetFolder.c_str(),
        project_.icuDataFile.c_str(),
        project_.applicationLibrary.c_str(),
        project_.entryPointName.c_str(),
        static_cast<int>(arguments.size()),
        arguments.empty() ? nullptr : arguments.data(),
    };
    viewController_.reset(
        EngineViewControllerCreate(frame.right - frame.left, frame.bottom - frame.top, &description));
    if (!viewController_) {
        return false;
    }
    EngineRef engine = EngineViewControllerGetEngine(viewController_.get());
    EngineViewRef view = EngineViewControllerGetView(viewController_.get());
    if (!engine || !view) {
        return false;
    }

    registerPlugins(engine);
    setChildContent(EngineViewGetWindowHandle(view));
    EngineSetNextFrameCallback(engine, &EngineWindow::showOnFirstFrame, this);
    // The first frame may already be finished, before the callback was set:
    // a forced redraw makes sure another one follows.
    EngineViewControllerForceRedraw(viewController_.get());
    return true;
}

void EngineWindow::onDestroy()
{
    // Stops the engine before the base class handles the destruction; the reset in the destructor
    // then finds nothing left to release.
    viewController_.reset();
    Win32Window::onDestroy();
}

LRESULT EngineWindow::handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (viewController_) {
        LRESULT result = 0;
        if (EngineViewControllerHandleTopLevelWindowProc(
                viewController_.get(), window, message, wparam, lparam, &result)) {
            return result;
        }
    }

    // Reached when the engine did not answer the message itself; the base class still receives it
    // afterwards.
    if (message == WM_FONTCHANGE && viewController_) {
        EngineReloadSystemFonts(EngineViewControllerGetEngine(viewController_.get()));
    }

    return Win32Window::handleMessage(window, message, wparam, lparam);
}

void EngineWindow::showOnFirstFrame(void *window)
{
    // The pointer is the `this` registered in onCreate(), so the window must still exist when the
    // frame arrives.
    static_cast<EngineWindow *>(window)->show();
}
