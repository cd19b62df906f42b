// What floats over a pass: the tool palette, the tolerance panel and the zoom lens.

#include <gtest/gtest.h>

#include <chrono>

#include "e2e/E2eSupport.h"

namespace kalbex::e2e {
namespace {

using namespace std::chrono_literals;
using R = SampleScreen;

// A shown window of ours by its title, where it is on the screen.
std::optional<QRect> shownWindow(const QString& title) {
    auto found = tool(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^" + title + "$"});
    const QString id = QString::fromStdString(found.output).trimmed().section('\n', 0, 0);
    if (found.exitCode != 0 || id.isEmpty()) {
        return std::nullopt;
    }
    auto geometry = tool(QStringLiteral("xdotool"), {"getwindowgeometry", "--shell", id});
    QRect r;
    for (const QString& line : QString::fromStdString(geometry.output).split('\n')) {
        const QString value = line.section('=', 1);
        if (line.startsWith("X=")) {
            r.moveLeft(value.toInt());
        } else if (line.startsWith("Y=")) {
            r.moveTop(value.toInt());
        } else if (line.startsWith("WIDTH=")) {
            r.setWidth(value.toInt());
        } else if (line.startsWith("HEIGHT=")) {
            r.setHeight(value.toInt());
        }
    }
    return r.isValid() ? std::optional(r) : std::nullopt;
}

// The glass is light over the black root.
bool isGlass(test::TestDesktop& desktop, QPoint p) {
    const std::uint32_t rgb = desktop.screenPixel(p.x(), p.y());
    return ((rgb >> 16) & 0xFF) > 150 && ((rgb >> 8) & 0xFF) > 150 && (rgb & 0xFF) > 150;
}

// A point on the palette's glass between the icons and the lower edge, left of the first slot.
QPoint paletteGlass(const QRect& palette) {
    return palette.topLeft() + QPoint(11, 36);
}

// The centre of the palette's button for the tool at `index`.
QPoint paletteButton(const QRect& palette, int index) {
    return palette.topLeft() + QPoint(13 + 68 * index + 34, 36);
}

TEST(Panels, APaletteClickSwitchesTheToolAndTheNextMeasurementUsesIt) {
    test::TestDesktop desktop;
    SampleScreen screen(desktop);
    Kalbex kalbex(seasoned());
    ASSERT_TRUE(kalbex.waitUntilReady());
    ASSERT_TRUE(startPass(desktop, 500, 400));

    std::optional<QRect> palette;
    ASSERT_TRUE(test::waitUntil([&] { return (palette = shownWindow("Kalbex tools")).has_value(); }));
    // Bottom centre of the left monitor, which holds the pointer.
    EXPECT_EQ(palette->size(), QSize(502, 72));
    EXPECT_EQ(palette->left() + palette->width() / 2, 960);
    EXPECT_GT(palette->top(), 900);
    ASSERT_TRUE(test::waitUntil([&] { return isGlass(desktop, paletteGlass(*palette)); }));

    // The area button, clicked while the overlay holds the keyboard, then an area dragged around
    // the rectangle shrinks to it.
    xdotool({"mousemove", QString::number(paletteButton(*palette, 1).x()),
             QString::number(paletteButton(*palette, 1).y()), "click", "1"});
    const QRect r = R::rectangle;
    movePointer(r.x() - 10, r.y() - 10);
    xdotool({"mousedown", "1", "mousemove", QString::number(r.right() + 11), QString::number(r.bottom() + 11),
             "mouseup", "1"});
    ASSERT_TRUE(waitForPixel(desktop, r.x() - 1, r.y() + 10, measurementColor));
    xdotool({"key", "ctrl+c"});
    EXPECT_EQ(waitForClipboardChange(), "120 × 40 pt");
}

TEST(Panels, SpaceHidesThePaletteWhileHeld) {
    test::TestDesktop desktop;
    SampleScreen screen(desktop);
    Kalbex kalbex(seasoned());
    ASSERT_TRUE(kalbex.waitUntilReady());
    ASSERT_TRUE(startPass(desktop, 500, 400));
    std::optional<QRect> palette;
    ASSERT_TRUE(test::waitUntil([&] { return (palette = shownWindow("Kalbex tools")).has_value(); }));
    const QPoint glass = paletteGlass(*palette);
    ASSERT_TRUE(test::waitUntil([&] { return isGlass(desktop, glass); }));

    xdotool({"keydown", "space"});
    EXPECT_TRUE(test::waitUntil([&] { return !isGlass(desktop, glass); }));
    xdotool({"keyup", "space"});
    EXPECT_TRUE(test::waitUntil([&] { return isGlass(desktop, glass); }));
    xdotool({"key", "Escape"});
    EXPECT_TRUE(test::waitUntil([&] { return !shownWindow("Kalbex tools"); }));
}

TEST(Panels, TheToleranceKeyShowsThePanelWhichGoesByItself) {
    test::TestDesktop desktop;
    SampleScreen screen(desktop);
    Kalbex kalbex(seasoned());
    ASSERT_TRUE(kalbex.waitUntilReady());
    ASSERT_TRUE(startPass(desktop, 500, 400));

    xdotool({"key", "plus"});
    std::optional<QRect> panel;
    ASSERT_TRUE(test::waitUntil([&] { return (panel = shownWindow("Kalbex tolerance")).has_value(); }));
    EXPECT_EQ(panel->size(), QSize(296, 68));
    EXPECT_EQ(panel->left() + panel->width() / 2, 960);
    const QPoint glass = panel->topLeft() + QPoint(12, 34);
    EXPECT_TRUE(test::waitUntil([&] { return isGlass(desktop, glass); }));
    // Gone by itself, a moment after the last step.
    EXPECT_TRUE(test::waitUntil([&] { return !shownWindow("Kalbex tolerance"); }, 20s));
    EXPECT_FALSE(isGlass(desktop, glass));
}

TEST(Panels, TheZoomLensShowsTheScreenMagnifiedNextToThePointer) {
    test::TestDesktop desktop;
    SampleScreen screen(desktop);
    Kalbex kalbex(seasoned());
    ASSERT_TRUE(kalbex.waitUntilReady());
    ASSERT_TRUE(startPass(desktop, 500, 400));
    xdotool({"key", "z"});
    // Two pixels left of the one-pixel line: at 4x the line is a band 4 pixels wide, 8 pixels right
    // of the lens centre; the lens sits 24 points right of and below the pointer.
    const QPoint pointer(R::lineColumn - 2, 400);
    movePointer(pointer.x(), pointer.y());
    const QPoint centre = pointer + QPoint(24 + 120, 24 + 120);
    ASSERT_TRUE(waitForPixel(desktop, centre.x() + 9, centre.y() + 20, R::ink));
    QImage shot = screenshot();
    for (int dx : {8, 9, 10, 11}) {
        EXPECT_TRUE(similar(shot.pixel(centre.x() + dx, centre.y() + 20) & 0xFFFFFF, R::ink)) << dx;
    }
    for (int dx : {4, 7, 12, 15}) {
        EXPECT_TRUE(similar(shot.pixel(centre.x() + dx, centre.y() + 20) & 0xFFFFFF, R::background)) << dx;
    }
    // Moving on takes the lens along.
    movePointer(pointer.x() - 4, pointer.y());
    EXPECT_TRUE(waitForPixel(desktop, centre.x() - 4 + 8 + 16 + 1, centre.y() + 20, R::ink));
}

}  // namespace
}  // namespace kalbex::e2e
