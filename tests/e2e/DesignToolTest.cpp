// Measuring over the design tool (the fixture of tests/designtool/atspi): sizes on its canvas in
// canvas pixels with the badge on the label, screen units for any other program and when the user
// switches away while the tool is read, and screen units while the desktop's accessibility support is
// off, which the pass asks to turn on.

#include <gtest/gtest.h>

#include <QDir>

#include "designtool/atspi/FixtureProcess.h"
#include "e2e/E2eSupport.h"

namespace kalbex::e2e {
namespace {

// Copies the size of the layer under the pointer in one pass, then ends the pass.
std::string measureLayer(test::TestDesktop& desktop, QRect layer, const std::string& previous = {},
                         QImage* shot = nullptr) {
    const QPoint at = layer.center();
    if (!startPass(desktop, at.x(), at.y())) {
        return "no pass";
    }
    // The horizontal span reaches the layer's left edge once detection answered.
    if (!waitForPixel(desktop, layer.x() + 2, at.y(), measurementColor)) {
        return "no span";
    }
    xdotool({"key", "ctrl+c"});
    std::string copied = waitForClipboardChange(previous);
    if (shot) {
        *shot = screenshot();
    }
    xdotool({"key", "Escape"});
    waitForPixel(desktop, layer.x() + 2, at.y(), measurementColor, false);
    return copied;
}

// Whether any pixel of the image has the colour (0xRRGGBB) within the tolerance.
bool shows(const QImage& image, QRect area, std::uint32_t rgb, int tolerance) {
    for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), image.height() - 1); ++y) {
        for (int x = std::max(area.left(), 0); x <= std::min(area.right(), image.width() - 1); ++x) {
            if (similar(image.pixel(x, y) & 0xFFFFFF, rgb, tolerance)) {
                return true;
            }
        }
    }
    return false;
}

TEST(DesignTool, ALayerOnTheCanvasMeasuresInCanvasPixelsWithTheBadge) {
    test::TestDesktop desktop;
    ASSERT_TRUE(test::setAccessibilityEnabled(true));
    test::DesignToolFixture fixture;
    const QRect layer = fixture.waitForLayer();
    ASSERT_FALSE(layer.isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return desktop.activeWindow() != 0; }));
    Kalbex kalbex(seasoned(PixelUnits::logical));
    ASSERT_TRUE(kalbex.waitUntilReady());

    QImage shot;
    // 200 x 100 screen pixels at 200 % zoom: the layer's 100 x 50.
    EXPECT_EQ(measureLayer(desktop, layer, {}, &shot), "100 \u00D7 50 px");
    // The badge's blue square sits at the label's upper-right corner, next to the layer.
    const QRect nearLayer = layer.adjusted(-150, -150, 150, 150);
    EXPECT_TRUE(shows(shot, nearLayer, 0x18A0FB, 24));
    if (const char* folder = std::getenv("KALBEX_E2E_SHOTS")) {
        shot.save(QDir(folder).filePath(QStringLiteral("design-tool-pass.png")));
    }
}

TEST(DesignTool, AnotherProgramInFrontMeasuresInScreenUnits) {
    test::TestDesktop desktop;
    ASSERT_TRUE(test::setAccessibilityEnabled(true));
    test::DesignToolFixture other({QStringLiteral("--class"), QStringLiteral("sketchpad")});
    const QRect layer = other.waitForLayer();
    ASSERT_FALSE(layer.isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return desktop.activeWindow() != 0; }));
    Kalbex kalbex(seasoned(PixelUnits::logical));
    ASSERT_TRUE(kalbex.waitUntilReady());

    EXPECT_EQ(measureLayer(desktop, layer), "200 \u00D7 100 pt");
}

TEST(DesignTool, SwitchingAwayWhileTheToolIsReadMeasuresInScreenUnits) {
    test::TestDesktop desktop;
    ASSERT_TRUE(test::setAccessibilityEnabled(true));
    // The program switched to: the same picture in a window that is not the design tool.
    test::DesignToolFixture other({QStringLiteral("--class"), QStringLiteral("sketchpad")});
    ASSERT_FALSE(other.waitForLayer().isEmpty());
    test::DesignToolFixture fixture({QStringLiteral("--switch-to"), QString::number(other.window())});
    const QRect layer = fixture.waitForLayer();
    ASSERT_FALSE(layer.isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return desktop.activeWindow() == fixture.window(); }));
    Kalbex kalbex(seasoned(PixelUnits::logical));
    ASSERT_TRUE(kalbex.waitUntilReady());

    // Without the switch the same pass copies "100 × 50 px".
    EXPECT_EQ(measureLayer(desktop, layer), "200 \u00D7 100 pt");
}

TEST(DesignTool, WithAccessibilityOffThePassMeasuresScreenUnitsAndAsksToTurnItOn) {
    test::TestDesktop desktop;
    ASSERT_TRUE(test::setAccessibilityEnabled(false));
    test::DesignToolFixture fixture;
    const QRect layer = fixture.waitForLayer();
    ASSERT_FALSE(layer.isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return desktop.activeWindow() != 0; }));
    Kalbex kalbex(seasoned(PixelUnits::logical));
    ASSERT_TRUE(kalbex.waitUntilReady());

    const std::string first = measureLayer(desktop, layer);
    EXPECT_EQ(first, "200 \u00D7 100 pt");
    EXPECT_TRUE(test::waitUntil([] { return test::accessibilityEnabled(); }));
    // Turned on, the next pass reads the design tool.
    EXPECT_EQ(measureLayer(desktop, layer, first), "100 \u00D7 50 px");
    EXPECT_NE(kalbex.output().indexOf(QStringLiteral("accessibility")), -1);
}

}  // namespace
}  // namespace kalbex::e2e
