// Quitting while a pass is starting: the capture is still being read or converted when the program
// is told to end, and the program must tear down without touching what it already destroyed.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "e2e/E2eSupport.h"

namespace kalbex::e2e {
namespace {

TEST(QuitDuringCapture, SigtermRightAfterTheHotKeyEndsTheProgramCleanly) {
    test::TestDesktop desktop;
    // Each delay lands the quit at another moment of the capture; the conversion alone takes tens of
    // milliseconds in a sanitizer build.
    for (int delay : {0, 5, 10, 15, 20, 30, 40, 50, 65, 80}) {
        SCOPED_TRACE("quit " + std::to_string(delay) + " ms after the hot key");
        Kalbex kalbex(seasoned());
        ASSERT_TRUE(kalbex.waitUntilReady());
        xdotool({"key", "shift+ctrl+d"});
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        Ending ending = kalbex.quit();
        EXPECT_FALSE(ending.crashed) << ending.output;
        EXPECT_EQ(ending.exitCode, 0) << ending.output;
        EXPECT_EQ(ending.output.find("Sanitizer"), std::string::npos) << ending.output;
        EXPECT_EQ(ending.output.find("runtime error"), std::string::npos) << ending.output;
    }
}

}  // namespace
}  // namespace kalbex::e2e
