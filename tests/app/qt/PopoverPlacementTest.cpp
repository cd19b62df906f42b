// Where the settings popup opens: beside the tray icon away from its panel, or in the corner nearest
// the panel when the tray cannot say where the icon is; always inside the available area.

#include <gtest/gtest.h>

#include <ostream>

#include "app/qt/PopoverPlacement.h"

inline void PrintTo(const QPoint& p, std::ostream* os) {
    *os << "(" << p.x() << ", " << p.y() << ")";
}

namespace kalbex {
namespace {

const QSize popover(342, 400);
const QRect fullHd(0, 0, 1920, 1080);

TEST(PopoverPlacement, BesideTheIconAwayFromItsPanelOrInTheCornerNearestThePanel) {
    struct Case {
        const char* name;
        QRect icon;
        QRect screen;
        QRect available;
        QPoint expected;
        QSize size = popover;
    } cases[] = {
        // Panel at the bottom, icon in its right end: above the icon, pushed left off the edge.
        {"bottom panel, icon at the right end",
         {1890, 1056, 24, 24},
         fullHd,
         {0, 0, 1920, 1056},
         {1570, 648}},
        // Icon in the middle of a bottom panel: centred over it, clear of the panel.
        {"bottom panel, icon in the middle", {948, 1056, 24, 24}, fullHd, {0, 0, 1920, 1056}, {788, 648}},
        // Panel at the top: below the icon.
        {"top panel", {948, 0, 24, 24}, fullHd, {0, 24, 1920, 1056}, {788, 32}},
        // Panels at the sides: beside the icon, centred on it vertically.
        {"left panel", {0, 500, 32, 32}, fullHd, {32, 0, 1888, 1080}, {40, 315}},
        {"right panel", {1888, 500, 32, 32}, fullHd, {0, 0, 1888, 1080}, {1538, 315}},
        // An icon low in a left panel still opens to its right, kept inside the screen.
        {"left panel, icon at the bottom", {0, 1040, 32, 32}, fullHd, {32, 0, 1888, 1080}, {40, 672}},
        // A panel without a reserved strip: the screen's own edge.
        {"bottom tray without strut", {1890, 1056, 24, 24}, fullHd, fullHd, {1570, 650}},
        // Second monitor to the right of the first.
        {"second monitor", {3810, 1056, 24, 24}, {1920, 0, 1920, 1080}, {1920, 0, 1920, 1056}, {3490, 648}},
        // The tray cannot tell: the corner nearest the panel, 8 from the edges.
        {"unknown icon, bottom panel", {}, fullHd, {0, 0, 1920, 1056}, {1570, 648}},
        {"unknown icon, top panel", {}, fullHd, {0, 28, 1920, 1052}, {1570, 36}},
        {"unknown icon, left panel", {}, fullHd, {48, 0, 1872, 1080}, {56, 672}},
        {"unknown icon, right panel", {}, fullHd, {0, 0, 1872, 1080}, {1522, 672}},
        {"unknown icon, no panel", {}, fullHd, fullHd, {1570, 672}},
        {"unknown icon, second monitor", {}, {1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}, {2850, 616}},
        // A popup larger than the screen: its top-left corner stays on the screen.
        {"tiny screen", {600, 456, 24, 24}, {0, 0, 640, 480}, {0, 0, 640, 480}, {8, 8}, {800, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(popoverPosition(c.icon, c.screen, c.available, c.size), c.expected);
    }
}

}  // namespace
}  // namespace kalbex
