/*
 * Finds breaches of the layout rules by searching text, then drops those an allowlist excuses.
 * scanSources lexes every file before any rule runs, because the written-once rule must gather the
 * homes from all files before it can judge one literal; the other rules need one file at a time.
 * All scans add to one ScanResult through FileScan::report, which relies on an offset meaning the
 * same place in the blanked code and in the file's text. Literals are views into the SourceFile
 * texts, so the files must outlive the scans, while findings own their strings. parseAllowlist and
 * applyAllowlist work on the finished findings.
 */
#include "layout/source_rules.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <tuple>

namespace layout {
namespace {

// These names go into the findings and open each allowlist line. A new one must also go into
// ruleNames(), or parseAllowlist rejects its entries as unknown.
constexpr const char *kWidgetsInclude = "widgets-include";
constexpr const char *kNow = "now";
constexpr const char *kTimer = "timer";
constexpr const char *kSelfGuard = "self-guard";
constexpr const char *kWrittenOnce = "written-once";

// The clock and its timers live here; everywhere else asks the context's clock.
constexpr std::string_view kClockFolder = "src/core/async/";

// The text is a view into the file's text, not into Lexed::code, so it survives both the blanking
// and a move of the Lexed.
struct Literal
{
    std::string_view text; // as written between the quotes, escapes untouched
    size_t offset;    // of the opening quote
};

struct Include
{
    // Without its brackets or quotes; the offset below is that of the '#'.
    std::string name;
    size_t offset;
};

// A source with its comments blanked out and its literals' contents blanked
// out of `code`, so that a rule reading code is not fooled by a comment or a
// log text, and the literals and includes on the side for the rules that need
// them. Offsets and line breaks are kept.
struct Lexed
{
    std::string code;
    std::vector<Literal> literals;
    std::vector<Include> includes;
    // The offset of each line's first character, ascending and beginning with 0. lineOf does a
    // binary search here, so breaks must be added in the order they stand in the text, and once
    // each.
    std::vector<size_t> lineStarts;

    // A comment or a literal's contents: blanked out of the code, its line
    // breaks still counted.
    void skipSpan(std::string_view text, size_t from, size_t to)
    {
        // `to` may lie past the end when a backslash is the file's last character, hence the
        // bound.
        for (size_t k = from; k < std::min(to, text.size()); ++k) {
            if (text[k] == '\n')
                lineStarts.push_back(k + 1);
            else
                code[k] = ' ';
        }
    }

