// Starts the staged velmora_app.exe, with the test engine beside it, and
// checks what it asked of the system and the engine, and how it ended.
#include "runner/test_engine_log.h"
#include "runner/window_test_support.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

constexpr DWORD kProgramTimeoutMs = 30000;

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

struct Started
{
    PROCESS_INFORMATION process {};

    ~Started()
    {
        if (process.hProcess) {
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

// Starts the program with `arguments` after its quoted path.
void start(Started &started, const std::wstring &program, const std::wstring &arguments, DWORD flags = 0)
{
    std::wstring commandLine = L"\"" + program + L"\"";
    if (!arguments.empty()) {
        commandLine += L" " + arguments;
    }
    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    ASSERT_TRUE(::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, flags, nullptr,
        nullptr, &startup, &started.process))
        << ::GetLastError();
}

std::optional<DWORD> run(const std::wstring &arguments = L"", const std::wstring &program = programPath())
{
    Started started;
    start(started, program, arguments);
    if (!started.process.hProcess) {
        return std::nullopt;
    }
    return started.wait();
}

void setLogPixels(DWORD dpi)
{
    ::RegSetKeyValueW(
        HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels", REG_DWORD, &dpi, sizeof(dpi));
}

// The logged request for the main window, the one titled "Velmora".
std::string mainWindowRequest(const TestEngineLog &log)
{
    for (const std::string &line : log.linesStartingWith("window ")) {
        if (fieldOf(line, "title") == hexOf("Velmora")) {
            return line;
        }
    }
    return {};
}

class ProgramTest : public testing::Test
{
protected:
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
    for (const wchar_t *mode : { L"no-engine,close-after-first-frame", L"no-view,close-after-first-frame" }) {
        TestEngineLog runLog;
        setTestEngineMode(mode);
        EXPECT_EQ(run(), 1u);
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
        std::string expected = "args=" + std::to_string(c.arguments.size());
        for (const std::string &argument : c.arguments) {
            expected += " [" + hexOf(argument) + "]";
        }
        const std::string &line = created[0];
        EXPECT_EQ(line.substr(line.find("args=")), expected) << testing::PrintToString(c.arguments);
    }
}

TEST_F(ProgramTest, theEngineGetsTheRelativeProjectPathsTheDefaultEntryPointAndASingleThreadedApartment)
{
    ASSERT_EQ(run(), 0u);
    const auto created = log.linesStartingWith("create ");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(fieldOf(created[0], "assets"), "data\\assets");
    EXPECT_EQ(fieldOf(created[0], "icu"), "data\\icudtl.dat");
    EXPECT_EQ(fieldOf(created[0], "library"), "data\\app.so");
    EXPECT_EQ(fieldOf(created[0], "entry"), "");
    EXPECT_EQ(fieldOf(created[0], "apartment"), "sta");
}

TEST_F(ProgramTest, theTitleBarFollowsTheAppModeAtCreation)
{
    ::SetEnvironmentVariableW(L"WINEDLLOVERRIDES", L"dwmapi=n");
    struct Case
    {
        const char *name;
        void (*set)();
        std::vector<std::string> calls;
    };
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
    setTestEngineMode(L"");
    TestEngineLog dwm(L"VELMORA_TEST_DWM_LOG");
    setAppsUseLightTheme(0);
    Started started;
    start(started, recordingProgramPath(), L"");
    ASSERT_TRUE(started.process.hProcess);
    ASSERT_TRUE(pumpUntil([&] { return count("shown") == 1; }, kProgramTimeoutMs));

    HWND window = reinterpret_cast<HWND>(std::stoull(fieldOf(mainWindowRequest(log), "handle"), nullptr, 16));
    ASSERT_TRUE(::IsWindow(window));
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
    start(started, programPath(), L"", DETACHED_PROCESS);
    ASSERT_TRUE(started.process.hProcess);
    ASSERT_EQ(started.wait(), 0u);
    EXPECT_EQ(count("resync-output"), 0);
}

TEST_F(ProgramTest, underADebuggerWithoutAParentConsoleItMakesItsOwnConsoleOnce)
{
    ::FreeConsole();
    Started started;
    start(started, programPath(), L"", DEBUG_ONLY_THIS_PROCESS | DETACHED_PROCESS);
    ASSERT_TRUE(started.process.hProcess);

    std::optional<DWORD> exitCode;
    const ULONGLONG end = ::GetTickCount64() + kProgramTimeoutMs;
    while (!exitCode && ::GetTickCount64() < end) {
        DEBUG_EVENT event {};
        if (!::WaitForDebugEvent(&event, 1000)) {
            continue;
        }
        DWORD status = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
        case CREATE_PROCESS_DEBUG_EVENT:
            ::CloseHandle(event.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            ::CloseHandle(event.u.LoadDll.hFile);
            break;
        case EXCEPTION_DEBUG_EVENT:
            if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT) {
                status = DBG_EXCEPTION_NOT_HANDLED;
            }
            break;
        case EXIT_PROCESS_DEBUG_EVENT:
            exitCode = event.u.ExitProcess.dwExitCode;
            break;
        }
        ::ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
    }
    ASSERT_EQ(exitCode, 0u);
    EXPECT_EQ(count("resync-output"), 1);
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
    ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void **>(&fixed), &fixedSize));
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
    const std::string manifest(bytes, ::SizeofResource(program, resource));
    ::FreeLibrary(program);

    for (const char *setting : { "level=\"asInvoker\"", "uiAccess=\"false\"", ">PerMonitorV2<",
             "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>" }) {
        EXPECT_NE(manifest.find(setting), std::string::npos) << setting;
    }
}

#pragma pack(push, 2)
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
    const WORD count = group[2];
    const auto *entries = reinterpret_cast<const IconDirectoryEntry *>(group + 3);
    std::vector<int> sides;
    for (WORD i = 0; i < count; ++i) {
        sides.push_back(entries[i].width == 0 ? 256 : entries[i].width);
    }
    ::FreeLibrary(program);
    EXPECT_EQ(sides, (std::vector<int> { 16, 24, 32, 48, 64, 128, 256 }));

    ASSERT_EQ(run(), 0u);
    const auto callback = log.linesStartingWith("next-frame-callback");
    ASSERT_EQ(callback.size(), 1u);
    EXPECT_EQ(fieldOf(callback[0], "class-icon-101"), "1");
}

} // namespace
