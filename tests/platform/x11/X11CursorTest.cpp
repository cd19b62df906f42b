// Also runs with the first monitor at 2x (marker for the build: KALBEX_RUN_SCALED).

#include "platform/x11/X11Cursor.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>

#include "platform/x11/support/TestDesktop.h"

namespace kalbex {
namespace {

using test::runCommand;
using test::waitUntil;

QPoint pointerLocation() {
    auto result = runCommand("xdotool", {"getmouselocation"});
    auto match = QRegularExpression("x:(-?\\d+) y:(-?\\d+)").match(QString::fromStdString(result.output));
    return match.hasMatch() ? QPoint(match.captured(1).toInt(), match.captured(2).toInt()) : QPoint(-1, -1);
}

TEST(X11Cursor, MovesToThePhysicalPixelOfAGlobalPoint) {
    double scale = QGuiApplication::primaryScreen()->devicePixelRatio();
    struct Case {
        Point global;
        QPoint physical;
    };
    // The primary (left) monitor is 1920x1080 pixels: 1080 points high at 1x, 540 at 2x. The right
    // monitor stays at 1x and physical x 1920.
    std::vector<Case> cases = scale == 2
                                  ? std::vector<Case>{{{100, 500}, {200, 80}},
                                                      {{100.5, 500}, {201, 80}},  // one backing pixel further
                                                      {{100.5, 499.5}, {201, 81}},
                                                      {{2000, 539}, {2000, 1}},
                                                      {{2000, -539}, {2000, 1079}}}
                                  : std::vector<Case>{{{100, 900}, {100, 180}},
                                                      {{101, 900}, {101, 180}},  // one backing pixel further
                                                      {{101, 899}, {101, 181}},
                                                      {{2000, 1079}, {2000, 1}},
                                                      {{2000, 1}, {2000, 1079}}};
    ASSERT_TRUE(scale == 1 || scale == 2);
    X11Cursor cursor;
    for (const Case& c : cases) {
        cursor.moveTo(c.global);
        EXPECT_TRUE(waitUntil([&] { return pointerLocation() == c.physical; }))
            << c.global.x << "," << c.global.y << " -> " << pointerLocation().x() << ","
            << pointerLocation().y();
    }
}

}  // namespace
}  // namespace kalbex