    int lineOf(size_t offset) const
    {
        // Counts the line starts at or before the offset, which is the line number from 1: with
        // starts 0 and 10, offset 9 gives 1 and offset 10 gives 2.
        return int(std::upper_bound(lineStarts.begin(), lineStarts.end(), offset) - lineStarts.begin());
    }
};

bool isIdent(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A quote inside a number separates its digits (1'000, 0xFF'FF); anywhere
// else it opens a character literal (u8'a' included).
bool inNumber(std::string_view text, size_t quote)
{
    size_t start = quote;
    // Goes back to the start of the token and lets its first character decide: 0xFF'FF leads back
    // to '0', a number, and u8'a' to 'u', a prefix. Earlier separators are stepped over, so the
    // second quote of 1'000'000 is judged right too.
    while (start > 0 && (isIdent(text[start - 1]) || text[start - 1] == '\'' || text[start - 1] == '.'))
        --start;
    return start < quote && isDigit(text[start]);
}

// An #include at the start of a line: its header name, and where the
// directive ends.
bool readInclude(std::string_view text, size_t at, Include &include, size_t &end)
{
    // `at` is the '#', so i is at most text.size() and the substr below cannot throw. Blanks are
    // allowed on both sides of the word, as in "#  include <x>".
    size_t i = at + 1;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (text.substr(i, 7) != "include")
        return false;
    i += 7;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i >= text.size() || (text[i] != '<' && text[i] != '"'))
        return false;
    const char close = text[i] == '<' ? '>' : '"';
    // The search stops at a line break too, so a name left open on its line is refused instead of
    // running on into later ones. On any refusal `include` and `end` stay as they were.
    const size_t nameEnd = text.find_first_of(std::string { close, '\n' }, i + 1);
    if (nameEnd == std::string_view::npos || text[nameEnd] != close)
        return false;
    include = { std::string(text.substr(i + 1, nameEnd - i - 1)), at };
    end = nameEnd + 1;
    return true;
}

// One pass from front to back. `code` starts as a copy of the text and is only ever overwritten
// with spaces, never shortened, which is what keeps its offsets valid. Each branch consumes one
// construct whole and moves i past it, so a quote inside a comment, or a "//" inside a string, is
// never taken for a start.
Lexed lex(std::string_view text)
{
    Lexed out;
    out.code.assign(text);
    out.lineStarts.push_back(0);
    bool lineStart = true; // nothing but blanks since the last line break
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') {
            out.lineStarts.push_back(i + 1);
            lineStart = true;
            ++i;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        // A directive that is no readable include, such as a #define, falls through and is lexed
        // as ordinary code, literals and all.
        if (lineStart && c == '#') {
            Include include;
            size_t end = 0;
            if (readInclude(text, i, include, end)) {
                out.includes.push_back(std::move(include));
                // With the directive blanked, #include <QTimer> does not count as a use of QTimer.
                // Going on from its end keeps a quoted header name out of the literals.
                out.skipSpan(text, i, end);
                i = end;
                lineStart = false;
                continue;
            }
        }
        lineStart = false;
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            // The line break itself is left to the main loop, which counts it and sets lineStart
            // again. On a last line without one, find gives npos and min turns that into the
            // text's end.
            const size_t end = std::min(text.find('\n', i), text.size());
            out.skipSpan(text, i, end);
            i = end;
            continue;
        }
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            size_t end = text.find("*/", i + 2);
            end = end == std::string_view::npos ? text.size() : end + 2;
            out.skipSpan(text, i, end);
            i = end;
            continue;
        }
        if (c == '"') {
            // R"delimiter( ... )delimiter", after an optional u8/u/U/L prefix.
            const bool raw = i > 0 && text[i - 1] == 'R' && (i < 2 || !isIdent(text[i - 2]) || text[i - 2] == '8' || text[i - 2] == 'u' || text[i - 2] == 'U' || text[i - 2] == 'L');
            // Only the contents will be blanked: the quotes stay in `code`, so a literal can be
            // found again there by the offset of its opening quote.
            size_t contentStart = i + 1;
            size_t contentEnd = 0;
            size_t end = 0;
            if (raw) {
                const size_t open = text.find('(', i + 1);
                if (open == std::string_view::npos)
                    break;
                // In R"x(say "hi")x" the closing is )x" and so the inner quotes, and a bracket
                // without the delimiter after it, do not end the literal.
                const std::string closing = ")" + std::string(text.substr(i + 1, open - i - 1)) + "\"";
                contentStart = open + 1;
                contentEnd = text.find(closing, contentStart);
                if (contentEnd == std::string_view::npos)
                    contentEnd = text.size();
                end = std::min(contentEnd + closing.size(), text.size());
            } else {
                size_t k = i + 1;
                // A backslash takes the next character with it, so \" does not end the literal.
                // That step can carry k past the end of the text, which the two min calls below
                // bring back.
                while (k < text.size() && text[k] != '"' && text[k] != '\n')
                    k += text[k] == '\\' ? 2 : 1;
                contentEnd = std::min(k, text.size());
                end = std::min(k + 1, text.size());
            }
            out.literals.push_back({ text.substr(contentStart, contentEnd - contentStart), i });
            out.skipSpan(text, contentStart, contentEnd);
            i = end;
            continue;
        }
        if (c == '\'' && !inNumber(text, i)) {
            // Character literals are blanked but not recorded. Were they not recognised, the quote
            // in '"' would open a string and hide the code behind it.
            size_t k = i + 1;
            while (k < text.size() && text[k] != '\'' && text[k] != '\n')
                k += text[k] == '\\' ? 2 : 1;
            out.skipSpan(text, i + 1, k);
            i = std::min(k + 1, text.size());
            continue;
        }
        ++i;
    }
    return out;
}

