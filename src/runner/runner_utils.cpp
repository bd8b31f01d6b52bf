/*
 * Gives the process a console and converts its UTF-16 command line to UTF-8. Every argument goes
 * through the same converter, so one that cannot be converted still holds its place in the list as
 * an empty string.
 */
#include "runner/runner_utils.h"

#include "runner/engine_api.h"

#include <cstdio>
#include <io.h>
#include <iostream>
#include <shellapi.h>
#include <windows.h>

void createAndAttachConsole()
{
    // Fails when the process already has a console; the streams are then left as they are.
    if (!::AllocConsole()) {
        return;
    }
    FILE *unused = nullptr;
    if (::freopen_s(&unused, "CONOUT$", "w", stdout)) {
        ::_dup2(::_fileno(stdout), 1);
    }
    if (::freopen_s(&unused, "CONOUT$", "w", stderr)) {
        ::_dup2(::_fileno(stdout), 2);
    }
    std::ios::sync_with_stdio();
    EngineResyncOutputStreams();
}

std::vector<std::string> getCommandLineArguments()
{
    int count = 0;
    wchar_t **arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!arguments) {
        return {};
    }
    std::vector<std::string> result;
    // The first is the program's own path, which the engine does not get.
    for (int i = 1; i < count; ++i) {
        result.push_back(utf8FromUtf16(arguments[i]));
    }
    ::LocalFree(arguments);
    return result;
}

std::string utf8FromUtf16(const wchar_t *utf16)
{
    if (!utf16) {
        return {};
    }
    // With -1 as the input length the answer counts the terminating null.
    const int length
        = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16, -1, nullptr, 0, nullptr, nullptr);
    // 0 is a failed conversion and 1 a lone terminator. For "abc" the length is 4, and pop_back()
    // below drops the null that was written as the fourth byte.
    if (length <= 1) {
        return {};
    }
    std::string utf8(static_cast<size_t>(length), '\0');
    if (::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16, -1, utf8.data(), length, nullptr, nullptr)
        == 0) {
        return {};
    }
    utf8.pop_back();
    return utf8;
}
