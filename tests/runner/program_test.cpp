// Starts the staged velmora_app.exe, with the test engine beside it, and
// checks what it asked of the system and the engine, and how it ended.
#include "runner/test_engine_log.h"
#include "runner/window_test_support.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr DWORD kProgramTimeoutMs = 30000;

// Keeps the trailing backslash, so callers append a file name directly: C:\a\bin\test.exe gives
// C:\a\bin\.
std::wstring ownFolder()
{
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

// bin/ holds the program; recording/ a copy beside the recording dwmapi.dll.
std::wstring programPath()
{
    return ownFolder() + L"velmora_app.exe";
}

std::wstring recordingProgramPath()
{
    return ownFolder() + L"..\\recording\\velmora_app.exe";
}

// The word is the root of three names: the channel velmora/word, the file velmora_word.dll and the
// function velmora_word_register. ownLibrary is true when the table binds the plug-in as LIBRARY,
// false when it is linked into the program.
struct PluginRow
{
    std::string word;
    bool ownLibrary;
};

// The plug-ins in the program's order, from its own table.
const std::vector<PluginRow> kPluginRows = {
#define VELMORA_PLUGIN(word, binding, kind) { #word, std::string(#binding) == "LIBRARY" },
#include "runner/plugin_table.h"
#undef VELMORA_PLUGIN
};

std::string registrationName(const PluginRow &row)
{
    return "velmora/" + row.word;
}

// Widens character by character, which is right only while the table's words are plain ASCII.
std::wstring libraryFile(const std::string &word)
{
    return L"velmora_" + std::wstring(word.begin(), word.end()) + L".dll";
}

// Owns the two handles of a started process. If a failed assertion leaves a test early, the
// destructor ends a program that is still running, so it cannot linger into the next test. A null
// process handle means the start failed and there is nothing to close.
struct Started
{
    PROCESS_INFORMATION process {};

    ~Started()
    {
        if (process.hProcess) {
            // A timeout of 0 only asks: WAIT_TIMEOUT means the process has not ended yet.
            if (::WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
                ::TerminateProcess(process.hProcess, 99);
            }
            ::CloseHandle(process.hProcess);
            ::CloseHandle(process.hThread);
        }
    }

    // The exit code, or nullopt when it did not end in time.
    std::optional<DWORD> wait() const
    {
        if (::WaitForSingleObject(process.hProcess, kProgramTimeoutMs) != WAIT_OBJECT_0) {
            return std::nullopt;
        }
        DWORD code = 0;
        ::GetExitCodeProcess(process.hProcess, &code);
        return code;
    }
};

// How a start differs from the parent's: the standard error handle, the
// current folder and the environment block.
struct StartOptions
{
    HANDLE standardError = nullptr;
    const wchar_t *folder = nullptr;
    // A UTF-16 block in which a null ends every entry and one more null ends the block. It is not
    // const because CreateProcessW takes a plain pointer.
    std::wstring *environment = nullptr;
};

// Starts the program with `arguments` after its quoted path.
void start(Started &started, const std::wstring &program, const std::wstring &arguments, DWORD flags = 0,
    const StartOptions &options = {})
{
    // The quotes keep a folder with spaces from being split into arguments. The string has to be a
    // writable local, since CreateProcessW may change the command line in place.
    std::wstring commandLine = L"\"" + program + L"\"";
    if (!arguments.empty()) {
        commandLine += L" " + arguments;
    }
    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    // The handle reaches the child only if it was made inheritable and inheriting is switched on
    // in the call below. Without a handle, nothing is inherited.
    if (options.standardError) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdError = options.standardError;
    }
    if (options.environment) {
        // Without this flag Windows would read the block as ANSI text.
        flags |= CREATE_UNICODE_ENVIRONMENT;
    }
    // ASSERT_TRUE returns from this function only, which is why it is void and fills a reference.
    // On failure the process handle stays null, and callers test that before they wait.
    ASSERT_TRUE(::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr,
        options.standardError ? TRUE : FALSE, flags,
        options.environment ? options.environment->data() : nullptr, options.folder, &startup,
        &started.process))
        << ::GetLastError();
}

// Gives nullopt both when the start fails and when the time runs out, so comparing with an exit
// code fails in either case.
std::optional<DWORD> run(const std::wstring &arguments = L"", const std::wstring &program = programPath())
{
    Started started;
    start(started, program, arguments);
    if (!started.process.hProcess) {
        return std::nullopt;
    }
    return started.wait();
}

