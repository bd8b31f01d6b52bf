/*
 * Tests the base window class against real windows: child layout, focus, DPI changes, visibility,
 * re-creation, the dark mode attribute and destruction. A counting subclass records the hook
 * calls, and small helpers ask the system for rectangles and class names so that the checks do not
 * rest on the window object's own word. Most tests share a fixture that creates the window first
 * and empties the thread's message queue afterwards. The destruction tests build their own objects
 * because they control the lifetime themselves.
 */
#include "runner/test_engine_log.h"
#include "runner/win32_window.h"
#include "runner/window_test_support.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// Counts the subclass hooks the base class calls.
class CountingWindow : public Win32Window
{
public:
    int creates = 0;
    int destroys = 0;

protected:
    bool onCreate() override
    {
        // Counts before the base runs, so an attempt that the base rejects is counted too. The
        // base's result is passed on unchanged.
        ++creates;
        return Win32Window::onCreate();
    }
    void onDestroy() override { ++destroys; }
};

HWND makeChild(HWND parent)
{
    return ::CreateWindowW(L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent, nullptr,
        ::GetModuleHandleW(nullptr), nullptr);
}

RECT windowRect(HWND window)
{
    RECT rect {};
    ::GetWindowRect(window, &rect);
    return rect;
}

RECT clientRectOfChild(HWND child)
{
    // GetWindowRect gives screen coordinates. Mapping both corners (the count of 2) into the
    // parent's client space makes the result comparable with getClientArea.
    RECT rect {};
    ::GetWindowRect(child, &rect);
    ::MapWindowPoints(HWND_DESKTOP, ::GetParent(child), reinterpret_cast<POINT *>(&rect), 2);
    return rect;
}

bool classExists(const std::wstring &name)
{
    WNDCLASSEXW info {};
    // GetClassInfoExW needs the structure size filled in before the call.
    info.cbSize = sizeof(info);
    return ::GetClassInfoExW(::GetModuleHandleW(nullptr), name.c_str(), &info);
}

std::wstring classNameOf(HWND window)
{
    wchar_t name[256];
    const int length = ::GetClassNameW(window, name, 256);
    return std::wstring(name, length);
}

class Win32WindowTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(window.create(L"Velmora", { 10, 10 }, { 400, 300 })); }
    void TearDown() override
    {
        // The order matters: destroying may post messages, pumpPending dispatches them but posts a
        // quit message back, and takeQuit then removes it. A quit left in the queue would reach
        // the next test on this thread.
        window.destroy();
        pumpPending();
        takeQuit();
    }
    CountingWindow window;
};

