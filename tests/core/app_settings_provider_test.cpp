/*
 * Checks how AppSettingsProvider reads settings from preferences, writes changed ones back and
 * announces the change, and how the panel dividers feed widths into it. A provider loads while it
 * is constructed, so the tests fill the preferences first and build the provider after. A second
 * provider over the same preferences plays the part of the next start. An update names only the
 * settings to change, and one call gives one notification however many it names.
 */
#include "core/app/app_context.h"
#include "core/app/app_settings_provider.h"
#include "core/ui/widgets/panel_resize_handle_view.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "support/run_task.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

TEST(AppSettingsProvider, FreshInstallHasTheDefaults)
{
    MemoryPreferences prefs;
    AppSettingsProvider settings(prefs);
    EXPECT_EQ(settings.themeMode(), ThemeMode::light);
    // rgba() includes the alpha byte, so the defaults are checked as fully opaque colours too.
    EXPECT_EQ(settings.seedColor().rgba(), 0xFF673AB7u);
    EXPECT_EQ(settings.fontSizeDelta(), 0.0);
    EXPECT_EQ(settings.chatWallpaper().rgba(), 0xFFE5DDD5u);
    EXPECT_FALSE(settings.chatWallpaperPath().has_value());
    EXPECT_TRUE(settings.sendWithEnter());
    EXPECT_FALSE(settings.swapPanels());
    EXPECT_EQ(settings.sidebarWidth(), 240.0);
    EXPECT_EQ(settings.chatListWidth(), 360.0);
    EXPECT_FALSE(settings.isChatListCollapsed());
    EXPECT_TRUE(prefs.keys().isEmpty()) << "loading writes nothing";
}

// The stored text wins over the isDark switch whenever it is present: "ThemeMode.light" with
// isDark true stays light. The switch counts only without a text, an unknown text means system,
// and with neither stored the mode is light.
TEST(AppSettingsProvider, ReadsTheStoredThemeModeAndFallsBackToTheOldDarkSwitch)
{
    struct Case
    {
        std::optional<QString> modeText;
        std::optional<bool> isDark;
        ThemeMode expected;
    };
    const Case cases[] = {
        { std::nullopt, true, ThemeMode::dark },
        { std::nullopt, false, ThemeMode::light },
        { std::nullopt, std::nullopt, ThemeMode::light },
        { QStringLiteral("ThemeMode.dark"), false, ThemeMode::dark },
        { QStringLiteral("ThemeMode.light"), true, ThemeMode::light },
        { QStringLiteral("ThemeMode.system"), true, ThemeMode::system },
        { QStringLiteral("anything else"), std::nullopt, ThemeMode::system },
    };
    for (const Case &c : cases) {
        MemoryPreferences prefs;
        // An absent value is left unwritten, since the fallback depends on the key being missing.
        if (c.modeText)
            prefs.setString("theme_mode_str", *c.modeText);
        if (c.isDark)
            prefs.setBool("isDark", *c.isDark);
        AppSettingsProvider settings(prefs);
        EXPECT_EQ(settings.themeMode(), c.expected) << c.modeText.value_or("(absent)").toStdString();
    }
}

TEST(AppSettingsProvider, UpdateWritesTheStoredFormsAndNotifiesOnce)
{
    MemoryPreferences prefs;
    AppSettingsProvider settings(prefs);
    // The spy is connected before the update, because it counts only signals sent after its
    // creation.
    QSignalSpy changed(&settings, &AppSettingsProvider::changed);

    runTask(settings.update({ .themeMode = ThemeMode::system,
        .seedColor = QColor::fromRgba(0xFF2196F3),
        .fontSizeDelta = 1.5,
        .chatWallpaper = QColor::fromRgba(0x80102030),
        .chatWallpaperPath = QStringLiteral("/pictures/sea.png"),
        .sendWithEnter = false,
        .swapPanels = true,
        .sidebarWidth = 300.0,
        .chatListWidth = 420.5,
        .isChatListCollapsed = true }));
    EXPECT_EQ(changed.count(), 1);

    EXPECT_EQ(prefs.getString("theme_mode_str"), QString("ThemeMode.system"));
    // The old switch is written along with the text. It knows only two states, so system is stored
    // as not dark; the update to dark at the end turns it true.
    EXPECT_EQ(prefs.getBool("isDark"), false);
    // The stored number is 4280391411. Passed through a signed 32-bit integer it would be
    // -14575885 and fail here.
    EXPECT_EQ(prefs.getInt("seedColor"), 0xFF2196F3LL) << "unsigned 32-bit ARGB";
    EXPECT_EQ(prefs.getDouble("fontSizeDelta"), 1.5);
    // The colour was made with fromRgba, which keeps the alpha of 0x80; the plain QColor
    // constructor would make it opaque.
    EXPECT_EQ(prefs.getInt("chatWallpaper"), 0x80102030LL);
    EXPECT_EQ(prefs.getString("chatWallpaperPath"), QString("/pictures/sea.png"));
    EXPECT_EQ(prefs.getBool("sendWithEnter"), false);
    EXPECT_EQ(prefs.getBool("swapPanels"), true);
    EXPECT_EQ(prefs.getDouble("sidebarWidth"), 300.0);
    EXPECT_EQ(prefs.getDouble("chatListWidth"), 420.5);
    EXPECT_EQ(prefs.getBool("isChatListCollapsed"), true);

    // The next start restores every value.
    AppSettingsProvider restarted(prefs);
    EXPECT_EQ(restarted.themeMode(), ThemeMode::system);
    EXPECT_EQ(restarted.seedColor().rgba(), 0xFF2196F3u);
    EXPECT_EQ(restarted.fontSizeDelta(), 1.5);
    EXPECT_EQ(restarted.chatWallpaper().rgba(), 0x80102030u);
    EXPECT_EQ(restarted.chatWallpaperPath(), QString("/pictures/sea.png"));
    EXPECT_FALSE(restarted.sendWithEnter());
    EXPECT_TRUE(restarted.swapPanels());
    EXPECT_EQ(restarted.sidebarWidth(), 300.0);
    EXPECT_EQ(restarted.chatListWidth(), 420.5);
    EXPECT_TRUE(restarted.isChatListCollapsed());

    // Updates the first provider, which still works on the same preferences as the restarted one.
    runTask(settings.update({ .themeMode = ThemeMode::dark }));
    EXPECT_EQ(prefs.getString("theme_mode_str"), QString("ThemeMode.dark"));
    EXPECT_EQ(prefs.getBool("isDark"), true);
}

