// The global shortcut while another program holds it: the user is told, and the shortcut works once
// the other program lets go, without restarting Kalbex.

#include <gtest/gtest.h>

#include "e2e/E2eSupport.h"

namespace kalbex::e2e {
namespace {

using namespace std::chrono_literals;

// Shift+Ctrl+D grabbed on the root by another client, with the lock variants the server tells apart.
class HeldShortcut {
  public:
    explicit HeldShortcut(test::TestDesktop& desktop) : desktop_(desktop) {
        constexpr std::uint16_t lock = XCB_MOD_MASK_LOCK;
        constexpr std::uint16_t numLock = XCB_MOD_MASK_2;
        for (std::uint16_t locks : {std::uint16_t(0), lock, numLock, std::uint16_t(lock | numLock)}) {
            auto cookie = xcb_grab_key_checked(desktop_.connection(), 0, desktop_.root(),
                                               std::uint16_t(modifiers | locks), d, XCB_GRAB_MODE_ASYNC,
                                               XCB_GRAB_MODE_ASYNC);
            EXPECT_EQ(xcb_request_check(desktop_.connection(), cookie), nullptr);
        }
        xcb_flush(desktop_.connection());
    }
    void release() {
        xcb_ungrab_key(desktop_.connection(), d, desktop_.root(), XCB_MOD_MASK_ANY);
        xcb_flush(desktop_.connection());
    }

  private:
    static constexpr xcb_keycode_t d = 40;
    static constexpr std::uint16_t modifiers = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL;
    test::TestDesktop& desktop_;
};

TEST(Shortcut, HeldElsewhereItIsToldAndWorksOnceReleased) {
    test::TestDesktop desktop;
    HeldShortcut held(desktop);
    Kalbex kalbex(seasoned());
    ASSERT_TRUE(kalbex.waitUntilReady());
    QString output;
    EXPECT_TRUE(test::waitUntil([&] {
        output += kalbex.output();
        return output.contains(QStringLiteral("could not be registered"));
    })) << output.toStdString();

    held.release();
    // Retried every 30 s: within that, the key starts a pass.
    movePointer(500, 500);
    const bool started = test::waitUntil(
        [&] {
            xdotool({"key", "shift+ctrl+d"});
            return waitForPixel(desktop, 505, 500, measurementColor, true, 3s);
        },
        40s);
    EXPECT_TRUE(started);
    EXPECT_TRUE(kalbex.running());
}

}  // namespace
}  // namespace kalbex::e2e