std::string_view lineAt(std::string_view text, size_t offset)
{
    // Starting at offset - 1 finds the break before the line even when the offset is the line's
    // first character. Offset 0 has nothing before it and is handled apart.
    const size_t begin = text.rfind('\n', offset == 0 ? 0 : offset - 1);
    const size_t from = (begin == std::string_view::npos || offset == 0) ? 0 : begin + 1;
    size_t to = text.find('\n', offset);
    if (to == std::string_view::npos)
        to = text.size();
    std::string_view line = text.substr(from, to - from);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    // '\r' goes too, so a file with CRLF line ends gives the same line text as one with LF.
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    // substr stops at the text's end, so a text shorter than the prefix is just unequal. An empty
    // prefix matches everything, which callers must keep in mind.
    return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix)
{
    // The length is compared first because the subtraction would wrap around on a shorter text.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string fileName(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Each place where `word` stands as a whole identifier (a '::' before it is
// part of a name, not a boundary).
std::vector<size_t> wordsIn(std::string_view code, std::string_view word)
{
    std::vector<size_t> at;
    // Both neighbours must be no identifier characters: QTimer is not found in QTimerEvent, but
    // steady_clock::now is found in std::chrono::steady_clock::now, since ':' is none. Offsets
    // come out ascending.
    for (size_t i = code.find(word); i != std::string_view::npos; i = code.find(word, i + 1)) {
        if (i > 0 && isIdent(code[i - 1]))
            continue;
        const size_t end = i + word.size();
        if (end < code.size() && isIdent(code[end]))
            continue;
        at.push_back(i);
    }
    return at;
}

size_t skipBlanks(std::string_view code, size_t i)
{
    while (i < code.size() && (code[i] == ' ' || code[i] == '\t' || code[i] == '\n' || code[i] == '\r'))
        ++i;
    return i;
}

// From an opening bracket, the offset just past its partner.
size_t skipBalanced(std::string_view code, size_t i, char open, char close)
{
    // Counting the depth pairs nested brackets: in <List<int>> the first '>' brings it to 1 and
    // the second to 0. A bracket never closed gives code.size(), from where callers can go on
    // without a check of their own.
    int depth = 0;
    for (; i < code.size(); ++i) {
        if (code[i] == open)
            ++depth;
        else if (code[i] == close && --depth == 0)
            return i + 1;
    }
    return code.size();
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\n' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// "(this)" or "{this}" at i.
bool bracedThis(std::string_view code, size_t i)
{
    if (i >= code.size() || (code[i] != '(' && code[i] != '{'))
        return false;
    // `end` is past the closing bracket, so the inner text is end - i - 2 long: for "(this)" at 0,
    // end is 6 and the four characters from 1 are compared.
    const size_t end = skipBalanced(code, i, code[i], code[i] == '(' ? ')' : '}');
    return trimmed(code.substr(i + 1, end - i - 2)) == "this";
}

// One file on its way through the rules. It owns the lexed form but refers to the file and to the
// result shared by all scans, so both must outlive it.
struct FileScan
{
    const SourceFile &file;
    Lexed lexed;
    ScanResult &result;

    void report(const char *rule, size_t offset, std::string what)
    {
        // The line is taken from the file's text and not from the blanked code, so an allowlist
        // pattern can also match what stands in a literal.
        result.findings.push_back({ rule, file.path, lexed.lineOf(offset), std::move(what), std::string(lineAt(file.text, offset)) });
    }
};

bool isLogicSource(std::string_view path)
{
    // The slashes matter: src/home/ui.cpp is still logic code, and so is anything under
    // src/application/.
    return path.find("/ui/") == std::string_view::npos && !startsWith(path, "src/runner/") && !startsWith(path, "src/app/");
}

bool isWidgetsInclude(const std::string &name, const std::set<std::string> &widgetsHeaders)
{
    // The set holds bare names, so a header included by its module's path is not in it and is
    // judged by the module's name below.
    if (widgetsHeaders.count(name))
        return true;
    // <QtWidgets>, <QtWidgets/QLabel>, <QtSvgWidgets/QSvgWidget> …
    const std::string_view module = std::string_view(name).substr(0, name.find('/'));
    return startsWith(module, "Qt") && endsWith(module, "Widgets");
}

void checkIncludes(FileScan &scan, const std::set<std::string> &widgetsHeaders)
{
    if (!isLogicSource(scan.file.path))
        return;
    for (const Include &include : scan.lexed.includes) {
        if (isWidgetsInclude(include.name, widgetsHeaders))
            scan.report(kWidgetsInclude, include.offset, "includes <" + include.name + ">, a Qt Widgets header, in logic code: widgets belong in a ui/ folder");
    }
}

void checkClock(FileScan &scan)
{
    if (startsWith(scan.file.path, kClockFolder))
        return;
    static constexpr std::array<std::string_view, 9> kNowCalls {
        "QDateTime::currentDateTime", "QDateTime::currentDateTimeUtc", "QDateTime::currentMSecsSinceEpoch",
        "QDateTime::currentSecsSinceEpoch", "QDate::currentDate", "QTime::currentTime",
        "system_clock::now", "steady_clock::now", "high_resolution_clock::now",
    };
    // Whole-name matching keeps the longer names apart: currentDateTimeUtc is not also reported as
    // currentDateTime.
    for (std::string_view call : kNowCalls) {
        for (size_t at : wordsIn(scan.lexed.code, call))
            scan.report(kNow, at, "reads the time with " + std::string(call) + "() instead of the context's clock");
    }
    // Lines count from 1, so 0 equals none of them. The hits ascend, so comparing with the last
    // line is enough to report `QTimer *t = new QTimer(this);` once.
    int lastLine = 0;
    for (size_t at : wordsIn(scan.lexed.code, "QTimer")) {
        const int line = scan.lexed.lineOf(at);
        if (line == lastLine)
            continue;
        lastLine = line;
        scan.report(kTimer, at, "uses a bare QTimer instead of a timer of the context's clock");
    }
}

// QPointer<T> x = this, QPointer<T> x(this), QPointer(this), QPointer<T>(this),
// and any QPointer named self: a guard of the object on itself.
void checkSelfGuards(FileScan &scan)
{
    const std::string_view code = scan.lexed.code;
    for (size_t at : wordsIn(code, "QPointer")) {
        // The 8 is the length of "QPointer". Template arguments are then skipped whole, so that i
        // stands on what follows the type.
        size_t i = skipBlanks(code, at + 8);
        if (i < code.size() && code[i] == '<')
            i = skipBlanks(code, skipBalanced(code, i, '<', '>'));
        // A bracket right after the type is a temporary, QPointer<T>(this); otherwise a variable's
        // or parameter's name is looked for.
        bool self = bracedThis(code, i);
        if (!self) {
            // Passing over these lets `const QPointer<Foo> &self` reach its name.
            while (i < code.size() && (code[i] == '&' || code[i] == '*'))
                i = skipBlanks(code, i + 1);
            size_t nameEnd = i;
            while (nameEnd < code.size() && isIdent(code[nameEnd]))
                ++nameEnd;
            if (nameEnd > i) {
                const std::string_view name = code.substr(i, nameEnd - i);
                const size_t next = skipBlanks(code, nameEnd);
                // The name alone decides here, whatever the value, so that a lambda's parameter,
                // which shows no `this`, is found as well.
                if (name == "self") {
                    self = true;
                } else if (bracedThis(code, next)) {
                    self = true;
                } else if (next < code.size() && code[next] == '=' && (next + 1 >= code.size() || code[next + 1] != '=')) {
                    // Reached for a single '=' only, as "==" compares and does not initialise. The
                    // character after the four letters is checked so that `= thisOne` does not
                    // pass for `= this`.
                    const size_t value = skipBlanks(code, next + 1);
                    self = code.substr(value, 4) == "this" && (value + 4 >= code.size() || !isIdent(code[value + 4]));
                }
            }
        }
        if (self)
            scan.report(kSelfGuard, at, "guards itself with a QPointer: use LifeGuard (core/async/life_guard.h)");
    }
}

// A name and the files where it may be written.
struct Home
{
    // Paths as in SourceFile. There may be several, as for a screen registered in two files, and
    // each of them may write the name.
    std::set<std::string> files;
};

// The screens' names, from where they are registered: the first argument of
// add / addIfMissing (the second of addStandIn) in a register<X>Screens file.
void collectScreenNames(const SourceFile &file, const Lexed &lexed, std::map<std::string, Home> &names)
{
    const bool routes = endsWith(file.path, "_routes.h");
    if (!routes && !endsWith(file.path, "_screens.cpp"))
        return;
    // Keyed by the opening quote, which is still in the blanked code: a position found there leads
    // straight to the literal's text.
    std::map<size_t, const Literal *> literalAt;
    for (const Literal &literal : lexed.literals)
        literalAt[literal.offset] = &literal;
    const std::string_view code = lexed.code;
    if (routes) {
        // A route's name: `static constexpr QLatin1StringView name { "…" };`
        for (size_t at : wordsIn(code, "name")) {
            // `name` is a common word, so it counts only when a brace and then a literal follow;
            // other uses add nothing.
            size_t i = skipBlanks(code, at + 4);
            if (i >= code.size() || code[i] != '{')
                continue;
            if (const auto found = literalAt.find(skipBlanks(code, i + 1)); found != literalAt.end())
                names[std::string(found->second->text)].files.insert(file.path);
        }
        return;
    }
    for (std::string_view call : { std::string_view("add"), std::string_view("addIfMissing"), std::string_view("addStandIn") }) {
        // Words are matched whole, so "add" does not hit addIfMissing and each call is read under
        // its own name.
        for (size_t at : wordsIn(code, call)) {
            size_t i = skipBlanks(code, at + call.size());
            if (i >= code.size() || code[i] != '(')
                continue;
            ++i;
            if (call == "addStandIn") {
                // The first comma is taken as the end of the first argument, so that argument must
                // not contain one itself.
                const size_t comma = code.find(',', i);
                if (comma == std::string_view::npos)
                    continue;
                i = comma + 1;
            }
            i = skipBlanks(code, i);
            for (std::string_view wrapper : { std::string_view("QStringLiteral"), std::string_view("QLatin1String"), std::string_view("QString") }) {
                // The bracket must follow the wrapper's name, so QString does not match at
                // QStringLiteral( and QLatin1String not at QLatin1StringView(. Then i moves past
                // the bracket to the quote.
                if (code.substr(i, wrapper.size()) == wrapper && code.substr(skipBlanks(code, i + wrapper.size()), 1) == "(") {
                    i = skipBlanks(code, skipBlanks(code, i + wrapper.size()) + 1);
                    break;
                }
            }
            // A name passed as a variable or constant has no literal at this place and is not
            // collected.
            if (const auto found = literalAt.find(i); found != literalAt.end())
                names[std::string(found->second->text)].files.insert(file.path);
        }
    }
}

void reportOutsideHome(FileScan &scan, const Literal &literal, const std::string &name, const Home &home)
{
    if (home.files.count(scan.file.path))
        return;
    std::string homes;
    for (const std::string &file : home.files)
        homes += (homes.empty() ? "" : ", ") + file;
    scan.report(kWrittenOnce, literal.offset, "writes \"" + name + "\" outside its home (" + homes + ")");
}

void checkWrittenOnce(std::vector<FileScan> &scans, ScanResult &result)
{
    // std::less<> lets find take a literal's string_view without building a string for each one.
    std::map<std::string, Home, std::less<>> names;
    std::map<std::string, Home> prefixes; // an envelope is any text that begins with one
    Home session;
    for (const FileScan &scan : scans) {
        const std::string name = fileName(scan.file.path);
        // The two session files together are one home: each key may be written in either.
        if (startsWith(scan.file.path, "src/core/") && (name == "session.h" || name == "session.cpp"))
            session.files.insert(scan.file.path);
        if (startsWith(scan.file.path, "src/security/") && name == "envelope_prefixes.h") {
            for (const Literal &literal : scan.lexed.literals) {
                // An empty prefix would match every literal in the tree.
                if (!literal.text.empty())
                    prefixes[std::string(literal.text)].files.insert(scan.file.path);
            }
        }
    }
    if (session.files.empty())
        result.errors.push_back("written-once: found no session.h/.cpp under src/core/, the home of the session's keys");
    if (prefixes.empty())
        result.errors.push_back("written-once: found no envelope prefix in src/security/envelope_prefixes.h");
    for (const char *key : { "myId", "myName", "myAvatarUrl", "jwt_token" })
        names[key] = session;

    std::map<std::string, Home> screens;
    for (const FileScan &scan : scans)
        collectScreenNames(scan.file, scan.lexed, screens);
    if (screens.empty())
        result.errors.push_back("written-once: found no screen name (a route's name in a *_routes.h, or add / addIfMissing / addStandIn in a *_screens.cpp)");
    // insert leaves existing keys alone, so a screen named like a session key would not change
    // that key's home.
    names.insert(screens.begin(), screens.end());

    for (FileScan &scan : scans) {
        for (const Literal &literal : scan.lexed.literals) {
            // A whole name is tried before the prefixes, and the continue keeps a literal to one
            // finding at most.
            if (const auto found = names.find(literal.text); found != names.end()) {
                reportOutsideHome(scan, literal, found->first, found->second);
                continue;
            }
            for (const auto &[prefix, home] : prefixes) {
                // Only the beginning of the literal counts. The break stops at the first prefix
                // that fits, should one begin with another.
                if (startsWith(literal.text, prefix)) {
                    reportOutsideHome(scan, literal, prefix, home);
                    break;
                }
            }
        }
    }
}

} // namespace

const std::set<std::string> &ruleNames()
{
    static const std::set<std::string> names { kWidgetsInclude, kNow, kTimer, kSelfGuard, kWrittenOnce };
    return names;
}

std::vector<SourceFile> readSources(const std::filesystem::path &root)
{
    std::vector<SourceFile> files;
    // Throws a filesystem_error when there is no src folder under the root.
    for (const auto &entry : std::filesystem::recursive_directory_iterator(root / "src")) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp"))
            continue;
        std::string text(entry.file_size(), '\0');
        // Binary mode keeps the bytes as they are on disk, so their number agrees with file_size()
        // even where text mode would translate line ends.
        std::ifstream(entry.path(), std::ios::binary).read(text.data(), std::streamsize(text.size()));
        // generic_string() gives '/' on every platform, and the rules and the allowlist compare
        // paths in that form.
        files.push_back({ std::filesystem::relative(entry.path(), root).generic_string(), std::move(text) });
    }
    // The order of a directory walk is unspecified; sorting makes each run the same.
    std::sort(files.begin(), files.end(), [](const SourceFile &a, const SourceFile &b) { return a.path < b.path; });
    return files;
}

