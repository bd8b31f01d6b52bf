#pragma once

#include "runner/window_scale.h"

#include <string>
#include <windows.h>

// A top-level window with a child content window that fills its client area,
// scaled for the monitor's DPI and with the system's light or dark title bar.
// Subclasses react to creation, destruction and messages through the virtual
// operations.
class Win32Window
{
public:
    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Creates the window, hidden, at origin with size in logical pixels; false
    // when the window or the subclass's onCreate failed.
    bool create(const std::wstring &title, WindowPoint origin, WindowSize size);
    // Shows the window normally; whether it was visible before.
    bool show();
    void destroy();

    void setChildContent(HWND child);
    // Post the quit message when the window is destroyed.
    void setQuitOnClose(bool quitOnClose);

    HWND getHandle() const { return windowHandle_; }
    RECT getClientArea() const;

    // Dark or light title bar after the user's app mode.
    static void applySystemTheme(HWND window);

    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

protected:
    virtual LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    virtual bool onCreate();
    virtual void onDestroy();

private:
    static void unregisterClassWhenUnused();

    bool quitOnClose_ = false;
    HWND windowHandle_ = nullptr;
    HWND childContent_ = nullptr;

    static int liveCount_;
    static bool classRegistered_;
};
