// The real kalbex on a Wayland desktop (sway, two outputs, the second at scale 2), driven from
// outside: the compositor's pointer through swaymsg, keys through wtype, the clipboard through
// wl-paste and the screen through grim.

#include <gtest/gtest.h>

#include <signal.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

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
constexpr int secondOutputX = 1920;        // its left edge in the layout
constexpr QRgb backgroundColor = 0xFFE8E8E8;
constexpr QRgb boxColor = 0xFF3366CC;

// A box on each output, in its physical pixels; odd sizes on the 2x one, which points cannot name.
constexpr QRect firstBox(700, 400, 200, 80);
constexpr QRect secondBox(801, 401, 151, 75);

bool pointerAt(int x, int y) {
    return test::pointerAt({x, y});
}

bool click() {
    return test::pointerButton("button1", true) && test::pointerButton("button1", false);
}

std::string clipboard() {
    return run("wl-paste", {"-n"}, 3s).output;
}

std::string waitForClipboardChange(const std::string& previous) {
    std::string text = previous;
    test::waitUntil(
        [&] {
            text = clipboard();
            return !text.empty() && text != previous;
        },
        10s);
    return text;
}

QImage screenshot(const QString& output) {
    QTemporaryDir dir;
    const QString path = dir.filePath("shot.png");
    if (run("grim", {"-o", output, path}).exitCode != 0) {
        return {};
    }
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

// The measurement colour (or a blend of it) at the pixel or one beside it: a hairline may fall on
// either side of a pixel boundary.
bool inked(const QImage& shot, QPoint at) {
    for (QPoint p : {at, at + QPoint(-1, 0), at + QPoint(0, -1)}) {
        if (shot.rect().contains(p)) {
            const QRgb c = shot.pixel(p);
            if (qRed(c) > 0xB0 && qGreen(c) < 0xA0 && qBlue(c) < 0xA0) {
                return true;
            }
        }
    }
    return false;
}

bool waitForInk(const QString& output, QPoint at, bool has = true) {
    return test::waitUntil([&] { return inked(screenshot(output), at) == has; }, 20s);
}

class WaylandPass : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        for (auto [output, box] : {std::pair{"HEADLESS-1", firstBox}, std::pair{"HEADLESS-2", secondBox}}) {
            QImage image(outputPixels, QImage::Format_RGB32);
            image.fill(backgroundColor);
            QPainter(&image).fillRect(box, QColor::fromRgb(boxColor));
            ASSERT_TRUE(test::showBackground(output, image));
            ASSERT_TRUE(
                test::waitUntil([&] { return screenshot(output).pixel(box.center()) == boxColor; }, 20s))
                << output << " does not show the fixture";
        }
    }

    HeldKeyboard keyboard;
};

// The pass starts with the pointer resting inside the box: the test desktop draws the pointer into
// the screen's image, where it would be measured unless it is hidden before the copy.
TEST_F(WaylandPass, CtrlCCopiesTheSizeInPointsAndOnTheScaledOutputInPixels) {
    struct Case {
        const char* output;
        PixelUnits units;
        QRect box;
        QPoint pointer;  // where the pass starts and measures, in the layout (logical)
        QPoint pixel;    // where the span is drawn then, in the output's pixels
        std::string text;
    } cases[] = {
        {"HEADLESS-1", PixelUnits::logical, firstBox, {800, 440}, {firstBox.x() + 5, 440}, "200 × 80 pt"},
        {"HEADLESS-2",
         PixelUnits::backing,
         secondBox,
         {secondOutputX + 438, 219},
         {secondBox.x() + 5, 438},
         "151 × 75 px"},
    };
    std::string previous;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        WaylandKalbex kalbex(c.units);
        ASSERT_TRUE(kalbex.waitUntilReady());
        ASSERT_TRUE(pointerAt(c.pointer.x(), c.pointer.y()));
        ASSERT_TRUE(kalbex.activate());
        ASSERT_TRUE(waitForInk(c.output, c.pixel)) << "no measurement drawn";
        type({"-M", "ctrl", "c", "-m", "ctrl"});
        previous = waitForClipboardChange(previous);
        EXPECT_EQ(previous, c.text);
        type({"-k", "Escape"});
        EXPECT_TRUE(waitForInk(c.output, c.pixel, false)) << "the pass did not end";
        EXPECT_EQ(clipboard(), c.text) << "the copied text is no longer served after the pass";
    }
}

