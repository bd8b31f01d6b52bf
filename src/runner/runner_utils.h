#pragma once

#include <string>
#include <vector>

// Opens a console of the program's own and points the C and C++ standard
// streams, and the engine's, at it. Used when the program runs under a
// debugger without a parent console.
void createAndAttachConsole();

// The process's command-line arguments after the program's own path, in
// UTF-8; an argument that is not valid UTF-16 becomes an empty string.
std::vector<std::string> getCommandLineArguments();

// UTF-8 of a null-terminated UTF-16 string; empty for null, for an empty
// string and for invalid UTF-16 (a lone surrogate).
std::string utf8FromUtf16(const wchar_t *utf16);
