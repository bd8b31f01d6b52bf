// A stand-in for the UI engine's Windows embedding, built as the engine
// library the runner imports. It makes a real child view, draws blank frames
// into an off-screen bitmap and logs every request the runner makes, one line
// each, to the file named by VELMORA_TEST_ENGINE_LOG. VELMORA_TEST_ENGINE_MODE
// holds comma-separated switches:
//   no-engine                the controller cannot be made
//   no-view                  the controller has no view
//   frame-in-create          the first frame is finished during creation
//   no-frame                 no frame is ever drawn
//   close-after-first-frame  the top-level window is closed after the first frame
//   refuse-bind=NAME         the channel bind on the registrar for NAME is refused
// A thread hook logs each top-level window request and each time one is shown.

#include "runner/engine_api.h"
#include "runner/test_engine/test_engine_protocol.h"

#include <cstdio>
#include <map>
#include <memory>
#include <objbase.h>
#include <string>
#include <vector>

// nextFrame serves one frame: drawFrame clears it before calling it. redrawDue merges requests, so
// several posted before the queue is pumped give one frame.
struct EngineState
{
    EngineFrameCallback nextFrame = nullptr;
    void *nextFrameData = nullptr;
    bool redrawDue = false;
    int frames = 0;
};

struct EngineViewState
{
    HWND window = nullptr;
};

// Holds the engine and the view by value, so the references handed to the runner point inside this
// object and die with it. The functions that get just an engine reference count back from the
// engine member to reach the controller.
struct EngineViewControllerState
{
    EngineState engine;
    EngineViewState view;
    bool hasView = true;
    bool noFrame = false;
    bool closeAfterFirstFrame = false;
};

struct EnginePluginRegistrarState
{
    std::string name;
};