// The arrow below and right of the pointer's tip, over the fixture's light grey: dark pixels there
// are the compositor's pointer (the crosshair's red lines run through the tip).
bool arrowShown(const QImage& shot, QPoint tip) {
    for (int y = tip.y() + 2; y < tip.y() + 14; ++y) {
        for (int x = tip.x() + 1; x < tip.x() + 8; ++x) {
            const QRgb c = shot.pixel(x, y);
            if (std::max({qRed(c), qGreen(c), qBlue(c)}) < 0x40) {
                return true;
            }
        }
    }
    return false;
}

// A pass hides the pointer before it copies the screen and keeps it hidden while it draws its own
// crosshair; the zoom tool shows it again.
TEST_F(WaylandPass, ThePointerIsHiddenDuringThePassAndShownAgainByTheZoomTool) {
    WaylandKalbex kalbex(PixelUnits::logical);
    ASSERT_TRUE(kalbex.waitUntilReady());
    const QPoint tip(300, 900);
    ASSERT_TRUE(pointerAt(tip.x(), tip.y()));
    ASSERT_TRUE(arrowShown(screenshot("HEADLESS-1"), tip)) << "the desktop draws no pointer to hide";
    ASSERT_TRUE(kalbex.activate());
    ASSERT_TRUE(waitForInk("HEADLESS-1", {tip.x(), tip.y() + 40})) << "no crosshair drawn";
    EXPECT_FALSE(arrowShown(screenshot("HEADLESS-1"), tip));
    type({"z"});
    EXPECT_TRUE(test::waitUntil([&] { return arrowShown(screenshot("HEADLESS-1"), tip); }, 10s));
    type({"-k", "Escape"});
}

TEST(WaylandStart, WithoutACompositorToReachItExitsWithTheReason) {
    QProcess kalbex;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("WAYLAND_DISPLAY", "/nonexistent/wayland-9");
    environment.remove("QT_QPA_PLATFORM");
    environment.remove("DISPLAY");  // with one it would run on X11
    kalbex.setProcessEnvironment(environment);
    kalbex.setProcessChannelMode(QProcess::MergedChannels);
    kalbex.start(KALBEX_PROGRAM, {});
    ASSERT_TRUE(kalbex.waitForFinished(20000));
    EXPECT_EQ(kalbex.exitStatus(), QProcess::NormalExit) << "it crashed";
    EXPECT_EQ(kalbex.exitCode(), 1);
    EXPECT_NE(kalbex.readAll().indexOf("kalbex: "), -1);
}

// A compositor's binding names the socket by its bare name, a terminal may export its whole path: both
// reach the one running Kalbex, which a later start hands its command to and ends.
TEST(WaylandStart, OneInstancePerCompositorSocketHoweverItIsSpelled) {
    WaylandKalbex kalbex;
    ASSERT_TRUE(kalbex.waitUntilReady());
    const QString socket = kalbex.environment().value("WAYLAND_DISPLAY");
    ASSERT_TRUE(socket.startsWith('/')) << "the test desktop exports the socket's path";
    // The bare name is looked up in the runtime folder.
    ASSERT_TRUE(QFile::link(socket, kalbex.runtimeFolder() + "/wayland-linked"));

    QProcess later;
    QProcessEnvironment environment = kalbex.environment();
    environment.insert("WAYLAND_DISPLAY", "wayland-linked");
    later.setProcessEnvironment(environment);
    later.setProcessChannelMode(QProcess::MergedChannels);
    later.start(KALBEX_PROGRAM, {});
    const bool ended = test::waitUntil([&] { return later.state() == QProcess::NotRunning; }, 20s);
    if (!ended) {
        later.kill();
        later.waitForFinished();
    }
    EXPECT_TRUE(ended) << "a second instance runs: " << later.readAll().toStdString();
    EXPECT_EQ(later.exitCode(), 0) << later.readAll().toStdString();
    EXPECT_EQ(QDir(kalbex.runtimeFolder()).entryList({"kalbex-wayland-*.socket"}, QDir::System).size(), 1);
}

// The columns of a row drawn in the measurement colour.
std::vector<int> inkedColumns(const QImage& shot, int row) {
    std::vector<int> columns;
    for (int x = 0; x < shot.width(); ++x) {
        const QRgb c = shot.pixel(x, row);
        if (qRed(c) > 0xB0 && qGreen(c) < 0xA0 && qBlue(c) < 0xA0) {
            columns.push_back(x);
        }
    }
    return columns;
}

