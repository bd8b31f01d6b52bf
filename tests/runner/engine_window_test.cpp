/*
 * Drives a real EngineWindow against a test engine and checks the order of creation, first frame,
 * message handling and release. The mode string set before creation chooses how the engine
 * behaves, and the engine reports what it did as log lines, which the tests count or pick fields
 * from. Frames arrive through the message queue, so a test has to pump messages before it can
 * expect the window to be shown.
 */
#include "runner/engine_window.h"
#include "runner/test_engine/test_engine_protocol.h"
#include "runner/test_engine_log.h"
#include "runner/window_test_support.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

class EngineWindowTest : public testing::Test
{
protected:
    // The window goes first, so that messages left by its destruction are pumped here and a
    // pending quit is taken before the next test starts.
    void TearDown() override
    {
        window.reset();
        pumpPending();
        takeQuit();
        setTestEngineMode(nullptr);
    }

    // The mode must be set before the window creates its engine. A second call in one test
    // replaces the earlier window, while the log keeps its lines.
    bool create(const wchar_t *mode = L"")
    {
        setTestEngineMode(mode);
        window = std::make_unique<EngineWindow>(makeEngineProject("data"));
        return window->create(L"Velmora", { 10, 10 }, { 640, 480 });
    }

    int count(const std::string &prefix) const
    {
        return static_cast<int>(log.linesStartingWith(prefix).size());
    }
    bool visible() const { return ::IsWindowVisible(window->getHandle()); }

    TestEngineLog log;
    std::unique_ptr<EngineWindow> window;
};

TEST_F(EngineWindowTest, theControllerGetsTheClientSizeAndItsViewBecomesTheChildBeforeTheFrameCallback)
{
    ASSERT_TRUE(create());
    // A client area starts at 0, 0, so its right and bottom are the width and height.
    const RECT client = window->getClientArea();
    const auto created = log.linesStartingWith("create ");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(fieldOf(created[0], "width"), std::to_string(client.right));
    EXPECT_EQ(fieldOf(created[0], "height"), std::to_string(client.bottom));

    const auto callback = log.linesStartingWith("next-frame-callback");
    ASSERT_EQ(callback.size(), 1u);
    EXPECT_EQ(fieldOf(callback[0], "view-parent"), handleHex(window->getHandle()));
}

TEST_F(EngineWindowTest, withoutEngineOrViewCreationFails)
{
    for (const wchar_t *mode : { L"no-engine", L"no-view" }) {
        EXPECT_FALSE(create(mode));
        EXPECT_EQ(count("next-frame-callback"), 0);
        pumpPending();
        EXPECT_FALSE(visible());
    }
}

TEST_F(EngineWindowTest, theFirstFrameShowsTheWindowOnce)
{
    ASSERT_TRUE(create());
    EXPECT_FALSE(visible());
    ASSERT_TRUE(pumpUntil([&] { return count("frame ") >= 1; }));
    const auto frames = log.linesStartingWith("frame ");
    // The engine logs the frame before the callback has shown the window, so the line says hidden
    // while the check below finds it visible.
    EXPECT_EQ(fieldOf(frames[0], "visible"), "0");
    EXPECT_EQ(fieldOf(frames[0], "callback"), "1");
    EXPECT_TRUE(visible());

    // A resize makes the engine draw again; the callback is gone by then.
    ::SetWindowPos(window->getHandle(), nullptr, 0, 0, 500, 400, SWP_NOMOVE | SWP_NOZORDER);
    ASSERT_TRUE(pumpUntil([&] { return count("frame ") >= 2; }));
    pumpPending();
    int callbacks = 0;
    for (const std::string &frame : log.linesStartingWith("frame ")) {
        callbacks += fieldOf(frame, "callback") == "1";
    }
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(count("shown"), 1);
}

TEST_F(EngineWindowTest, aFrameFinishedDuringCreationStillShowsTheWindowThroughTheForcedRedraw)
{
    ASSERT_TRUE(create(L"frame-in-create"));
    ASSERT_EQ(count("frame 1 visible=0 callback=0"), 1);
    EXPECT_TRUE(pumpUntil([&] { return visible(); }));
    // The first frame came before any callback was set. The second, forced one carries it and
    // shows the window.
    EXPECT_EQ(count("frame 2 visible=0 callback=1"), 1);
}

TEST_F(EngineWindowTest, withoutAFrameTheWindowStaysHidden)
{
    ASSERT_TRUE(create(L"no-frame"));
    pumpPending();
    EXPECT_EQ(count("frame "), 0);
    EXPECT_FALSE(visible());
}

TEST_F(EngineWindowTest, aMessageTheControllerAnswersGoesNoFurther)
{
    ASSERT_TRUE(create());
    // The controller's answer must come back as the result of SendMessage, not the window's own.
    EXPECT_EQ(::SendMessageW(window->getHandle(), kTestEngineAnsweredMessage, 0, 0), kTestEngineAnswer);
    EXPECT_EQ(count("answered"), 1);
}

TEST_F(EngineWindowTest, aFontChangeReloadsTheSystemFontsOnlyWhileAControllerExists)
{
    ASSERT_TRUE(create());
    ::SendMessageW(window->getHandle(), WM_FONTCHANGE, 0, 0);
    EXPECT_EQ(count("reload-fonts"), 1);

    // A failed start leaves the window without a controller.
    ASSERT_FALSE(create(L"no-engine"));
    // The handle must still exist, or the message would reach no window and the unchanged count
    // would prove nothing.
    ASSERT_NE(window->getHandle(), nullptr);
    ::SendMessageW(window->getHandle(), WM_FONTCHANGE, 0, 0);
    EXPECT_EQ(count("reload-fonts"), 1);
}

TEST_F(EngineWindowTest, theControllerIsReleasedBeforeTheQuitMessageIsPosted)
{
    ASSERT_TRUE(create());
    window->setQuitOnClose(true);
    ::DestroyWindow(window->getHandle());
    // The engine notes whether a quit was pending at its release, so the 0 fixes the order. The
    // quit message itself, with exit code 0, is taken afterwards.
    EXPECT_EQ(log.linesStartingWith("release"), std::vector<std::string> { "release quit-pending=0" });
    EXPECT_EQ(takeQuit(), 0);
}

} // namespace
