// The tool palette and the tolerance panel of the real kalbex on the Wayland test desktop (sway,
// two outputs, the second at scale 2): layer surfaces of their own above the pass's overlays, seen
// through grim and clicked through the compositor's pointer.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <string>

#include "e2e/wayland/support/WaylandKalbex.h"
#include "platform/wayland/support/WaylandTestDesktop.h"
#include "preferences/PreferenceValues.h"

namespace kalbex {
namespace {

using test::HeldKeyboard;
using test::pointerAt;
using test::run;
using test::type;
using test::WaylandKalbex;

using namespace std::chrono_literals;

constexpr QSize outputPixels(1920, 1080);  // both outputs; the second is 960 x 540 logical
constexpr int secondOutputX = 1920;
// Dark, so the light glass stands out.
constexpr QRgb backgroundColor = 0xFF202020;
constexpr QRgb boxColor = 0xFF3366CC;
constexpr QRect box(1300, 300, 200, 80);  // on the first output

QImage screenshot(const QString& output) {
    QTemporaryDir dir;
    const QString path = dir.filePath("shot.png");
    if (run("grim", {"-o", output, path}).exitCode != 0) {
        return {};
    }
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

// The glass is light over the dark background.
bool isGlass(const QImage& shot, QPoint p) {
    if (!shot.rect().contains(p)) {
        return false;
    }
    const QRgb c = shot.pixel(p);
    return qRed(c) > 150 && qGreen(c) > 150 && qBlue(c) > 150;
}

bool waitForGlass(const QString& output, QPoint p, bool shown = true,
                  std::chrono::milliseconds timeout = 20s) {
    return test::waitUntil([&] { return isGlass(screenshot(output), p) == shown; }, timeout);
}

// The palette (502 x 72 points, 20 above the bottom, centred) on an output of `logical` size, in
// the output's logical coordinates.
QRect paletteOn(QSize logical) {
    return {logical.width() / 2 - 251, logical.height() - 20 - 72, 502, 72};
}

// A point on the palette's glass left of the first slot, and the centre of a tool's button.
QPoint paletteGlass(const QRect& palette) {
    return palette.topLeft() + QPoint(11, 36);
}
QPoint paletteButton(const QRect& palette, int index) {
    return palette.topLeft() + QPoint(13 + 68 * index + 34, 36);
}

class WaylandPanels : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        for (const char* output : {"HEADLESS-1", "HEADLESS-2"}) {
            QImage image(outputPixels, QImage::Format_RGB32);
            image.fill(backgroundColor);
            if (QString(output) == "HEADLESS-1") {
                QPainter(&image).fillRect(box, QColor::fromRgb(boxColor));
            }
            ASSERT_TRUE(test::showBackground(output, image));
            ASSERT_TRUE(
                test::waitUntil([&] { return screenshot(output).pixel(10, 10) == backgroundColor; }, 20s))
                << output << " does not show the fixture";
        }
    }

