// main of the wine tests: the test process is DPI aware per monitor like the
// program (its manifest), so window coordinates are physical pixels in both.
#include <gtest/gtest.h>
#include <windows.h>

int main(int argc, char **argv)
{
    ::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