ScanResult scanSources(const std::vector<SourceFile> &files, const std::set<std::string> &widgetsHeaders)
{
    ScanResult result;
    // With an empty set only module names such as <QtWidgets> could still be recognised, so it is
    // an error of the check.
    if (widgetsHeaders.empty())
        result.errors.push_back("widgets-include: no Qt Widgets header names to look for");
    std::vector<FileScan> scans;
    scans.reserve(files.size());
    // Lexing reads the caller's text, not a copy, so the literals' views stay valid while the
    // scans sit in the vector.
    for (const SourceFile &file : files)
        scans.push_back({ file, lex(file.text), result });
    for (FileScan &scan : scans) {
        checkIncludes(scan, widgetsHeaders);
        checkClock(scan);
        checkSelfGuards(scan);
    }
    checkWrittenOnce(scans, result);
    // Findings arrive rule by rule; this puts them in reading order. Two of the same rule on one
    // line have no fixed order between them.
    std::sort(result.findings.begin(), result.findings.end(), [](const Finding &a, const Finding &b) {
        return std::tie(a.path, a.line, a.rule) < std::tie(b.path, b.line, b.rule);
    });
    return result;
}

Allowlist parseAllowlist(std::string_view text)
{
    Allowlist out;
    int number = 0;
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = trimmed(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        // Counted before blank and comment lines are skipped, so the number is the one an editor
        // shows.
        ++number;
        if (line.empty() || line.front() == '#')
            continue;
        const std::string where = "allowlist line " + std::to_string(number) + ": ";
        size_t dash = line.find(" — ");
        // The size is in bytes, and the long dash takes more than one, so it is asked of the
        // string instead of being written as 3.
        size_t dashSize = std::string_view(" — ").size();
        if (dash == std::string_view::npos) {
            dash = line.find(" -- ");
            dashSize = 4;
        }
        const std::string_view reason = dash == std::string_view::npos ? std::string_view() : trimmed(line.substr(dash + dashSize));
        // This also catches a line without a dash, so below it `dash` is a real position. A line
        // ending in a bare dash lands here too: trimming removed the blank that the separator
        // needs behind it.
        if (reason.empty()) {
            out.errors.push_back(where + "no reason given (write: rule path[:line-or-pattern] — reason)");
            continue;
        }
        const std::string_view head = trimmed(line.substr(0, dash));
        const size_t space = head.find(' ');
        const std::string rule(head.substr(0, space));
        if (!ruleNames().count(rule)) {
            out.errors.push_back(where + "unknown rule \"" + rule + "\"");
            continue;
        }
        const std::string_view location = space == std::string_view::npos ? std::string_view() : trimmed(head.substr(space));
        if (location.empty()) {
            out.errors.push_back(where + "no path given");
            continue;
        }
        // Only the first colon splits, so the pattern may hold blanks and further colons:
        // "src/a.cpp:std::now x" gives the path src/a.cpp and the pattern "std::now x". Nothing
        // after the colon, or no colon, means the whole file.
        const size_t colon = location.find(':');
        AllowEntry entry;
        entry.rule = rule;
        entry.path = std::string(location.substr(0, colon));
        entry.where = colon == std::string_view::npos ? std::string() : std::string(location.substr(colon + 1));
        entry.reason = std::string(reason);
        entry.allowlistLine = number;
        out.entries.push_back(std::move(entry));
    }
    return out;
}