TEST_F(Win32WindowTest, theChildContentFillsTheClientAreaAtEverySize)
{
    HWND child = makeChild(window.getHandle());
    window.setChildContent(child);
    const RECT before = window.getClientArea();
    EXPECT_TRUE(::EqualRect(&static_cast<const RECT &>(clientRectOfChild(child)), &before));

    ::SetWindowPos(window.getHandle(), nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    const RECT after = window.getClientArea();
    // If the resize had changed nothing, the check below would pass without any new layout.
    ASSERT_FALSE(::EqualRect(&before, &after));
    EXPECT_TRUE(::EqualRect(&static_cast<const RECT &>(clientRectOfChild(child)), &after));
}

TEST_F(Win32WindowTest, activationFocusesTheChildContent)
{
    HWND child = makeChild(window.getHandle());
    window.setChildContent(child);
    ::SetFocus(nullptr);
    // Makes sure that the focus seen at the end comes from the activation message and was not
    // there before.
    ASSERT_NE(::GetFocus(), child);
    ::SendMessageW(window.getHandle(), WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(::GetFocus(), child);
}

TEST_F(Win32WindowTest, aDpiChangeTakesTheSuggestedRectangleExactlyWithoutActivating)
{
    window.show();
    HWND other = ::CreateWindowW(L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 200,
        nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ::SetActiveWindow(other);
    ASSERT_EQ(::GetActiveWindow(), other);

    // At 600 x 400 this differs from the created window in both position and size, so an ignored
    // message cannot pass.
    RECT suggested { 100, 50, 700, 450 }; // inside the 1024 x 768 screen
    ::SendMessageW(
        window.getHandle(), WM_DPICHANGED, MAKEWPARAM(120, 120), reinterpret_cast<LPARAM>(&suggested));

    const RECT now = windowRect(window.getHandle());
    EXPECT_TRUE(::EqualRect(&now, &suggested))
        << now.left << "," << now.top << " " << now.right << "," << now.bottom;
    // The other window was made active above and must still be so after the move and resize.
    EXPECT_EQ(::GetActiveWindow(), other);
    ::DestroyWindow(other);
}

TEST_F(Win32WindowTest, showAnswersWhetherTheWindowWasVisibleBefore)
{
    EXPECT_FALSE(::IsWindowVisible(window.getHandle()));
    // The first call answers for the state before it, hidden, and the second finds the window
    // already visible.
    EXPECT_FALSE(window.show());
    EXPECT_TRUE(::IsWindowVisible(window.getHandle()));
    EXPECT_TRUE(window.show());
}

TEST_F(Win32WindowTest, creatingAgainReplacesTheWindowSoOnlyOneIsLeft)
{
    HWND first = window.getHandle();
    ASSERT_TRUE(window.create(L"Velmora", { 10, 10 }, { 400, 300 }));
    EXPECT_FALSE(::IsWindow(first));
    EXPECT_TRUE(::IsWindow(window.getHandle()));
    // One creation comes from SetUp and one from this test.
    EXPECT_EQ(window.creates, 2);
    EXPECT_GE(window.destroys, 1);
    // The first search must find the new window, and the second, which continues behind it, must
    // find no further top-level window of the class.
    EXPECT_EQ(::FindWindowExW(nullptr, nullptr, classNameOf(window.getHandle()).c_str(), nullptr),
        window.getHandle());
    EXPECT_EQ(::FindWindowExW(nullptr, window.getHandle(), classNameOf(window.getHandle()).c_str(), nullptr),
        nullptr);
}

TEST_F(Win32WindowTest, theColourisationMessageReadsTheAppModeAgain)
{
    TestEngineLog dwm(L"VELMORA_TEST_DWM_LOG");
    setAppsUseLightTheme(0);
    ::SendMessageW(window.getHandle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    setAppsUseLightTheme(1);
    ::SendMessageW(window.getHandle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    removeAppsUseLightTheme();
    ::SendMessageW(window.getHandle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);

    // Three messages but two lines: light theme 0 logs 01000000, light theme 1 logs 00000000, and
    // with the registry value removed nothing is logged.
    const std::vector<std::string> expected { "attribute=20 size=4 value=01000000",
        "attribute=20 size=4 value=00000000" };
    EXPECT_EQ(dwm.lines(), expected);
}

TEST(Win32WindowDestroy, destructionPostsQuitWithCodeZeroOnlyWhenQuitOnCloseIsSet)
{
    for (bool quitOnClose : { true, false }) {
        CountingWindow window;
        ASSERT_TRUE(window.create(L"Velmora", { 10, 10 }, { 400, 300 }));
        window.setQuitOnClose(quitOnClose);
        // Compared as a difference, so hook calls made during create do not matter.
        const int destroysBefore = window.destroys;
        ::DestroyWindow(window.getHandle());
        EXPECT_EQ(window.getHandle(), nullptr);
        EXPECT_EQ(window.destroys, destroysBefore + 1);
        // takeQuit gives -1 when no quit is queued. It also empties the queue, so the first pass
        // leaves nothing for the second.
        EXPECT_EQ(takeQuit(), quitOnClose ? 0 : -1) << quitOnClose;
    }
}

TEST(Win32WindowDestroy, theWindowClassLivesWhileAnyWindowObjectDoes)
{
    auto first = std::make_unique<CountingWindow>();
    auto second = std::make_unique<CountingWindow>();
    ASSERT_TRUE(first->create(L"first", { 10, 10 }, { 200, 200 }));
    ASSERT_TRUE(second->create(L"second", { 10, 10 }, { 200, 200 }));
    // The name must be read while the first window still exists.
    const std::wstring name = classNameOf(first->getHandle());
    HWND secondWindow = second->getHandle();

    // The second window still uses the class, so the end of the first object must leave it
    // registered.
    first.reset();
    EXPECT_TRUE(classExists(name));
    EXPECT_TRUE(::IsWindow(secondWindow));

    // The last object takes its window and then the class with it. A class cannot be unregistered
    // while one of its windows exists.
    second.reset();
    EXPECT_FALSE(::IsWindow(secondWindow));
    EXPECT_FALSE(classExists(name));

    // Registered again for the next window.
    CountingWindow third;
    EXPECT_TRUE(third.create(L"third", { 10, 10 }, { 200, 200 }));
}

} // namespace
