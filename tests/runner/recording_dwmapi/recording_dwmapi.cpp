// A dwmapi.dll of our own that records each DwmSetWindowAttribute call to the
// file named by VELMORA_TEST_DWM_LOG: "attribute=<n> size=<n> value=<hex>".
// Staged beside the program and loaded with WINEDLLOVERRIDES=dwmapi=n, it shows
// which title-bar theme the program asked for.

#include <cstdio>
#include <string>
#include <windows.h>

extern "C" __declspec(dllexport) HRESULT WINAPI
    DwmSetWindowAttribute(HWND, DWORD attribute, const void *value, DWORD size)
{
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetEnvironmentVariableW(L"VELMORA_TEST_DWM_LOG", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return S_OK;
    }
    char line[64];
    std::snprintf(line, sizeof(line), "attribute=%lu size=%lu value=", static_cast<unsigned long>(attribute),
        static_cast<unsigned long>(size));
    std::string text = line;
    for (DWORD i = 0; i < size && i < 16; ++i) {
        char byte[3];
        std::snprintf(byte, sizeof(byte), "%02x", static_cast<const unsigned char *>(value)[i]);
        text += byte;
    }
    text += "\n";
    HANDLE file = ::CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        ::CloseHandle(file);
    }
    return S_OK;
}
