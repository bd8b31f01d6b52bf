#pragma once

// The layout's rules that a compiler cannot see, checked by reading src/:
//
//   widgets-include  a logic source (outside every ui/ folder; src/app and
//                    src/runner sit above the screens) includes a Qt Widgets
//                    header
//   now              the time of day read outside the clock (src/core/async/)
//   timer            a bare QTimer outside the clock
//   self-guard       a QPointer to the object itself, where LifeGuard is the
//                    one guard
//   written-once     a name with one home written in another file: the
//                    session's keys, the envelope prefixes, a registered
//                    screen's name
//
// Plain C++ over the text, so the check needs no build of the client and
// reads the same in every build type.

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace layout {

struct SourceFile
{
    std::string path; // from the repository's root: "src/core/net/api_client.cpp"
    std::string text;
};

struct Finding
{
    std::string rule;
    std::string path;
    int line = 0;
    std::string what;
    std::string lineText; // the source line, trimmed, for the allowlist's patterns
};

struct ScanResult
{
    std::vector<Finding> findings;
    // Problems of the check itself (a rule left with nothing to look for, a
    // broken allowlist): each fails the test as a finding does.
    std::vector<std::string> errors;
};

const std::set<std::string> &ruleNames();

// Every .h/.cpp under <root>/src, in path order.
std::vector<SourceFile> readSources(const std::filesystem::path &root);

// widgetsHeaders: the bare names under which a Qt Widgets module's headers
// are included ("QWidget", "qwidget.h").
ScanResult scanSources(const std::vector<SourceFile> &files, const std::set<std::string> &widgetsHeaders);

struct AllowEntry
{
    std::string rule;
    std::string path;  // a file, or a folder when it ends in '/'
    std::string where; // empty, a line number, or text the offending line contains
    std::string reason;
    int allowlistLine = 0;
};

struct Allowlist
{
    std::vector<AllowEntry> entries;
    std::vector<std::string> errors;
};

// One entry a line: "rule path[:line-or-pattern] — reason" ("--" may stand
// for the dash); '#' starts a comment line.
Allowlist parseAllowlist(std::string_view text);

// What is left once the allowlist has excused its findings. An entry that
// names no scanned file or excuses nothing is an error, so the list shrinks
// as the code is mended.
ScanResult applyAllowlist(const ScanResult &scan, const Allowlist &allowlist, const std::vector<SourceFile> &files);

std::string describe(const Finding &finding);

} // namespace layout
