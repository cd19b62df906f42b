// The first pass after launch: the overlays made for it beforehand stay out of sight until then, and
// the pass measures on them like any other.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QStringList>
#include <algorithm>
#include <cstdlib>

#include "e2e/E2eSupport.h"

namespace kalbex::e2e {
namespace {

using R = SampleScreen;

// The ids of kalbex's overlay windows, all or only the visible ones, sorted.
QStringList overlays(bool onlyVisible) {
    QStringList arguments{"search", "--name", "^Kalbex overlay"};
    if (onlyVisible) {
        arguments.insert(1, "--onlyvisible");
    }
    QStringList ids = QString::fromStdString(tool(QStringLiteral("xdotool"), arguments).output)
                          .split('\n', Qt::SkipEmptyParts);
    ids.sort();
    return ids;
}

TEST(FirstPass, OverlaysMadeAtLaunchStayUnmappedUntilThePassThatShowsAndMeasuresOnThem) {
    test::TestDesktop desktop;
    SampleScreen screen(desktop);
    // Every window mapped at the top of the screen from now on is told, however briefly it stays.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(desktop.connection(), desktop.root(), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(desktop.connection());

    Kalbex kalbex(seasoned());
    ASSERT_TRUE(kalbex.waitUntilReady());
    QStringList prepared;
    ASSERT_TRUE(test::waitUntil([&] { return (prepared = overlays(false)).size() == 2; }))
        << "no overlays were made ahead of the pass";
    EXPECT_TRUE(overlays(true).isEmpty());
    while (xcb_generic_event_t* event = xcb_poll_for_event(desktop.connection())) {
        if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY) {
            const auto window = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
            EXPECT_FALSE(prepared.contains(QString::number(window)))
                << "an overlay was mapped before the pass";
        }
        std::free(event);
    }

    const QRect r = R::rectangle;
    const int y = r.y() + 20;
    ASSERT_TRUE(startPass(desktop, r.x() + 100, y));
    ASSERT_TRUE(waitForPixel(desktop, r.x() + 2, y, measurementColor));
    xdotool({"key", "ctrl+c"});
    EXPECT_EQ(waitForClipboardChange(), "120 × 40 pt");
    EXPECT_EQ(overlays(true), prepared) << "the pass made overlays of its own";
}

}  // namespace
}  // namespace kalbex::e2e
