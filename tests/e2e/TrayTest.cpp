// The tray icon: a right click starts a pass, a left click shows and hides the settings.

#include <gtest/gtest.h>

#include "e2e/E2eSupport.h"

namespace kalbex::e2e {
namespace {

bool settingsShown() {
    return settingsPopup().has_value();
}

TEST(Tray, LeftClickTogglesTheSettingsAndRightClickStartsAPass) {
    test::TestDesktop desktop;
    PreferenceValues values;
    values.onboardingComplete = true;
    Kalbex kalbex(values);
    ASSERT_TRUE(kalbex.waitUntilReady());
    std::optional<QPoint> icon;
    ASSERT_TRUE((icon = settledTrayIcon()).has_value());
    EXPECT_FALSE(settingsShown()) << "nothing opens after the first launch";

    movePointer(icon->x(), icon->y());
    xdotool({"click", "1"});
    EXPECT_TRUE(test::waitUntil(settingsShown));
    xdotool({"click", "1"});
    EXPECT_TRUE(test::waitUntil([] { return !settingsShown(); }));

    xdotool({"click", "3"});
    EXPECT_TRUE(waitForPixel(desktop, icon->x() + 5, icon->y(), measurementColor)) << "no pass";
}

}  // namespace
}  // namespace kalbex::e2e