namespace {

constexpr wchar_t kViewClassName[] = L"VelmoraTestEngineView";
HINSTANCE module = nullptr;
HHOOK createHook = nullptr;
HHOOK showHook = nullptr;

// Gives an empty string when the variable is unset, empty or too long. For a value that does not
// fit, the call returns the size it needs, which the check against 1024 turns away.
std::wstring environment(const wchar_t *name)
{
    wchar_t value[1024];
    const DWORD length = ::GetEnvironmentVariableW(name, value, 1024);
    return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

// Commas around both the list and the word make whole entries match: "no-view,no-frame" becomes
// ",no-view,no-frame,", where "no" alone is not found. The variable is read again at each call.
bool modeHas(const wchar_t *word)
{
    const std::wstring mode = L"," + environment(kTestEngineModeVariable) + L",";
    return mode.find(L"," + std::wstring(word) + L",") != std::wstring::npos;
}

// The value of the switch "key=value", empty when it is not set.
std::wstring modeValue(const wchar_t *key)
{
    const std::wstring mode = L"," + environment(kTestEngineModeVariable) + L",";
    const std::wstring marker = L"," + std::wstring(key) + L"=";
    const size_t start = mode.find(marker);
    if (start == std::wstring::npos) {
        return {};
    }
    const size_t from = start + marker.size();
    // The comma added at the end means this search finds a stop even for the last switch:
    // ",refuse-bind=abc," gives "abc".
    return mode.substr(from, mode.find(L',', from) - from);
}

// A length of -1 means the text ends in a null. The converted size then counts that null too, and
// it is popped off below. A null pointer or a failed conversion gives an empty string.
std::string utf8(const wchar_t *text, int length = -1)
{
    if (!text) {
        return {};
    }
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string result(size, '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, length, result.data(), size, nullptr, nullptr);
    if (length < 0 && !result.empty()) {
        result.pop_back();
    }
    return result;
}

// Hex keeps spaces and line breaks in a text from splitting a log line or field: "a b" becomes
// 612062. The bytes are read as unsigned, since a negative char would index outside the digits.
std::string hex(const char *bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char *b = reinterpret_cast<const unsigned char *>(bytes); *b; ++b) {
        out += digits[*b >> 4];
        out += digits[*b & 15];
    }
    return out;
}

std::string handleText(const void *handle)
{
    char text[32];
    std::snprintf(
        text, sizeof(text), "%llx", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(handle)));
    return text;
}

// Appends one line; the file is opened per line so a test reads it at any time.
void logLine(const std::string &line)
{
    const std::wstring path = environment(kTestEngineLogVariable);
    if (path.empty()) {
        return;
    }
    // Append access puts each write at the end of the file, and the sharing flags let a test read,
    // or another process write, while it is open.
    HANDLE file = ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    const std::string text = line + "\n";
    DWORD written = 0;
    ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(file);
}

// Runs before the new window gets its first message, so it logs the position, size and styles as
// they were requested. The view is made with a parent and is therefore skipped.
LRESULT CALLBACK onCreateRequest(int code, WPARAM wparam, LPARAM lparam)
{
    if (code == HCBT_CREATEWND) {
        const CREATESTRUCTW *request = reinterpret_cast<CBT_CREATEWNDW *>(lparam)->lpcs;
        if (!request->hwndParent) {
            char geometry[160];
            std::snprintf(geometry, sizeof(geometry), " x=%d y=%d width=%d height=%d style=%lx exstyle=%lx",
                request->x, request->y, request->cx, request->cy, static_cast<unsigned long>(request->style),
                static_cast<unsigned long>(request->dwExStyle));
            logLine("window handle=" + handleText(reinterpret_cast<HWND>(wparam))
                + " title=" + hex(utf8(request->lpszName).c_str()) + geometry);
        }
    }
    // The result must be passed on, because a nonzero return from this hook would stop the window
    // from being created.
    return ::CallNextHookEx(createHook, code, wparam, lparam);
}

LRESULT CALLBACK onShowRequest(int code, WPARAM wparam, LPARAM lparam)
{
    const CWPSTRUCT *call = reinterpret_cast<CWPSTRUCT *>(lparam);
    // A nonzero wParam means the window is being shown, not hidden. GetParent also returns the
    // owner of an owned window, so those are left out along with children.
    if (code == HC_ACTION && call->message == WM_SHOWWINDOW && call->wParam && !::GetParent(call->hwnd)) {
        logLine("shown handle=" + handleText(call->hwnd));
    }
    return ::CallNextHookEx(showHook, code, wparam, lparam);
}

// The hooks watch just the calling thread, so this must run on the thread that makes the windows,
// before it makes them. Later calls find createHook set and do nothing.
void installHooks()
{
    if (!createHook) {
        createHook = ::SetWindowsHookExW(WH_CBT, onCreateRequest, nullptr, ::GetCurrentThreadId());
        showHook = ::SetWindowsHookExW(WH_CALLWNDPROC, onShowRequest, nullptr, ::GetCurrentThreadId());
    }
}

std::string apartment()
{
    APTTYPE type;
    APTTYPEQUALIFIER qualifier;
    // The call fails on a thread that has no COM apartment, which is logged as "none".
    if (FAILED(::CoGetApartmentType(&type, &qualifier))) {
        return "none";
    }
    switch (type) {
    case APTTYPE_STA:
    case APTTYPE_MAINSTA:
        return "sta";
    case APTTYPE_MTA:
        return "mta";
    default:
        return "other";
    }
}

// Draws one blank frame, then hands control to the waiting callback, if there is one. The
// controller is used again after the callback returns, so the callback must not release it.
void drawFrame(EngineViewControllerState *controller)
{
    HWND view = controller->view.window;
    RECT area {};
    ::GetClientRect(view, &area);
    // A view with no width or height still gets a bitmap one pixel wide or high.
    const int width = area.right > 0 ? area.right : 1;
    const int height = area.bottom > 0 ? area.bottom : 1;
    HDC screen = ::GetDC(nullptr);
    HDC canvas = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
    // The old bitmap is kept so that it can be selected back: a bitmap cannot be deleted while a
    // device context holds it.
    HGDIOBJ previous = ::SelectObject(canvas, bitmap);
    const RECT all { 0, 0, width, height };
    ::FillRect(canvas, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    ::SelectObject(canvas, previous);
    ::DeleteObject(bitmap);
    ::DeleteDC(canvas);
    ::ReleaseDC(nullptr, screen);

    EngineState &engine = controller->engine;
    ++engine.frames;
    HWND root = ::GetAncestor(view, GA_ROOT);
    // Copied and cleared before the call, so that a callback which asks for another frame callback
    // keeps its new request. Clearing afterwards would wipe it.
    const EngineFrameCallback callback = engine.nextFrame;
    void *data = engine.nextFrameData;
    // Logged before the callback runs, so visible=1 means that the window was on show without the
    // callback's help.
    logLine("frame " + std::to_string(engine.frames) + " visible=" + (::IsWindowVisible(root) ? "1" : "0")
        + " callback=" + (callback ? "1" : "0"));
    engine.nextFrame = nullptr;
    engine.nextFrameData = nullptr;
    if (callback) {
        callback(data);
    }
    // The close is posted, not sent, so this frame ends before the window handles it. A view that
    // is its own root is left alone.
    if (controller->closeAfterFirstFrame && engine.frames == 1 && root != view) {
        ::PostMessageW(root, WM_CLOSE, 0, 0);
    }
}

void scheduleFrame(EngineViewControllerState *controller);

// A hidden window gets no paint message, so frames come from a posted message.
LRESULT CALLBACK viewProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // This is null until creation has stored the controller, so messages sent while the window is
    // being made, such as its first WM_SIZE, get default handling and schedule nothing.
    auto *controller
        = reinterpret_cast<EngineViewControllerState *>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == kTestEngineFrameMessage && controller) {
        // Two requests post two messages. The first clears the flag and draws; the second finds it
        // clear and does nothing.
        if (controller->engine.redrawDue) {
            controller->engine.redrawDue = false;
            drawFrame(controller);
        }
        return 0;
    }
    if (message == WM_SIZE && controller) {
        // A real engine draws again at its new size.
        scheduleFrame(controller);
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

// Draws nothing itself: the frame comes when the thread next pumps its messages. With no-frame
// set, the request is dropped here.
void scheduleFrame(EngineViewControllerState *controller)
{
    if (controller->noFrame) {
        return;
    }
    controller->engine.redrawDue = true;
    ::PostMessageW(controller->view.window, kTestEngineFrameMessage, 0, 0);
}

} // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void *)
{
    // The view's class is registered under this library's handle, not the program's.
    if (reason == DLL_PROCESS_ATTACH) {
        module = instance;
    }
    return TRUE;
}

extern "C" {

EngineViewControllerRef EngineViewControllerCreate(
    int width, int height, const EngineProjectDescription *project)
{
    // Logged before the switches are looked at, so a creation that no-engine makes fail still
    // leaves its line. The apartment is that of the calling thread at this moment.
    std::string line = "create width=" + std::to_string(width) + " height=" + std::to_string(height)
        + " assets=" + project->assetFolder + " icu=" + project->icuDataFile
        + " library=" + project->applicationLibrary + " entry=" + hex(project->entryPointName)
        + " apartment=" + apartment() + " args=" + std::to_string(project->entryPointArgumentCount);
    for (int i = 0; i < project->entryPointArgumentCount; ++i) {
        line += " [" + hex(project->entryPointArguments[i]) + "]";
    }
    logLine(line);
    if (modeHas(L"no-engine")) {
        return nullptr;
    }

    // The caller owns the controller and gives it back through EngineViewControllerRelease. The
    // switches are read once here and hold for its whole life.
    auto *controller = new EngineViewControllerState;
    controller->hasView = !modeHas(L"no-view");
    controller->noFrame = modeHas(L"no-frame");
    controller->closeAfterFirstFrame = modeHas(L"close-after-first-frame");

    // For a second controller in the same process this registration fails because the class
    // exists, and the window is made from the first one.
    WNDCLASSW viewClass {};
    viewClass.lpfnWndProc = viewProc;
    viewClass.hInstance = module;
    viewClass.lpszClassName = kViewClassName;
    ::RegisterClassW(&viewClass);
    // The view starts under the message-only parent, so it is on no screen until the runner moves
    // it. The view-parent fields in the log show which parent it has.
    controller->view.window = ::CreateWindowW(kViewClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
        HWND_MESSAGE, nullptr, module, nullptr);
    ::SetWindowLongPtrW(controller->view.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(controller));

    // Drawing here comes before the caller has an engine to set a callback on, so this frame logs
    // callback=0. no-frame wins over frame-in-create.
    if (modeHas(L"frame-in-create") && !controller->noFrame) {
        drawFrame(controller);
    } else {
        scheduleFrame(controller);
    }
    return controller;
}

void EngineViewControllerRelease(EngineViewControllerRef controller)
{
    MSG quit;
    // Peeks without removing, so a waiting WM_QUIT still reaches the message loop. The log thus
    // tells whether the release came after the quit was posted.
    const bool quitPending = ::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE);
    logLine(std::string("release quit-pending=") + (quitPending ? "1" : "0"));
    ::DestroyWindow(controller->view.window);
    // Deleted after the window, because viewProc reaches the controller through the window's user
    // data while the window is being destroyed.
    delete controller;
}

EngineRef EngineViewControllerGetEngine(EngineViewControllerRef controller)
{
    return &controller->engine;
}

// With no-view the caller gets null, though the child window exists and frames are still drawn.
EngineViewRef EngineViewControllerGetView(EngineViewControllerRef controller)
{
    return controller->hasView ? &controller->view : nullptr;
}

// Writes the result just when it returns TRUE. On FALSE the caller's value is untouched and the
// message is left to it.
BOOL EngineViewControllerHandleTopLevelWindowProc(
    EngineViewControllerRef, HWND, UINT message, WPARAM, LPARAM, LRESULT *result)
{
    if (message == kTestEngineAnsweredMessage) {
        logLine("answered");
        *result = kTestEngineAnswer;
        return TRUE;
    }
    return FALSE;
}

void EngineViewControllerForceRedraw(EngineViewControllerRef controller)
{
    logLine("force-redraw");
    scheduleFrame(controller);
}

HWND EngineViewGetWindowHandle(EngineViewRef view)
{
    return view->window;
}

void EngineSetNextFrameCallback(EngineRef engine, EngineFrameCallback callback, void *userData)
{
    // Valid just for an engine that lies inside a controller, as EngineViewControllerGetEngine
    // returns it.
    auto *controller = reinterpret_cast<EngineViewControllerState *>(
        reinterpret_cast<char *>(engine) - offsetof(EngineViewControllerState, engine));
    HWND parent = ::GetAncestor(controller->view.window, GA_PARENT);
    // Icon 101 is looked up in the program, not in this library. LoadIconW returns a shared handle
    // for the same resource, so equal handles mean the parent's class uses that icon.
    HICON programIcon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101));
    const bool classIcon
        = programIcon && reinterpret_cast<HICON>(::GetClassLongPtrW(parent, GCLP_HICON)) == programIcon;
    logLine("next-frame-callback view-parent=" + handleText(parent)
        + " class-icon-101=" + (classIcon ? "1" : "0"));
    // A second call before the next frame replaces the first callback, which is then not called.
    engine->nextFrame = callback;
    engine->nextFrameData = userData;
}

