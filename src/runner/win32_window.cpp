/*
 * Ties a native top-level window to a C++ object and sends its messages there. create() passes the
 * object's pointer to CreateWindowW, windowProc stores it with the window on WM_NCCREATE, and
 * later messages reach the virtual handleMessage() through it. The window class is shared by all
 * objects: create() registers it when needed, and it is given up once no object is left. Closing
 * by the user and a call to destroy() both pass through WM_DESTROY, where the handle is forgotten.
 */
#include "runner/win32_window.h"

#include "runner/engine_api.h"
#include "runner/system_theme.h"

#include <dwmapi.h>

namespace {

constexpr wchar_t kWindowClassName[] = L"VelmoraMainWindow";
constexpr int kIconResource = 101;
// DWMWA_USE_IMMERSIVE_DARK_MODE; older SDK headers do not name it.
constexpr DWORD kImmersiveDarkModeAttribute = 20;
constexpr wchar_t kPersonalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kLightThemeValue[] = L"AppsUseLightTheme";

// Only on Windows 10 1607 and later; per-monitor v2 awareness makes it
// unnecessary, but the program may run with a lower awareness.
void enableNonClientDpiScaling(HWND window)
{
    HMODULE user32 = ::LoadLibraryA("User32.dll");
    if (!user32) {
        return;
    }
    using EnableNonClientDpiScaling = BOOL(WINAPI *)(HWND);
    // Looked up at run time because a direct import would stop the program from starting on
    // systems whose User32 lacks the function.
    auto enable = reinterpret_cast<EnableNonClientDpiScaling>(
        reinterpret_cast<void *>(::GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable) {
        enable(window);
    }
    ::FreeLibrary(user32);
}

std::optional<RegistryValue> readRegistryValue(HKEY root, const wchar_t *key, const wchar_t *name)
{
    RegistryValue value;
    DWORD type = 0;
    BYTE data[16] = {};
    DWORD size = sizeof(data);
    const LSTATUS status = ::RegGetValueW(root, key, name, RRF_RT_ANY | RRF_NOEXPAND, &type, data, &size);
    // ERROR_MORE_DATA means that the value exists but exceeds the 16-byte buffer. Its type is kept
    // and its data stays empty, which darkTitleBarFor() then turns down by size.
    if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA) {
        return std::nullopt;
    }
    value.type = type;
    if (status == ERROR_SUCCESS) {
        value.data.assign(data, data + size);
    }
    return value;
}

} // namespace

// Counts objects, not windows: an object counts from its constructor on, even if create() is never
// called or fails.
int Win32Window::liveCount_ = 0;
bool Win32Window::classRegistered_ = false;

Win32Window::Win32Window()
{
    ++liveCount_;
}

Win32Window::~Win32Window()
{
    // Lowered first, so that destroying the last object's window also removes
    // the class, and the window is gone before the object it points at.
    --liveCount_;
    // The subclass part is already gone here, so the virtual calls made from destroy() reach this
    // class's own versions, not the overrides.
    destroy();
}

bool Win32Window::create(const std::wstring &title, WindowPoint origin, WindowSize size)
{
    // Makes a repeated create() replace the earlier window. It also means that onDestroy() runs
    // before the first window exists, so an override must cope with having nothing to release.
    destroy();

    if (!classRegistered_) {
        WNDCLASSW windowClass {};
        windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = kWindowClassName;
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.hIcon = ::LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(kIconResource));
        windowClass.lpfnWndProc = Win32Window::windowProc;
        ::RegisterClassW(&windowClass);
        classRegistered_ = true;
    }

    const POINT target { origin.x, origin.y };
    HMONITOR monitor = ::MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
    // The unscaled origin picks the monitor, whose DPI then scales position and size alike. At 144
    // DPI, origin 10, 10 and size 1280 x 720 become 15, 15 and 1920 x 1080.
    const ScaledWindowRect scaled = scaleForDpi(origin, size, EngineGetDpiForMonitor(monitor));

    HWND window = ::CreateWindowW(kWindowClassName, title.c_str(), WS_OVERLAPPEDWINDOW, scaled.origin.x,
        scaled.origin.y, scaled.size.width, scaled.size.height, nullptr, nullptr, ::GetModuleHandleW(nullptr),
        this);
    if (!window) {
        return false;
    }
    applySystemTheme(window);
    // If onCreate() answers false the window still exists; the destructor or the next create()
    // removes it.
    return onCreate();
}

