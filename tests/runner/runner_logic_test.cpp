/*
 * Checks three pieces of runner logic with plain values, without making a window: the paths built
 * from a data folder, a window rectangle scaled by DPI, and the title-bar theme chosen from a
 * registry value. The tests share no state, so they can run in any order. The last two walk a
 * table and print the DPI or the case name when a row fails.
 */
#include "runner/engine_project.h"
#include "runner/system_theme.h"
#include "runner/window_scale.h"

#include <gtest/gtest.h>

namespace {

TEST(EngineProject, namesTheApplicationFilesRelativeToTheDataFolderWithTheDefaultEntryPoint)
{
    const EngineProject project = makeEngineProject("data");
    EXPECT_EQ(project.assetFolder, "data\\assets");
    EXPECT_EQ(project.icuDataFile, "data\\icudtl.dat");
    EXPECT_EQ(project.applicationLibrary, "data\\app.so");
    EXPECT_EQ(project.entryPointName, "");
    EXPECT_TRUE(project.entryPointArguments.empty());
}

TEST(WindowScale, theMainWindowScalesWithTheMonitorsDpiTruncatingTowardZero)
{
    struct Case
    {
        unsigned dpi;
        int x, y, width, height;
    };
    // Values grow by dpi / 96: at 120, 1280 becomes 1600, while 10 becomes 12.5 and must end as
    // 12, not 13.
    const Case cases[] = {
        { 96, 10, 10, 1280, 720 }, { 120, 12, 12, 1600, 900 }, { 144, 15, 15, 1920, 1080 },
        { 168, 17, 17, 2240, 1260 }, // 17.5 becomes 17
        { 100, 10, 10, 1333, 750 }, // 1333.33 becomes 1333
    };
    for (const Case &c : cases) {
        const ScaledWindowRect rect = scaleForDpi({ 10, 10 }, { 1280, 720 }, c.dpi);
        EXPECT_EQ(rect.origin.x, c.x) << c.dpi;
        EXPECT_EQ(rect.origin.y, c.y) << c.dpi;
        EXPECT_EQ(rect.size.width, c.width) << c.dpi;
        EXPECT_EQ(rect.size.height, c.height) << c.dpi;
    }
}

TEST(SystemTheme, onlyADwordOfZeroAsksForADarkTitleBarAndAnUnreadableValueForNothing)
{
    const std::uint32_t text = 1; // REG_SZ
    struct Case
    {
        const char *name;
        std::optional<RegistryValue> value;
        std::optional<bool> dark;
    };
    // The bytes are little-endian, so { 0, 1, 0, 0 } is 256: looking at the first byte alone would
    // take it for zero.
    const Case cases[] = {
        { "0", RegistryValue { kRegistryDwordType, { 0, 0, 0, 0 } }, true },
        { "1", RegistryValue { kRegistryDwordType, { 1, 0, 0, 0 } }, false },
        { "2", RegistryValue { kRegistryDwordType, { 2, 0, 0, 0 } }, false },
        { "256 (a high byte set)", RegistryValue { kRegistryDwordType, { 0, 1, 0, 0 } }, false },
        { "absent", std::nullopt, std::nullopt },
        { "text \"0\"", RegistryValue { text, { '0', 0, 0, 0 } }, std::nullopt },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(darkTitleBarFor(c.value), c.dark) << c.name;
    }
}

} // namespace
