// The settings popup on a real desktop: the first launch opens it next to the tray icon by itself,
// a click elsewhere closes it, and the units chosen in it are those of the next copied size.

#include <gtest/gtest.h>

#include "e2e/E2eSupport.h"

namespace kalbex::e2e {
namespace {

using R = SampleScreen;

// Where the "Image pixels" card is inside the popup: a 1-pixel border and 14 of padding, the tab bar
// (40 + 2 × 4) and 10 below it, 4 above the content, the "Measure in" heading and 10 under it;
// then two cards of (312 − 12) / 2 side by side, whose pictures are some 90 high. Aiming at the
// middle of the second picture leaves room for any font.
constexpr QPoint imagePixelsCard(1 + 14 + 150 + 12 + 75, 1 + 14 + 48 + 10 + 4 + 14 + 10 + 45);

TEST(Settings, FirstLaunchOpensNextToTheTrayIconAndTheUnitsChosenThereAreCopied) {
    test::TestDesktop desktop;
    SampleScreen screen(desktop);
    Kalbex kalbex;  // a first launch
    ASSERT_TRUE(kalbex.waitUntilReady());
    std::optional<QPoint> icon;
    ASSERT_TRUE(test::waitUntil([&] { return (icon = trayIcon()).has_value(); }));

    // Above the icon of the bottom tray, with the icon under its span.
    std::optional<QRect> popup;
    ASSERT_TRUE(test::waitUntil([&] {
        popup = settingsPopup();
        return popup && popup->bottom() < icon->y() && icon->y() - popup->bottom() <= 40;
    })) << "popup at "
        << (popup ? popup->x() : -1) << "," << (popup ? popup->y() : -1) << ", icon at " << icon->x() << ","
        << icon->y();
    EXPECT_LE(popup->left(), icon->x());
    EXPECT_GE(popup->right(), icon->x());

    // A click elsewhere closes it.
    movePointer(R::area.x() + 10, R::area.y() + 10);
    xdotool({"click", "1"});
    ASSERT_TRUE(test::waitUntil([] { return !settingsPopup(); }));

    // Opened again from the icon, it switches to image pixels.
    movePointer(icon->x(), icon->y());
    xdotool({"click", "1"});
    ASSERT_TRUE(test::waitUntil([&] { return (popup = settingsPopup()).has_value(); }));
    const QPoint card = popup->topLeft() + imagePixelsCard;
    movePointer(card.x(), card.y());
    xdotool({"click", "1"});
    xdotool({"key", "Escape"});
    ASSERT_TRUE(test::waitUntil([] { return !settingsPopup(); }));

    const int y = R::rectangle.y() + 20;
    ASSERT_TRUE(startPass(desktop, R::rectangle.x() + 100, y));
    ASSERT_TRUE(waitForPixel(desktop, R::rectangle.x() + 2, y, measurementColor));
    xdotool({"key", "ctrl+c"});
    EXPECT_EQ(waitForClipboardChange(), "120 × 40 px");
}

}  // namespace
}  // namespace kalbex::e2e
