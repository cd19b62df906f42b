// Measuring on a 1.5x monitor beside a 2x one: one-pixel lines at odd physical positions, a box
// measured with a dragged area, and arrow steps of one physical pixel.

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "e2e/E2eSupport.h"

namespace kalbex::e2e {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t background = 0xE8E8E8;
constexpr std::uint32_t ink = 0x222222;
constexpr std::uint32_t blue = 0x3366CC;

// The same sample on each monitor, at odd physical positions relative to the monitor's left edge:
// a full-width one-pixel row, a full-height one-pixel column and a 150 x 150 box.
struct OddLines {
    static constexpr int row = 151;
    static constexpr int column = 151;
    static constexpr QRect box{451, 451, 150, 150};

    OddLines(test::TestDesktop& desktop, int left) : desktop(desktop) {
        windows.push_back(desktop.createWindow({left + 101, 101, 800, 100}, background));
        desktop.createChild(windows.back(), {0, row - 101, 800, 1}, ink);
        windows.push_back(desktop.createWindow({left + 101, 301, 100, 600}, background));
        desktop.createChild(windows.back(), {column - 101, 0, 1, 600}, ink);
        windows.push_back(desktop.createWindow({left + 301, 301, 500, 500}, background));
        desktop.createChild(windows.back(), box.translated(-301, -301), blue);
        EXPECT_TRUE(waitForPixel(desktop, left + box.x(), box.y(), blue));
        EXPECT_TRUE(waitForPixel(desktop, left + column, 500, ink));
    }
    ~OddLines() {
        for (xcb_window_t w : windows) {
            desktop.destroyWindow(w);
        }
    }

    test::TestDesktop& desktop;
    std::vector<xcb_window_t> windows;
};

// Drawn in the measurement colour at (x, y) or just above or left of it: a hairline on a pixel
// boundary covers the pixel before it on some scales, and may blend.
bool waitForMeasurementInk(test::TestDesktop& desktop, int x, int y) {
    auto inked = [&](int px, int py) {
        const std::uint32_t c = desktop.screenPixel(px, py);
        return (c >> 16) > 0xB0 && ((c >> 8) & 0xFF) < 0xA0;
    };
    return test::waitUntil([&] { return inked(x, y) || inked(x, y - 1) || inked(x - 1, y); }, 20s);
}

QPoint pointer() {
    const auto result = tool(QStringLiteral("xdotool"), {"getmouselocation"});
    const auto m = QRegularExpression(QStringLiteral("x:(-?\\d+) y:(-?\\d+)"))
                       .match(QString::fromStdString(result.output));
    return m.hasMatch() ? QPoint(m.captured(1).toInt(), m.captured(2).toInt()) : QPoint(-1, -1);
}

bool waitForPointer(QPoint expected) {
    return test::waitUntil([&] { return pointer() == expected; }, 10s);
}

class ScaledMonitors : public testing::TestWithParam<int> {
  protected:
    // The monitor's left edge on the X screen: the 1.5x one at 0, the 2x one at 1920.
    int left() const { return GetParam(); }
};

TEST_P(ScaledMonitors, OnePixelLinesAndABoxMeasureTheirExactPixelSize) {
    test::TestDesktop desktop;
    OddLines lines(desktop, left());
    Kalbex kalbex(seasoned(PixelUnits::backing), QStringLiteral("left=1.5;right=2"));
    ASSERT_TRUE(kalbex.waitUntilReady());

    struct Case {
        QPoint at;         // the pointer, physical, relative to the monitor
        QPoint spanPixel;  // a pixel the measured span covers once detection answered
        const char* text;
    } cases[] = {
        {{501, OddLines::row}, {105, OddLines::row}, "800 × 1 px"},
        {{OddLines::column, 601}, {OddLines::column, 305}, "1 × 600 px"},
    };
    std::string previous;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The pass starts beside the line; the pointer then moves onto it, as a hand would.
        ASSERT_TRUE(startPass(desktop, left() + c.at.x() + 20, c.at.y() + 20));
        movePointer(left() + c.at.x(), c.at.y());
        ASSERT_TRUE(waitForMeasurementInk(desktop, left() + c.spanPixel.x(), c.spanPixel.y()));
        xdotool({"key", "ctrl+c"});
        previous = waitForClipboardChange(previous);
        EXPECT_EQ(previous, c.text);
        xdotool({"key", "Escape"});
        ASSERT_TRUE(waitForPixel(desktop, left() + c.at.x() + 25, c.at.y() + 20, measurementColor, false));
    }

    const QRect box = OddLines::box.translated(left(), 0);
    ASSERT_TRUE(startPass(desktop, box.x() - 10, box.y() - 10));
    xdotool({"key", "a"});
    xdotool({"mousedown", "1", "mousemove", QString::number(box.right() + 11),
             QString::number(box.bottom() + 11), "mouseup", "1"});
    // The selection's outline hugs the box, not the dragged corners.
    ASSERT_TRUE(waitForMeasurementInk(desktop, box.x() - 1, box.y() + 40));
    xdotool({"key", "ctrl+c"});
    EXPECT_EQ(waitForClipboardChange(previous), "150 × 150 px");
}

TEST_P(ScaledMonitors, EachArrowPressMovesThePointerOnePhysicalPixel) {
    test::TestDesktop desktop;
    OddLines lines(desktop, left());
    Kalbex kalbex(seasoned(PixelUnits::backing), QStringLiteral("left=1.5;right=2"));
    ASSERT_TRUE(kalbex.waitUntilReady());

    const QPoint start(left() + 701, 651);
    ASSERT_TRUE(startPass(desktop, start.x(), start.y()));
    struct Step {
        const char* key;
        QPoint after;
    } steps[] = {
        {"Right", start + QPoint(10, 0)}, {"Left", start},
        {"Left", start - QPoint(10, 0)},  {"Down", start + QPoint(-10, 10)},
        {"Up", start - QPoint(10, 0)},    {"shift+Up", start - QPoint(10, 10)},
    };
    for (const Step& s : steps) {
        // As fast as the keys can come: later presses may arrive before the motion of an
        // earlier step.
        xdotool({"key", "--delay", "0", "--repeat", "10", s.key});
        EXPECT_TRUE(waitForPointer(s.after))
            << s.key << ": the pointer is at " << pointer().x() << "," << pointer().y() << ", not "
            << s.after.x() << "," << s.after.y();
    }
}

INSTANTIATE_TEST_SUITE_P(OneAndAHalfAndDouble, ScaledMonitors, testing::Values(0, 1920),
                         [](const auto& info) { return info.param == 0 ? "OneAndAHalf" : "Double"; });

}  // namespace
}  // namespace kalbex::e2e