    HeldKeyboard keyboard;
};

// At the bottom centre of the output under the pointer, at its scale, and on no other output.
TEST_F(WaylandPanels, ThePaletteShowsAtTheBottomCentreOfTheOutputUnderThePointer) {
    struct Output {
        const char* name;
        QSize logical;
        int scale;
    };
    const Output first{"HEADLESS-1", {1920, 1080}, 1};
    const Output second{"HEADLESS-2", {960, 540}, 2};
    struct Case {
        Output output;
        Output other;
        QPoint pointer;  // in the layout
    } cases[] = {
        {first, second, {400, 300}},
        {second, first, {secondOutputX + 100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output.name);
        const int scale = c.output.scale;
        WaylandKalbex kalbex;
        ASSERT_TRUE(kalbex.waitUntilReady());
        ASSERT_TRUE(pointerAt(c.pointer));
        ASSERT_TRUE(kalbex.activate());
        const QRect palette = paletteOn(c.output.logical);
        const QPoint glass = paletteGlass(palette) * scale;
        ASSERT_TRUE(waitForGlass(c.output.name, glass)) << "no palette";
        const QImage shot = screenshot(c.output.name);
        // The glass spans the palette's width and ends where the palette does.
        EXPECT_TRUE(isGlass(shot, QPoint(palette.right() - 11, palette.center().y()) * scale));
        EXPECT_FALSE(isGlass(shot, QPoint(palette.left() - 6, palette.center().y()) * scale));
        EXPECT_FALSE(isGlass(shot, QPoint(palette.center().x(), palette.top() - 6) * scale));
        EXPECT_FALSE(isGlass(shot, QPoint(palette.center().x(), palette.bottom() + 8) * scale));
        EXPECT_FALSE(
            isGlass(screenshot(c.other.name), paletteGlass(paletteOn(c.other.logical)) * c.other.scale))
            << "a palette on the other output too";
        type({"-k", "Escape"});
        EXPECT_TRUE(waitForGlass(c.output.name, glass, false)) << "the palette stayed after the pass";
    }
}

// The measurement colour (or a blend of it) at the pixel or one beside it.
bool inked(const QImage& shot, QPoint at) {
    for (QPoint p : {at, at + QPoint(0, -1), at + QPoint(0, 1)}) {
        if (shot.rect().contains(p)) {
            const QRgb c = shot.pixel(p);
            if (qRed(c) > 0xB0 && qGreen(c) < 0xA0 && qBlue(c) < 0xA0) {
                return true;
            }
        }
    }
    return false;
}

// The H-guide tool's button, clicked while the overlay keeps the keyboard: the next click on the
// overlay leaves only a horizontal guide across the display, where the distance tool would keep
// both spans through the click point.
TEST_F(WaylandPanels, AClickOnAToolButtonSwitchesTheToolAndTheNextClickUsesIt) {
    WaylandKalbex kalbex;
    ASSERT_TRUE(kalbex.waitUntilReady());
    ASSERT_TRUE(pointerAt({400, 300}));
    ASSERT_TRUE(kalbex.activate());
    const QRect palette = paletteOn({1920, 1080});
    ASSERT_TRUE(waitForGlass("HEADLESS-1", paletteGlass(palette)));
    ASSERT_TRUE(pointerAt(paletteButton(palette, 2)));
    ASSERT_TRUE(test::pointerButton("button1", true) && test::pointerButton("button1", false));

    constexpr int row = 600;
    ASSERT_TRUE(pointerAt({400, row}));
    ASSERT_TRUE(test::pointerButton("button1", true) && test::pointerButton("button1", false));
    const QPoint away(1000, 200);
    ASSERT_TRUE(pointerAt(away));
    // Drawn where the pointer went: the overlay's marks have left the guide's row.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const QImage shot = screenshot("HEADLESS-1");
            for (int d = -6; d <= 6; ++d) {
                if (inked(shot, away + QPoint(d, 0)) || inked(shot, away + QPoint(0, d))) {
                    return true;
                }
            }
            return false;
        },
        10s));
    EXPECT_TRUE(test::waitUntil(
        [&] {
            const QImage shot = screenshot("HEADLESS-1");
            return inked(shot, {60, row}) && inked(shot, {1860, row});
        },
        10s))
        << "no guide across the display";
    // The distance tool would have kept the span through the click point down to the bottom too.
    EXPECT_FALSE(inked(screenshot("HEADLESS-1"), {400, 900})) << "a measurement, not a guide";
    type({"-k", "Escape"});
}

TEST_F(WaylandPanels, TheToleranceKeyShowsThePanelWhichGoesByItself) {
    WaylandKalbex kalbex;
    ASSERT_TRUE(kalbex.waitUntilReady());
    ASSERT_TRUE(pointerAt({400, 300}));
    ASSERT_TRUE(kalbex.activate());
    ASSERT_TRUE(waitForGlass("HEADLESS-1", paletteGlass(paletteOn({1920, 1080}))));
    // 296 x 68 points, centred, 12 above the palette.
    const QRect panel(960 - 148, 1080 - 104 - 68, 296, 68);
    const QPoint glass = panel.topLeft() + QPoint(12, 34);
    ASSERT_FALSE(isGlass(screenshot("HEADLESS-1"), glass));
    type({"-k", "plus"});
    ASSERT_TRUE(waitForGlass("HEADLESS-1", glass)) << "no tolerance panel";
    EXPECT_FALSE(isGlass(screenshot("HEADLESS-1"), panel.topLeft() + QPoint(-6, 34)));
    // Gone by itself a moment after the step, while the pass goes on.
    EXPECT_TRUE(waitForGlass("HEADLESS-1", glass, false, 10s));
    EXPECT_TRUE(isGlass(screenshot("HEADLESS-1"), paletteGlass(paletteOn({1920, 1080}))));
    type({"-k", "Escape"});
}

}  // namespace
}  // namespace kalbex