namespace {

bool covers(const AllowEntry &entry, const std::string &path)
{
    // A folder needs its final '/': "src/core/net" without it would match only a file of exactly
    // that name.
    return endsWith(entry.path, "/") ? startsWith(path, entry.path) : path == entry.path;
}

bool excuses(const AllowEntry &entry, const Finding &finding)
{
    if (entry.rule != finding.rule || !covers(entry, finding.path))
        return false;
    // Must come before the digit test: all_of is true for an empty string, and stoi throws on one.
    if (entry.where.empty())
        return true;
    if (std::all_of(entry.where.begin(), entry.where.end(), isDigit))
        return std::stoi(entry.where) == finding.line;
    // The line text is trimmed, so a pattern that begins with the line's indentation finds
    // nothing. One made of digits alone is read as a line number above and never gets here.
    return finding.lineText.find(entry.where) != std::string::npos;
}

} // namespace

ScanResult applyAllowlist(const ScanResult &scan, const Allowlist &allowlist, const std::vector<SourceFile> &files)
{
    ScanResult out;
    out.errors = scan.errors;
    out.errors.insert(out.errors.end(), allowlist.errors.begin(), allowlist.errors.end());
    std::vector<bool> used(allowlist.entries.size(), false);
    for (const Finding &finding : scan.findings) {
        bool excused = false;
        // No break after a match: when a line entry and a folder entry both excuse a finding, both
        // must count as used, or one would be reported below as needless.
        for (size_t i = 0; i < allowlist.entries.size(); ++i) {
            if (excuses(allowlist.entries[i], finding)) {
                used[i] = true;
                excused = true;
            }
        }
        if (!excused)
            out.findings.push_back(finding);
    }
    for (size_t i = 0; i < allowlist.entries.size(); ++i) {
        const AllowEntry &entry = allowlist.entries[i];
        const std::string where = "allowlist line " + std::to_string(entry.allowlistLine) + " (" + entry.rule + " " + entry.path + "): ";
        // Tells a path that is wrong or gone from an entry whose fault has been mended; each entry
        // gets at most one of the two errors.
        const bool named = std::any_of(files.begin(), files.end(), [&](const SourceFile &file) { return covers(entry, file.path); });
        if (!named)
            out.errors.push_back(where + "names no file under src/");
        else if (!used[i])
            out.errors.push_back(where + "excuses nothing any more: remove it");
    }
    return out;
}

std::string describe(const Finding &finding)
{
    // The path:line: form is the one compilers use, which many editors can jump to.
    return finding.path + ":" + std::to_string(finding.line) + ": " + finding.rule + ": " + finding.what;
}

} // namespace layout