TEST(AppSettingsProvider, UpdateLeavesSettingsThatAreNotGiven)
{
    MemoryPreferences prefs;
    AppSettingsProvider settings(prefs);
    runTask(settings.update({ .chatWallpaperPath = QStringLiteral("/a.png"), .sidebarWidth = 100.0 }));
    // The second update names neither the path nor the width, so both must survive it.
    runTask(settings.update({ .swapPanels = true }));
    EXPECT_EQ(settings.chatWallpaperPath(), QString("/a.png"));
    EXPECT_EQ(settings.sidebarWidth(), 100.0);
    // Settings nobody gave are not written even as defaults, so their keys stay absent.
    EXPECT_FALSE(prefs.contains("theme_mode_str"));
    EXPECT_FALSE(prefs.contains("seedColor"));
}

// A path left out of an update means unchanged, so taking the picture away has a call of its own.
TEST(AppSettingsProvider, ClearingThePictureForgetsItHereAndOnDiskAndNotifiesOnce)
{
    MemoryPreferences prefs;
    AppSettingsProvider settings(prefs);
    runTask(settings.update({ .chatWallpaper = QColor(0xFF121212), .chatWallpaperPath = QStringLiteral("/a.png") }));
    // Made after the update above, so that only the clearing is counted.
    QSignalSpy changed(&settings, &AppSettingsProvider::changed);
    runTask(settings.clearChatWallpaperPath());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(settings.chatWallpaperPath().has_value());
    EXPECT_FALSE(prefs.contains("chatWallpaperPath"));
    EXPECT_EQ(settings.chatWallpaper().rgba(), 0xFF121212u) << "the colour stays";
    AppSettingsProvider restarted(prefs);
    // An explicit load on top of the one at construction must not bring the path back either.
    runTask(restarted.load());
    EXPECT_FALSE(restarted.chatWallpaperPath().has_value());
}

TEST(AppSettingsProvider, EachContextHasItsOwnLoadedFromItsPreferences)
{
    auto prefs = std::make_unique<MemoryPreferences>();
    // The value has to be stored before the preferences are moved into the context, which loads
    // its settings while it is made.
    prefs->setBool("swapPanels", true);
    AppContext context(ServerConfig::forOrigin(QUrl("http://127.0.0.1:1")), std::move(prefs),
        std::make_unique<MemorySecureStore>());
    EXPECT_TRUE(context.appSettings().swapPanels()) << "loaded when the context was made";

    AppContext other(ServerConfig::forOrigin(QUrl("http://127.0.0.1:1")),
        std::make_unique<MemoryPreferences>(), std::make_unique<MemorySecureStore>());
    EXPECT_NE(&other.appSettings(), &context.appSettings());
    EXPECT_FALSE(other.appSettings().swapPanels());
}

// Each drag adds its distance to the present width, and a result outside the bounds is ignored as
// a whole. The left divider moves the sidebar between 70 and 350, the right one the chat list
// between 200 and 500, both bounds included. The widths start at the defaults of 240 and 360.
TEST(PanelResizeHandleView, DropsWidthsOutsideTheBoundsInsteadOfClamping)
{
    MemoryPreferences prefs;
    AppSettingsProvider settings(prefs);
    PanelResizeHandleView left(true, settings);
    PanelResizeHandleView right(false, settings);

    left.dragUpdate(100); // 340
    EXPECT_EQ(settings.sidebarWidth(), 340.0);
    left.dragUpdate(20); // would be 360
    EXPECT_EQ(settings.sidebarWidth(), 340.0);
    // Counts from 340, not from the refused 360: 340 + 10 = 350.
    left.dragUpdate(10); // exactly the upper bound
    EXPECT_EQ(settings.sidebarWidth(), 350.0);
    left.dragUpdate(-281); // 69
    EXPECT_EQ(settings.sidebarWidth(), 350.0);
    left.dragUpdate(-280); // 70
    EXPECT_EQ(settings.sidebarWidth(), 70.0);
    // The last accepted width is in the preferences by now, without a separate save.
    EXPECT_EQ(prefs.getDouble("sidebarWidth"), 70.0);

    right.dragUpdate(-161); // 199
    EXPECT_EQ(settings.chatListWidth(), 360.0);
    right.dragUpdate(-160); // 200
    EXPECT_EQ(settings.chatListWidth(), 200.0);
    // Counts from the accepted 200, so 301 leads one past the upper bound and 300 exactly to it.
    right.dragUpdate(301); // 501
    EXPECT_EQ(settings.chatListWidth(), 200.0);
    right.dragUpdate(300); // 500
    EXPECT_EQ(settings.chatListWidth(), 500.0);
    EXPECT_EQ(settings.sidebarWidth(), 70.0) << "the right divider leaves the sidebar alone";
}

} // namespace
