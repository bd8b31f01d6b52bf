#pragma once

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <string>
#include <windows.h>

// Dispatches this thread's messages until done() or the time-out; whether
// done() became true.
inline bool pumpUntil(const std::function<bool()> &done, DWORD timeoutMs = 10000)
{
    const ULONGLONG end = ::GetTickCount64() + timeoutMs;
    while (!done()) {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // Kept for the test to see.
                ::PostQuitMessage(static_cast<int>(message.wParam));
                return done();
            }
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        if (done()) {
            return true;
        }
        const ULONGLONG now = ::GetTickCount64();
        if (now >= end) {
            return false;
        }
        // Short waits: done() may watch another process, which sends no message.
        ::MsgWaitForMultipleObjects(
            0, nullptr, FALSE, static_cast<DWORD>(std::min<ULONGLONG>(end - now, 20)), QS_ALLINPUT);
    }
    return true;
}

// Dispatches every message already queued.
inline void pumpPending()
{
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

// The quit message's code if one is queued (and takes it), else -1.
inline int takeQuit()
{
    MSG message;
    if (::PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        return static_cast<int>(message.wParam);
    }
    return -1;
}

inline std::string handleHex(HWND window)
{
    char text[32];
    std::snprintf(
        text, sizeof(text), "%llx", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)));
    return text;
}

constexpr wchar_t kPersonalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// Sets the user's "AppsUseLightTheme" to a number, to text, or removes it.
inline void setAppsUseLightTheme(DWORD value)
{
    ::RegSetKeyValueW(
        HKEY_CURRENT_USER, kPersonalizeKey, L"AppsUseLightTheme", REG_DWORD, &value, sizeof(value));
}
inline void setAppsUseLightThemeText(const wchar_t *text)
{
    ::RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalizeKey, L"AppsUseLightTheme", REG_SZ, text,
        static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t)));
}
inline void removeAppsUseLightTheme()
{
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kPersonalizeKey, L"AppsUseLightTheme");
}