void EngineReloadSystemFonts(EngineRef)
{
    logLine("reload-fonts");
}

UINT EngineGetDpiForMonitor(HMONITOR)
{
    // Windows made before the first DPI request go unlogged, as the hooks are set here. The
    // monitor argument is ignored and the screen's DPI is returned.
    installHooks();
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
    ::ReleaseDC(nullptr, screen);
    logLine("dpi " + std::to_string(dpi));
    return static_cast<UINT>(dpi);
}

void EngineResyncOutputStreams(void)
{
    logLine("resync-output");
}

EnginePluginRegistrarRef EngineGetPluginRegistrar(EngineRef engine, const char *pluginName)
{
    // One registrar per name for the life of the process, as the engine keeps
    // them; the view's parent shows whether the view is in the window yet.
    static std::map<std::string, std::unique_ptr<EnginePluginRegistrarState>> registrars;
    auto *controller = reinterpret_cast<EngineViewControllerState *>(
        reinterpret_cast<char *>(engine) - offsetof(EngineViewControllerState, engine));
    logLine(std::string("registrar ") + pluginName
        + " view-parent=" + handleText(::GetAncestor(controller->view.window, GA_PARENT)));
    // A new name gets an empty slot, filled below. The map owns the registrar, and its address
    // stays the same as more names are added, so callers may keep the pointer but must not free
    // it.
    std::unique_ptr<EnginePluginRegistrarState> &registrar = registrars[pluginName];
    if (!registrar) {
        registrar = std::make_unique<EnginePluginRegistrarState>();
        registrar->name = pluginName;
    }
    return registrar.get();
}

BOOL EnginePluginRegistrarBindChannel(EnginePluginRegistrarRef registrar, const char *channelName)
{
    // Without the switch the value is empty and matches no registrar that has a name. With
    // refuse-bind=abc, binds on "abc" fail and the others succeed.
    const bool refused = utf8(modeValue(L"refuse-bind").c_str()) == registrar->name;
    // The id is the registrar's address, so a test can tell whether two binds used the same one.
    logLine(std::string(refused ? "bind-refused" : "bind") + " registrar=" + registrar->name
        + " channel=" + channelName + " id=" + handleText(registrar));
    return refused ? FALSE : TRUE;
}

} // extern "C"