// Changes the current user's real setting, not a copy. TearDown writes 96 again, so a test that
// fails halfway does not pass its DPI on.
void setLogPixels(DWORD dpi)
{
    ::RegSetKeyValueW(
        HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels", REG_DWORD, &dpi, sizeof(dpi));
}

// The logged request for the main window, the one titled "Velmora".
std::string mainWindowRequest(const TestEngineLog &log)
{
    for (const std::string &line : log.linesStartingWith("window ")) {
        // Titles are logged in hex, so the wanted one is encoded before comparing. If none
        // matches, the result is empty and callers must check for that.
        if (fieldOf(line, "title") == hexOf("Velmora")) {
            return line;
        }
    }
    return {};
}

// The switches and registry values set here live outside the started program, which finds them
// when it starts. They must therefore be set before the start and put back after each test.
class ProgramTest : public testing::Test
{
protected:
    // Makes the program end by itself. Without it, run would wait until its timeout.
    void SetUp() override { setTestEngineMode(L"close-after-first-frame"); }
    void TearDown() override
    {
        setTestEngineMode(nullptr);
        setLogPixels(96);
        removeAppsUseLightTheme();
        ::SetEnvironmentVariableW(L"WINEDLLOVERRIDES", nullptr);
    }

    int count(const std::string &prefix) const
    {
        return static_cast<int>(log.linesStartingWith(prefix).size());
    }

    // Collects the lines of the whole test. Tests that start the program in a loop make a log of
    // their own inside it, so the counts begin at zero for each run.
    TestEngineLog log;
};

TEST_F(ProgramTest, closingAtTheFirstFrameEndsWithZero)
{
    EXPECT_EQ(run(), 0u);
    EXPECT_EQ(count("frame 1 visible=0 callback=1"), 1);
    EXPECT_EQ(count("shown"), 1);
    EXPECT_EQ(count("release"), 1);
}

TEST_F(ProgramTest, withoutEngineOrViewItEndsWithOneAndNeverShowsAWindow)
{
    // The closing switch stays in the list, so a program that wrongly got as far as a frame would
    // still end, with a different exit code.
    for (const wchar_t *mode : { L"no-engine,close-after-first-frame", L"no-view,close-after-first-frame" }) {
        TestEngineLog runLog;
        setTestEngineMode(mode);
        EXPECT_EQ(run(), 1u);
        // The line is there even for a failed start, which shows that the program did ask the
        // engine.
        EXPECT_EQ(runLog.linesStartingWith("create ").size(), 1u);
        EXPECT_TRUE(runLog.linesStartingWith("shown").empty());
    }
}

TEST_F(ProgramTest, theMainWindowIsScaledForTheSystemDpiOverlappedTitledAndHiddenUntilTheFirstFrame)
{
    struct Case
    {
        DWORD dpi;
        const char *x, *y, *width, *height;
    };
    // Each value is scaled by dpi / 96 and cut, not rounded: at 120 the origin 10 becomes 12.5 and
    // then 12, at 168 it becomes 17.5 and then 17, and at 100 the width 1280 becomes 1333.3 and
    // then 1333.
    const Case cases[] = {
        { 96, "10", "10", "1280", "720" },
        { 120, "12", "12", "1600", "900" },
        { 144, "15", "15", "1920", "1080" },
        { 168, "17", "17", "2240", "1260" },
        { 100, "10", "10", "1333", "750" },
    };
    for (const Case &c : cases) {
        TestEngineLog runLog;
        setLogPixels(c.dpi);
        ASSERT_EQ(run(), 0u) << c.dpi;
        const std::string request = mainWindowRequest(runLog);
        ASSERT_FALSE(request.empty()) << c.dpi;
        EXPECT_EQ(fieldOf(request, "x"), c.x) << c.dpi;
        EXPECT_EQ(fieldOf(request, "y"), c.y) << c.dpi;
        EXPECT_EQ(fieldOf(request, "width"), c.width) << c.dpi;
        EXPECT_EQ(fieldOf(request, "height"), c.height) << c.dpi;
        EXPECT_EQ(fieldOf(request, "style"), "cf0000") << c.dpi; // WS_OVERLAPPEDWINDOW, not visible
        EXPECT_EQ(runLog.linesStartingWith("frame 1 visible=0").size(), 1u) << c.dpi;
    }
}

TEST_F(ProgramTest, theEngineGetsTheArgumentsAfterTheProgramPathInUtf8)
{
    struct Case
    {
        const wchar_t *commandLine;
        std::vector<std::string> arguments;
    };
    // Covers the usual quoting rules and two edges. An empty quoted argument still counts as one,
    // and a lone surrogate, which has no UTF-8 form, arrives as an empty argument instead of being
    // dropped, so the ones after it keep their places.
    const Case cases[] = {
        { L"", {} },
        { L"velmora://user/\u0430\u043b\u0438\u0441\u0430",
            { "velmora://user/\xd0\xb0\xd0\xbb\xd0\xb8\xd1\x81\xd0\xb0" } },
        { L"\"two words\"", { "two words" } },
        { L"\"say \\\"hi\\\"\" x", { "say \"hi\"", "x" } },
        { L"\"\" after", { "", "after" } },
        { L"a \xd800 b", { "a", "", "b" } },
    };
    for (const Case &c : cases) {
        TestEngineLog runLog;
        ASSERT_EQ(run(c.commandLine), 0u);
        const auto created = runLog.linesStartingWith("create ");
        ASSERT_EQ(created.size(), 1u);
        // The count comes first and the arguments follow in hex, so spaces or brackets inside an
        // argument cannot blur where it ends.
        std::string expected = "args=" + std::to_string(c.arguments.size());
        for (const std::string &argument : c.arguments) {
            expected += " [" + hexOf(argument) + "]";
        }
        const std::string &line = created[0];
        // Compares everything from the count to the end of the line, so a surplus argument fails
        // as well.
        EXPECT_EQ(line.substr(line.find("args=")), expected) << testing::PrintToString(c.arguments);
    }
}

TEST_F(ProgramTest, theEngineGetsTheRelativeProjectPathsTheDefaultEntryPointAndASingleThreadedApartment)
{
    ASSERT_EQ(run(), 0u);
    const auto created = log.linesStartingWith("create ");
    ASSERT_EQ(created.size(), 1u);
    // The paths stay relative to the folder name, and an empty entry leaves the choice to the
    // engine's default.
    EXPECT_EQ(fieldOf(created[0], "assets"), "data\\assets");
    EXPECT_EQ(fieldOf(created[0], "icu"), "data\\icudtl.dat");
    EXPECT_EQ(fieldOf(created[0], "library"), "data\\app.so");
    EXPECT_EQ(fieldOf(created[0], "entry"), "");
    EXPECT_EQ(fieldOf(created[0], "apartment"), "sta");
}

// The override tells Wine to prefer the native dwmapi.dll, here the recording one beside the
// program's copy, over its built-in one.
TEST_F(ProgramTest, theTitleBarFollowsTheAppModeAtCreation)
{
    ::SetEnvironmentVariableW(L"WINEDLLOVERRIDES", L"dwmapi=n");
    struct Case
    {
        const char *name;
        void (*set)();
        std::vector<std::string> calls;
    };
    // The value is logged as the bytes of a 4 byte integer, lowest first, so 01000000 is 1, dark.
    // When the setting is missing or is not a number, no call is expected at all.
    const Case cases[] = {
        { "dark (0)", [] { setAppsUseLightTheme(0); }, { "attribute=20 size=4 value=01000000" } },
        { "light (1)", [] { setAppsUseLightTheme(1); }, { "attribute=20 size=4 value=00000000" } },
        { "absent", [] { removeAppsUseLightTheme(); }, {} },
        { "text", [] { setAppsUseLightThemeText(L"0"); }, {} },
    };
    for (const Case &c : cases) {
        TestEngineLog dwm(L"VELMORA_TEST_DWM_LOG");
        c.set();
        ASSERT_EQ(run(L"", recordingProgramPath()), 0u) << c.name;
        EXPECT_EQ(dwm.lines(), c.calls) << c.name;
    }
}

TEST_F(ProgramTest, theTitleBarFollowsAChangeOfTheAppModeWhileRunning)
{
    ::SetEnvironmentVariableW(L"WINEDLLOVERRIDES", L"dwmapi=n");
    // This program has to stay open until the test closes it, so the closing switch is cleared.
    setTestEngineMode(L"");
    TestEngineLog dwm(L"VELMORA_TEST_DWM_LOG");
    setAppsUseLightTheme(0);
    Started started;
    start(started, recordingProgramPath(), L"");
    ASSERT_TRUE(started.process.hProcess);
    // The window must be up before its handle is taken from the log and messages go to it.
    ASSERT_TRUE(pumpUntil([&] { return count("shown") == 1; }, kProgramTimeoutMs));

    // Window handles are valid across processes, so the one the program logged in hex can be used
    // from here.
    HWND window = reinterpret_cast<HWND>(std::stoull(fieldOf(mainWindowRequest(log), "handle"), nullptr, 16));
    ASSERT_TRUE(::IsWindow(window));
    // SendMessage returns only after the program has handled the change, so the second call is
    // recorded before the posted close ends it.
    setAppsUseLightTheme(1);
    ::SendMessageW(window, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(started.wait(), 0u);
    const std::vector<std::string> expected { "attribute=20 size=4 value=01000000",
        "attribute=20 size=4 value=00000000" };
    EXPECT_EQ(dwm.lines(), expected);
}

// Wine attaches a program to its parent's console by itself, so only the
// path without a parent console can be checked: started detached, from a
// parent without a console.
TEST_F(ProgramTest, withoutAParentConsoleOrADebuggerNoConsoleIsMade)
{
    ::FreeConsole();
    Started started;
    // Detached, the child gets no console from this process, which has just given up its own.
    start(started, programPath(), L"", DETACHED_PROCESS);
    ASSERT_TRUE(started.process.hProcess);
    ASSERT_EQ(started.wait(), 0u);
    EXPECT_EQ(count("resync-output"), 0);
}

TEST_F(ProgramTest, underADebuggerWithoutAParentConsoleItMakesItsOwnConsoleOnce)
{
    ::FreeConsole();
    Started started;
    // Makes this thread the program's debugger. The program halts at every debug event until the
    // loop below continues it, so plain waiting would never see it end.
    start(started, programPath(), L"", DEBUG_ONLY_THIS_PROCESS | DETACHED_PROCESS);
    ASSERT_TRUE(started.process.hProcess);

    std::optional<DWORD> exitCode;
    const ULONGLONG end = ::GetTickCount64() + kProgramTimeoutMs;
    // Waits in slices of a second, so the overall time limit is still checked when no event comes.
    // If it runs out, exitCode stays empty and the assertion after the loop fails.
    while (!exitCode && ::GetTickCount64() < end) {
        DEBUG_EVENT event {};
        if (!::WaitForDebugEvent(&event, 1000)) {
            continue;
        }
        DWORD status = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
        // The file handles that come with the process and library events belong to the debugger,
        // which must close them.
        case CREATE_PROCESS_DEBUG_EVENT:
            ::CloseHandle(event.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            ::CloseHandle(event.u.LoadDll.hFile);
            break;
        case EXCEPTION_DEBUG_EVENT:
            // Windows raises a breakpoint in a debugged process as it starts, and that counts as
            // handled. Other exceptions go back to the program, so its own handlers see them as
            // they would without a debugger.
            if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT) {
                status = DBG_EXCEPTION_NOT_HANDLED;
            }
            break;
        case EXIT_PROCESS_DEBUG_EVENT:
            // Even the exit event has to be continued, or the process could not finish. The loop
            // ends after that.
            exitCode = event.u.ExitProcess.dwExitCode;
            break;
        }
        ::ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
    }
    ASSERT_EQ(exitCode, 0u);
    EXPECT_EQ(count("resync-output"), 1);
}

TEST_F(ProgramTest, theFifteenPlugInsRegisterInTableOrderEachBindingItsChannelBeforeTheViewIsAttached)
{
    ASSERT_EQ(run(), 0u);
    const std::string mainWindow = fieldOf(mainWindowRequest(log), "handle");
    ASSERT_FALSE(mainWindow.empty());

    // From the controller's creation to the window shown, only the lines
    // registration makes, then what the first frame brings.
    std::vector<std::string> sequence;
    for (const std::string &line : log.lines()) {
        // The prefix for binding has no space after it, so a refused bind would also enter the
        // sequence and upset the count.
        for (const char *prefix : { "create ", "registrar ", "bind", "next-frame-callback ", "shown " }) {
            if (line.rfind(prefix, 0) == 0) {
                sequence.push_back(line);
            }
        }
    }
    // One line for the creation, two for each plug-in, then the callback and the window shown: 33
    // for fifteen plug-ins.
    ASSERT_EQ(sequence.size(), 2 + 2 * kPluginRows.size() + 1) << testing::PrintToString(sequence);
    EXPECT_EQ(sequence.front().rfind("create ", 0), 0u);
    std::set<std::string> registrars;
    for (size_t i = 0; i < kPluginRows.size(); ++i) {
        const std::string name = registrationName(kPluginRows[i]);
        // Plug-in i has its request at 1 + 2i and its bind right after. With fifteen, the last
        // pair is at 29 and 30, and the callback follows at 31.
        const std::string &request = sequence[1 + 2 * i];
        const std::string &bind = sequence[2 + 2 * i];
        // The search starts at 10, the length of the word registrar and its space, so it finds the
        // end of the name.
        EXPECT_EQ(request.substr(0, request.find(' ', 10)), "registrar " + name) << i;
        // While the plug-ins register, the view does not yet have the main window as its parent.
        // The callback line further down shows that it has by then.
        EXPECT_NE(fieldOf(request, "view-parent"), mainWindow) << name;
        EXPECT_EQ(bind.rfind("bind ", 0), 0u) << bind;
        EXPECT_EQ(fieldOf(bind, "registrar"), name);
        EXPECT_EQ(fieldOf(bind, "channel"), name);
        registrars.insert(fieldOf(bind, "id"));
    }
    // A set drops repeats, so the full size means that every plug-in had a registrar of its own.
    EXPECT_EQ(registrars.size(), kPluginRows.size());
    // The other names are derived from the same table as the program's. This literal would notice
    // if the table itself were reordered.
    EXPECT_EQ(registrationName(kPluginRows[5]), "velmora/push_setup");
    EXPECT_EQ(fieldOf(sequence[sequence.size() - 2], "view-parent"), mainWindow);
    EXPECT_EQ(sequence.back().rfind("shown ", 0), 0u);
}

TEST_F(ProgramTest, aRefusedBindIsReportedByThatPlugInAloneAndTheProgramRunsOn)
{
    // One plug-in from inside the table and the last one, so a refusal is tried both with and
    // without others still to register.
    for (const PluginRow &row : { kPluginRows[5], kPluginRows.back() }) {
        const std::string name = registrationName(row);
        TestEngineLog runLog;
        const std::wstring mode
            = L"close-after-first-frame,refuse-bind=" + std::wstring(name.begin(), name.end());
        setTestEngineMode(mode.c_str());

        // The TRUE makes the file's handle inheritable. Without it the child could not write to
        // it.
        SECURITY_ATTRIBUTES inheritable { sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE };
        const std::wstring errorPath = runLog.path() + L".err";
        HANDLE error = ::CreateFileW(errorPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable,
            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(error, INVALID_HANDLE_VALUE);
        std::optional<DWORD> exitCode;
        {
            // The block ends the child and closes its handles before the file is read and deleted.
            Started started;
            StartOptions options;
            options.standardError = error;
            start(started, programPath(), L"", 0, options);
            exitCode = started.wait();
        }
        ::CloseHandle(error);
        std::ifstream in { std::filesystem::path(errorPath) };
        const std::string errors((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Closed before the deletion, since Windows does not delete a file that is open without
        // delete sharing.
        in.close();
        ::DeleteFileW(errorPath.c_str());

        EXPECT_EQ(exitCode, 0u) << name;
        // Compares the whole output, so a message from any other plug-in would fail too.
        EXPECT_EQ(errors, name + ": the engine refused its channel\n");
        const auto refused = runLog.linesStartingWith("bind-refused ");
        ASSERT_EQ(refused.size(), 1u) << name;
        EXPECT_EQ(fieldOf(refused[0], "registrar"), name);
        // The space in the prefix leaves out the refused line, so the others are counted: 14 of
        // 15.
        EXPECT_EQ(runLog.linesStartingWith("bind ").size(), kPluginRows.size() - 1) << name;
        EXPECT_EQ(runLog.linesStartingWith("shown ").size(), 1u) << name;
    }
}

// This process's environment (with the test engine's log and switches)
// without any search path that holds the build.
std::wstring environmentWithoutSearchPaths()
{
    std::wstring environment;
    const wchar_t *strings = ::GetEnvironmentStringsW();
    // The block is a row of null-terminated strings that ends with an empty one, so each step
    // skips one string and its null.
    for (const wchar_t *entry = strings; *entry; entry += wcslen(entry) + 1) {
        const std::wstring text(entry);
        // Compared without regard to case, because Windows often spells the name Path.
        if (_wcsnicmp(entry, L"PATH=", 5) != 0 && _wcsnicmp(entry, L"WINEPATH=", 9) != 0) {
            environment += text + L'\0';
        }
    }
    ::FreeEnvironmentStringsW(const_cast<wchar_t *>(strings));
    // The system folders have to stay, since the program still needs Windows' own libraries. The
    // nulls are added separately because a wide literal would stop at the first one.
    environment += std::wstring(L"PATH=C:\\windows\\system32;C:\\windows") + L'\0';
    environment += L'\0';
    return environment;
}

// A copy of the staged program folder without one library: Windows must
// refuse to start it before any of its code runs.
TEST_F(ProgramTest, withAnyImportedLibraryMissingWindowsRefusesToStartTheProgram)
{
    std::vector<std::wstring> libraries { L"velmora_engine.dll" };
    for (const PluginRow &row : kPluginRows) {
        if (row.ownLibrary) {
            libraries.push_back(libraryFile(row.word));
        }
    }
    // The engine and fourteen plug-ins. A plug-in linked into the program has no file that could
    // be missing.
    ASSERT_EQ(libraries.size(), 15u);

    wchar_t temporary[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temporary);
    // The complete copy first: the control row.
    for (size_t missing = libraries.size(); missing != static_cast<size_t>(-1); --missing) {
        // The index missing starts at 15, which matches no library, so nothing is left out of the
        // first copy. It counts down to 0 and then wraps to the largest size_t, which ends the
        // loop. The process id and the index keep the folder names apart.
        const std::wstring folder = std::wstring(temporary) + L"velmora-stage-"
            + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(missing) + L"\\";
        ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr)) << ::GetLastError();
        std::vector<std::wstring> copied { L"velmora_app.exe" };
        for (size_t i = 0; i < libraries.size(); ++i) {
            if (i != missing) {
                copied.push_back(libraries[i]);
            }
        }
        for (const std::wstring &file : copied) {
            ASSERT_TRUE(::CopyFileW((ownFolder() + file).c_str(), (folder + file).c_str(), TRUE));
        }

        TestEngineLog runLog;
        std::wstring environment = environmentWithoutSearchPaths();
        std::optional<DWORD> exitCode;
        {
            Started started;
            StartOptions options;
            // The current folder is one of the places Windows searches for libraries. Left as the
            // parent's, it might supply the very file that was left out.
            options.folder = folder.c_str();
            options.environment = &environment;
            start(started, folder + L"velmora_app.exe", L"", 0, options);
            exitCode = started.wait();
        }
        const std::string label = missing < libraries.size()
            ? std::string(libraries[missing].begin(), libraries[missing].end())
            : std::string("complete copy");
        if (missing < libraries.size()) {
            // Creating the process still succeeds, so the refusal shows only in the exit code. The
            // empty log confirms that the engine was never reached.
            EXPECT_EQ(exitCode, 0xC0000135u) << label;
            EXPECT_TRUE(runLog.lines().empty()) << label;
        } else {
            EXPECT_EQ(exitCode, 0u) << label;
            EXPECT_EQ(runLog.linesStartingWith("create ").size(), 1u) << label;
        }
        // RemoveDirectoryW needs an empty folder. The program has ended by now, so its files can
        // be deleted.
        for (const std::wstring &file : copied) {
            ::DeleteFileW((folder + file).c_str());
        }
        ::RemoveDirectoryW(folder.c_str());
    }
}

TEST(ProgramResources, theProgramsOwnModuleGivesTheLinkedPlugInsRegistrationFunctionOnly)
{
    // Maps the program without running its entry point or loading its imports, which is enough to
    // look up exported names.
    HMODULE program = ::LoadLibraryExW(programPath().c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(program, nullptr) << ::GetLastError();
    for (const PluginRow &row : kPluginRows) {
        const std::string function = "velmora_" + row.word + "_register";
        // A linked plug-in must be found in the program itself, and one with its own library must
        // not.
        EXPECT_EQ(::GetProcAddress(program, function.c_str()) != nullptr, !row.ownLibrary) << function;
    }
    ::FreeLibrary(program);
}

TEST(ProgramResources, theVersionBlockNamesTheProgramAndItsVersion)
{
    const std::wstring program = programPath();
    DWORD handle = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(program.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(::GetFileVersionInfoW(program.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT fixedSize = 0;
    // The pointer leads into the block, so the block must live as long as the values are read.
    ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void **>(&fixed), &fixedSize));
    // Each number holds two parts of 16 bits: 0x00010005 is 1 and 5, and 0x00010017 is 1 and 23.
    // Together they match the text 1.5.1+23.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010005u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00010017u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010005u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00010017u);

    struct Text
    {
        const wchar_t *name;
        const wchar_t *value;
    };
    for (const Text &text : { Text { L"FileVersion", L"1.5.1+23" }, Text { L"ProductVersion", L"1.5.1+23" },
             Text { L"FileDescription", L"velmora_app" }, Text { L"InternalName", L"velmora_app" },
             Text { L"ProductName", L"velmora_app" }, Text { L"OriginalFilename", L"velmora_app.exe" } }) {
        // The eight digits name the language and code page of the string table, so the lookup
        // fails if the program's resources use another pair.
        const std::wstring path = std::wstring(L"\\StringFileInfo\\040904e4\\") + text.name;
        wchar_t *value = nullptr;
        UINT length = 0;
        ASSERT_TRUE(::VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void **>(&value), &length))
            << testing::PrintToString(std::wstring(text.name));
        EXPECT_EQ(std::wstring(value), text.value);
    }
}

TEST(ProgramResources, theManifestRunsAsInvokerPerMonitorDpiAwareOnWindows10)
{
    HMODULE program = ::LoadLibraryExW(programPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(program, nullptr);
    HRSRC resource = ::FindResourceW(program, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(resource, nullptr);
    const char *bytes = static_cast<const char *>(::LockResource(::LoadResource(program, resource)));
    // Copied with an explicit size, because a resource need not end in a null, and before the
    // module is freed, because the bytes lie inside it.
    const std::string manifest(bytes, ::SizeofResource(program, resource));
    ::FreeLibrary(program);

    // A plain text search, so the manifest must match these strings to the letter, quotes
    // included.
    for (const char *setting : { "level=\"asInvoker\"", "uiAccess=\"false\"", ">PerMonitorV2<",
             "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>" }) {
        EXPECT_NE(manifest.find(setting), std::string::npos) << setting;
    }
}

#pragma pack(push, 2)
// Mirrors an entry of an icon group resource, which takes 14 bytes. With default packing the
// struct would grow to 16, and each entry after the first would be read from the wrong place.
struct IconDirectoryEntry
{
    BYTE width, height, colours, reserved;
    WORD planes, bitsPerPixel;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

TEST_F(ProgramTest, iconGroup101From16To256PixelsIsTheWindowClassIcon)
{
    HMODULE program = ::LoadLibraryExW(programPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(program, nullptr);
    HRSRC resource = ::FindResourceW(program, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14)); // RT_GROUP_ICON
    ASSERT_NE(resource, nullptr);
    const auto *group = static_cast<const WORD *>(::LockResource(::LoadResource(program, resource)));
    // The group starts with three words, the third being the number of images, and the entries
    // follow directly.
    const WORD count = group[2];
    const auto *entries = reinterpret_cast<const IconDirectoryEntry *>(group + 3);
    std::vector<int> sides;
    for (WORD i = 0; i < count; ++i) {
        // The width is a single byte, so 256 is stored as 0.
        sides.push_back(entries[i].width == 0 ? 256 : entries[i].width);
    }
    ::FreeLibrary(program);
    EXPECT_EQ(sides, (std::vector<int> { 16, 24, 32, 48, 64, 128, 256 }));

    ASSERT_EQ(run(), 0u);
    const auto callback = log.linesStartingWith("next-frame-callback");
    ASSERT_EQ(callback.size(), 1u);
    // The resource alone does not prove that it is used. The engine's log says whether the running
    // window's class has this icon.
    EXPECT_EQ(fieldOf(callback[0], "class-icon-101"), "1");
}

} // namespace