// On the 2x output an arrow moves the pointer by half a point: the compositor's pointer is moved
// there (a virtual pointer), reports the half point back, and the crosshair follows pixel by pixel.
TEST_F(WaylandPass, EachArrowPressMovesThePointerOnePhysicalPixelOnTheScaledOutput) {
    WaylandKalbex kalbex(PixelUnits::logical);
    ASSERT_TRUE(kalbex.waitUntilReady());
    ASSERT_TRUE(pointerAt(secondOutputX + 100, 450));
    ASSERT_TRUE(kalbex.activate());
    ASSERT_TRUE(pointerAt(secondOutputX + 200, 300));
    // The crosshair's vertical line crosses row 100, far above the pointer, at the pointer's column.
    constexpr int row = 100;
    auto column = [&](int expected) {
        std::vector<int> columns;
        test::waitUntil(
            [&] {
                columns = inkedColumns(screenshot("HEADLESS-2"), row);
                return columns == std::vector<int>{expected};
            },
            10s);
        return columns;
    };
    ASSERT_EQ(column(400), std::vector<int>{400});
    struct Step {
        const char* key;
        int presses;
        int column;
    } steps[] = {{"Right", 1, 401}, {"Right", 3, 404}, {"Left", 2, 402}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.key);
        QStringList keys;
        for (int i = 0; i < step.presses; ++i) {
            keys << "-k" << step.key;
        }
        type(keys);
        EXPECT_EQ(column(step.column), std::vector<int>{step.column});
    }
    type({"-k", "Escape"});
}

TEST_F(WaylandPass, APinnedBoxStaysDrawnClicksAndKeysGoThroughAndALaterPassMeasuresThroughIt) {
    QProcess window;
    window.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "wayland");
    window.setProcessEnvironment(environment);
    window.start(KALBEX_CLICK_LOG, {});
    std::string log;
    auto logged = [&](const char* what) {
        return test::waitUntil(
            [&] {
                log += window.readAllStandardOutput().toStdString();
                return log.find(what) != std::string::npos;
            },
            20s);
    };
    ASSERT_TRUE(logged("ready"));
    // Beside the box, floating, so the fixture stays visible; the compositor maps the window a
    // moment after the program showed it.
    const QStringList placement = {"[app_id=\"kalbex-click-log\"]",
                                   "floating",
                                   "enable,",
                                   "resize",
                                   "set",
                                   "300",
                                   "200,",
                                   "move",
                                   "position",
                                   "1400",
                                   "700"};
    ASSERT_TRUE(test::waitUntil([&] { return run("swaymsg", placement).exitCode == 0; }, 20s));

    WaylandKalbex kalbex(PixelUnits::logical);
    ASSERT_TRUE(kalbex.waitUntilReady());
    const QPoint inside(800, 440);
    ASSERT_TRUE(pointerAt(inside.x(), inside.y()));
    ASSERT_TRUE(kalbex.activate());
    ASSERT_TRUE(waitForInk("HEADLESS-1", {firstBox.x() + 5, inside.y()}));
    type({"p"});
    const QPoint outline(firstBox.x(), firstBox.y() + 10);
    ASSERT_TRUE(waitForInk("HEADLESS-1", outline)) << "nothing pinned";
    type({"-k", "Escape"});
    ASSERT_TRUE(waitForInk("HEADLESS-1", {firstBox.x() + 50, inside.y()}, false)) << "the pass did not end";

    // The overlay lets the click through to the window below it.
    log.clear();
    ASSERT_TRUE(pointerAt(1550, 800));
    ASSERT_TRUE(click());
    EXPECT_TRUE(logged("press")) << "the click did not reach the window below the overlay";
    type({"x"});
    EXPECT_TRUE(logged("key x")) << "the overlay kept the keyboard after the pass";
    const QImage after = screenshot("HEADLESS-1");
    EXPECT_TRUE(inked(after, outline)) << "the pinned outline is gone";
    EXPECT_TRUE(inked(after, {firstBox.right(), firstBox.y() + 10}));

    // The next pass measures the box itself, not the outline drawn over its edges. A Ctrl-click on
    // empty space deselects, so that Ctrl+C copies the measurement under the pointer.
    ASSERT_TRUE(pointerAt(300, 900));
    ASSERT_TRUE(kalbex.activate());
    ASSERT_TRUE(waitForInk("HEADLESS-1", {305, 900}));
    QProcess ctrl;
    ctrl.start("wtype", {"-M", "ctrl", "-s", "1500", "-m", "ctrl"});
    test::waitUntil([] { return false; }, 500ms);
    ASSERT_TRUE(click());
    ctrl.waitForFinished();
    ASSERT_TRUE(pointerAt(inside.x(), inside.y()));
    ASSERT_TRUE(waitForInk("HEADLESS-1", {firstBox.x() + 5, inside.y()}));
    const std::string before = clipboard();
    type({"-M", "ctrl", "c", "-m", "ctrl"});
    EXPECT_EQ(waitForClipboardChange(before), "200 × 80 pt");
    type({"-k", "Escape"});

    window.kill();
    window.waitForFinished();
}

}  // namespace
}  // namespace kalbex
