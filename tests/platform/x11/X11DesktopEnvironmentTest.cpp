// Also runs with the first monitor at 2x (marker for the build: KALBEX_RUN_SCALED).

#include "platform/x11/X11DesktopEnvironment.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "platform/x11/support/TestDesktop.h"
#include "support/Printers.h"

namespace kalbex {
namespace {

using test::runCommand;
using test::waitUntil;

class X11DesktopEnvironmentTest : public testing::Test {
  protected:
    void activate(xcb_window_t window) {
        ASSERT_EQ(runCommand("xdotool", {"windowactivate", "--sync", QString::number(window)}).exitCode, 0);
        ASSERT_TRUE(waitUntil([&] { return desktop.activeWindow() == window; }));
    }

    test::TestDesktop desktop;
    X11DesktopEnvironment environment;
};

TEST_F(X11DesktopEnvironmentTest, CapturesOnAnX11Session) {
    EXPECT_TRUE(environment.hasScreenCapturePermission());
}

TEST_F(X11DesktopEnvironmentTest, GivesTheFocusBackToTheRememberedWindowOnce) {
    xcb_window_t editor = desktop.createWindow(QRect(200, 200, 300, 200), 0x336699, false);
    xcb_window_t other = desktop.createWindow(QRect(700, 200, 300, 200), 0x996633, false);
    // The window manager focuses new windows by itself a moment later: activating the editor before
    // that happened would see the focus taken away again.
    ASSERT_TRUE(waitUntil([&] { return desktop.activeWindow() == other; }));
    activate(editor);

    environment.rememberFrontmostApplication();
    EXPECT_EQ(environment.previousWindow(), editor);
    activate(other);
    environment.restorePreviousApplication();
    EXPECT_TRUE(waitUntil([&] { return desktop.activeWindow() == editor; }));
    EXPECT_FALSE(environment.previousWindow());

    // Nothing is remembered any more: a second restore leaves the focus where the user put it.
    activate(other);
    environment.restorePreviousApplication();
    environment.rememberFrontmostApplication();
    EXPECT_EQ(environment.previousWindow(), other);
}

TEST_F(X11DesktopEnvironmentTest, ActivatesOurOwnWindow) {
    QWidget window;
    window.setGeometry(300, 300, 200, 100);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return desktop.activeWindow() != 0 && window.isVisible(); }));
    xcb_window_t other = desktop.createWindow(QRect(900, 300, 200, 100), 0x996633, false);
    // The window manager focuses the new window by itself; asking for it too could leave its own
    // focusing pending until after ours.
    ASSERT_TRUE(waitUntil([&] { return desktop.activeWindow() == other; }));
    environment.activateApplication();
    EXPECT_TRUE(waitUntil([&] { return desktop.activeWindow() == window.winId(); }));
}

TEST_F(X11DesktopEnvironmentTest, ReportsThePointerInGlobalPoints) {
    struct Case {
        int x;
        int y;
        Point global;
    };
    // Physical pixels of the X screen; the left (primary) monitor is 1080 points high at 1x and 540
    // at 2x, the right one stays at 1x.
    double scale = QGuiApplication::primaryScreen()->devicePixelRatio();
    ASSERT_TRUE(scale == 1 || scale == 2);
    std::vector<Case> cases =
        scale == 2
            ? std::vector<Case>{{100, 180, {50, 450}}, {101, 181, {50.5, 449.5}}, {2000, 1079, {2000, -539}}}
            : std::vector<Case>{{100, 180, {100, 900}}, {2000, 1079, {2000, 1}}};
    for (Case c : cases) {
        ASSERT_EQ(runCommand("xdotool", {"mousemove", QString::number(c.x), QString::number(c.y)}).exitCode,
                  0);
        EXPECT_TRUE(waitUntil([&] { return environment.mouseLocation() == c.global; }));
    }
}

}  // namespace
}  // namespace kalbex
