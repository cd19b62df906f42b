#include <gtest/gtest.h>

#include "platform/x11/X11DesktopEnvironment.h"

namespace kalbex {
namespace {

// The unit programs run Qt on the offscreen platform: not an X11 session.
TEST(X11DesktopEnvironment, OffX11ThereIsNoCapturePermissionAndNothingToRestore) {
    X11DesktopEnvironment desktop;
    EXPECT_FALSE(desktop.hasScreenCapturePermission());
    desktop.rememberFrontmostApplication();
    EXPECT_FALSE(desktop.previousWindow());
    desktop.setCursorHidden(true);
    desktop.restorePreviousApplication();
}

}  // namespace
}  // namespace kalbex