bool Win32Window::show()
{
    return ::ShowWindow(windowHandle_, SW_SHOWNORMAL);
}

void Win32Window::destroy()
{
    // Runs while the window is still there. DestroyWindow then sends WM_DESTROY before it returns,
    // and that handler calls onDestroy() again, so an override must stand being called twice.
    onDestroy();
    if (windowHandle_) {
        ::DestroyWindow(windowHandle_);
        windowHandle_ = nullptr;
    }
    unregisterClassWhenUnused();
}

void Win32Window::setChildContent(HWND child)
{
    childContent_ = child;
    ::SetParent(child, windowHandle_);
    // Fitted at once, since WM_SIZE would only do so at the next resize.
    const RECT frame = getClientArea();
    ::MoveWindow(child, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
    ::SetFocus(child);
}

void Win32Window::setQuitOnClose(bool quitOnClose)
{
    quitOnClose_ = quitOnClose;
}

RECT Win32Window::getClientArea() const
{
    RECT frame {};
    ::GetClientRect(windowHandle_, &frame);
    return frame;
}

void Win32Window::applySystemTheme(HWND window)
{
    const std::optional<bool> dark
        = darkTitleBarFor(readRegistryValue(HKEY_CURRENT_USER, kPersonalizeKey, kLightThemeValue));
    if (!dark) {
        return;
    }
    const BOOL useDarkMode = *dark ? TRUE : FALSE;
    ::DwmSetWindowAttribute(window, kImmersiveDarkModeAttribute, &useDarkMode, sizeof(useDarkMode));
}

LRESULT CALLBACK Win32Window::windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Messages that come before WM_NCCREATE, such as WM_GETMINMAXINFO, find no stored pointer and
    // get the default handling.
    if (message == WM_NCCREATE) {
        auto *create = reinterpret_cast<CREATESTRUCTW *>(lparam);
        auto *self = static_cast<Win32Window *>(create->lpCreateParams);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        enableNonClientDpiScaling(window);
        // The handle is set here and not in create(), so that handlers running before
        // CreateWindowW returns can already use it.
        self->windowHandle_ = window;
    } else if (auto *self = reinterpret_cast<Win32Window *>(::GetWindowLongPtrW(window, GWLP_USERDATA))) {
        return self->handleMessage(window, message, wparam, lparam);
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_DESTROY:
        // After a close by the user, this makes a later destroy() skip DestroyWindow.
        windowHandle_ = nullptr;
        onDestroy();
        unregisterClassWhenUnused();
        if (quitOnClose_) {
            ::PostQuitMessage(0);
        }
        return 0;
    case WM_SIZE:
        if (childContent_) {
            const RECT frame = getClientArea();
            ::MoveWindow(childContent_, frame.left, frame.top, frame.right - frame.left,
                frame.bottom - frame.top, TRUE);
        }
        return 0;
    case WM_ACTIVATE:
        if (childContent_) {
            ::SetFocus(childContent_);
        }
        return 0;
    case WM_DPICHANGED: {
        // Windows proposes a rectangle already scaled for the new DPI. Taking it changes the
        // window's size, and the resulting WM_SIZE refits the child.
        const auto *suggested = reinterpret_cast<const RECT *>(lparam);
        ::SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
            suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        // The colour change serves as the cue to read the light or dark setting again while the
        // window is open.
        applySystemTheme(windowHandle_);
        return 0;
    }
    return ::DefWindowProcW(windowHandle_, message, wparam, lparam);
}

bool Win32Window::onCreate()
{
    return true;
}

void Win32Window::onDestroy() { }

void Win32Window::unregisterClassWhenUnused()
{
    // While another object lives, its window may be using the class. Clearing the flag lets a
    // later create() register it again.
    if (liveCount_ == 0) {
        ::UnregisterClassW(kWindowClassName, ::GetModuleHandleW(nullptr));
        classRegistered_ = false;
    }
}
