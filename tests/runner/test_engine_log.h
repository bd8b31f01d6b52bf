#pragma once

#include <string>
#include <vector>
#include <windows.h>

// A fresh log file for the test engine (or the recording dwmapi.dll), named
// in the environment variable given, which this process's children inherit.
// Removed with the object.
class TestEngineLog
{
public:
    explicit TestEngineLog(const wchar_t *variable = L"VELMORA_TEST_ENGINE_LOG");
    ~TestEngineLog();
    TestEngineLog(const TestEngineLog &) = delete;
    TestEngineLog &operator=(const TestEngineLog &) = delete;

    std::vector<std::string> lines() const;
    // The lines that begin with prefix.
    std::vector<std::string> linesStartingWith(const std::string &prefix) const;
    const std::wstring &path() const { return path_; }

private:
    std::wstring variable_;
    std::wstring path_;
};

// Sets the test engine's switches for this process and its children.
void setTestEngineMode(const wchar_t *mode);

// Hex of the bytes of a UTF-8 text, as the test engine logs texts.
std::string hexOf(const std::string &text);
// The value after "key=" in a log line; empty when absent.
std::string fieldOf(const std::string &line, const std::string &key);
