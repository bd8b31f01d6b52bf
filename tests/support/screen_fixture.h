#pragma once

#include "core/app/app_context.h"
#include "core/ui/shell/main_window.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "support/fake_clock.h"
#include "support/wait_until.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class Navigator;
class ScriptedCameras;
class ScriptedFileDialogs;

// The world of a screen test: a context over in-memory preferences and key
// store, the light theme of the default seed, and a shown main window. Tests
// that talk to the test server start it and pass its origin to SetUp's
// context through serverOrigin(). Tests that link it link velmora_core_ui.
class ScreenFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The server of the context; the default is a closed loopback port.
    virtual QUrl serverOrigin() const;

    // A new window (so a new navigator with an empty snack queue).
    void openWindow();
    Navigator *navigator() const;

    // Animations up to this long are transitions that a screenshot waits for.
    static constexpr int kLongestTransitionMs = 1000;

    // Saves the window under the test output folder once its animations
    // have finished: no transition in the window runs any more (endless or
    // longer animations, such as a spinner or a snack bar's life, aside) and
    // no fade-in is still waiting to begin, and the picture holds still.
    // False when that did not happen within timeoutMs; the picture is
    // saved anyway.
    bool screenshot(const QString &name, int timeoutMs = 5000);
    // The same for another window of the test.
    static bool screenshotOf(QWidget *shown, const QString &name, int timeoutMs = 5000);

    // Runs `each` in every look pictures are taken in: Russian and English,
    // each in the default theme light and dark. `look` names it for the
    // picture ("ru_light", …). Ends in Russian and light.
    void forEachLook(const std::function<void(const QString &look)> &each);

    // Whether an animation of the window is still under way.
    bool isAnimating() const;
    static bool isAnimating(const QWidget *shown);
    // Turns the event loop until no transition of the window runs.
    bool waitForAnimations(int timeoutMs = kWaitMs) const
    {
        return waitUntil([this] { return !isAnimating(); }, timeoutMs);
    }

    // Set before SetUp: the context then runs every timer and "now" on `clock`.
    bool onFakeClock = false;
    FakeClock *clock = nullptr;

    MemoryPreferences *prefs = nullptr;
    MemorySecureStore *secure = nullptr;
    // The context's file choosers: queue their answers here.
    ScriptedFileDialogs *fileDialogs = nullptr;
    // The context's cameras: none until a test says there is one.
    ScriptedCameras *cameras = nullptr;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<MainWindow> window;
};
