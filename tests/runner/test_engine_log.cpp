/*
 * Makes a temporary file, publishes its path in an environment variable, and removes both when the
 * object goes. Queries read the file afresh, so a test can poll while a child process is still
 * writing. The helpers set the switches and take logged lines apart.
 */
#include "runner/test_engine_log.h"

#include <filesystem>
#include <fstream>

TestEngineLog::TestEngineLog(const wchar_t *variable)
    : variable_(variable)
{
    wchar_t folder[MAX_PATH];
    wchar_t file[MAX_PATH];
    ::GetTempPathW(MAX_PATH, folder);
    ::GetTempFileNameW(folder, L"vel", 0, file);
    path_ = file;
    ::SetEnvironmentVariableW(variable_.c_str(), path_.c_str());
}

TestEngineLog::~TestEngineLog()
{
    ::SetEnvironmentVariableW(variable_.c_str(), nullptr);
    ::DeleteFileW(path_.c_str());
}

// Gives an empty list when the file is empty or cannot be opened.
std::vector<std::string> TestEngineLog::lines() const
{
    std::vector<std::string> result;
    std::ifstream in { std::filesystem::path(path_) };
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

std::vector<std::string> TestEngineLog::linesStartingWith(const std::string &prefix) const
{
    std::vector<std::string> result;
    for (const std::string &line : lines()) {
        if (line.rfind(prefix, 0) == 0) {
            result.push_back(line);
        }
    }
    return result;
}

// Null removes the variable, which turns all switches off.
void setTestEngineMode(const wchar_t *mode)
{
    ::SetEnvironmentVariableW(L"VELMORA_TEST_ENGINE_MODE", mode);
}

std::string hexOf(const std::string &text)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string fieldOf(const std::string &line, const std::string &key)
{
    const std::string marker = key + "=";
    // The space before the key stops "id" from matching inside "grid=".
    size_t start = line.find(" " + marker);
    start = start == std::string::npos ? (line.rfind(marker, 0) == 0 ? 0 : std::string::npos) : start + 1;
    if (start == std::string::npos) {
        return {};
    }
    start += marker.size();
    // For the last field no space is found, and the huge count makes substr run to the end.
    return line.substr(start, line.find(' ', start) - start);
}
