// Which parts of an overlay are repainted as its drawing changes.

#include "overlay/qt/RepaintTracker.h"

#include <gtest/gtest.h>

namespace kalbex {
namespace {

const QSize view(200, 100);

// A drawing of one hairline outline, in the view's own coordinates (y up).
std::vector<DrawPrimitive> outline(Rect r) {
    return {draw::StrokeRect{r, SrgbColor{1, 0, 0, 1}, 1, 0}};
}

TEST(RepaintTrackerTest, DrawnRegionIsFlippedIntoQtCoordinatesAndLeavesTheClearOut) {
    RepaintTracker tracker;
    // Local y 10 to 30 is Qt rows 70 to 90.
    const QRegion region = tracker.drawnRegion(outline(Rect(10, 10, 20, 20)), view);
    // The region may be wider than the stroke itself, so the test asks what it contains and what
    // it stays out of, not for an exact shape.
    EXPECT_TRUE(region.contains(QRect(10, 70, 20, 20)));
    EXPECT_FALSE(region.intersects(QRect(0, 0, 200, 60)));

    const std::vector<DrawPrimitive> clear = {
        draw::FillRect{Rect(0, 0, 200, 100), SrgbColor{0, 0, 0, 0}, Compositing::copy}};
    // Counting the clear as drawn would make every change damage the whole view.
    EXPECT_TRUE(tracker.drawnRegion(clear, view).isEmpty());

    // This outline reaches x 230 and y 130, past the right and top edges of the view.
    const QRegion edge = tracker.drawnRegion(outline(Rect(190, 90, 40, 40)), view);
    EXPECT_FALSE(edge.isEmpty());
    EXPECT_EQ(edge.intersected(QRect(QPoint(0, 0), view)), edge) << "clipped to the view";
}

TEST(RepaintTrackerTest, AMovedDrawingRepaintsWhereItWasAndWhereItGoes) {
    RepaintTracker tracker;
    const auto before = outline(Rect(10, 10, 20, 20));
    const auto after = outline(Rect(150, 60, 20, 20));
    // painted() records what a paint put on screen and returns what still has to be painted; a
    // paint of the whole view leaves nothing.
    EXPECT_TRUE(tracker.painted(before, QRect(QPoint(0, 0), view), view).isEmpty());
    EXPECT_TRUE(tracker.shows(before));
    EXPECT_FALSE(tracker.shows(after));

    // Asked while the tracker still holds the old drawing: the answer joins the old place, to be
    // wiped, with the new one.
    const QRegion damage = tracker.damage(after, view);
    EXPECT_TRUE(damage.contains(tracker.drawnRegion(before, view).boundingRect()));
    EXPECT_TRUE(damage.contains(tracker.drawnRegion(after, view).boundingRect()));
    EXPECT_FALSE(damage.intersects(QRect(60, 0, 60, 100))) << "nothing in between";

    EXPECT_TRUE(tracker.painted(after, damage, view).isEmpty());
    EXPECT_TRUE(tracker.shows(after));
    EXPECT_EQ(tracker.paintedRegion(), tracker.drawnRegion(after, view)) << "the old place is clean";
}

TEST(RepaintTrackerTest, ADrawingThatChangedBehindAPartialPaintIsPaintedWholeOnceMore) {
    RepaintTracker tracker;
    const auto before = outline(Rect(10, 10, 20, 20));
    const auto after = outline(Rect(150, 60, 20, 20));
    tracker.painted(before, QRect(QPoint(0, 0), view), view);

    // Something else asked for a paint of a corner while the state changed without a redraw.
    const QRegion corner(QRect(0, 0, 20, 20));
    // The corner misses both outlines: the old one is at Qt rows 70 to 90, the new one at rows 20
    // to 40 from x 150. The old pixels therefore still show and the new ones do not, so both
    // places are returned.
    const QRegion again = tracker.painted(after, corner, view);
    EXPECT_FALSE(tracker.shows(after));
    EXPECT_TRUE(again.contains(tracker.drawnRegion(before, view).boundingRect()));
    EXPECT_TRUE(again.contains(tracker.drawnRegion(after, view).boundingRect()));

    EXPECT_TRUE(tracker.painted(after, again, view).isEmpty());
    EXPECT_TRUE(tracker.shows(after));
}

TEST(RepaintTrackerTest, TheSameDrawingPaintedInPartNeedsNothingMore) {
    RepaintTracker tracker;
    const auto drawing = outline(Rect(10, 10, 20, 20));
    tracker.painted(drawing, QRect(QPoint(0, 0), view), view);
    // What lies outside the corner already shows this drawing, so a partial paint leaves nothing
    // stale.
    EXPECT_TRUE(tracker.painted(drawing, QRegion(QRect(0, 0, 20, 20)), view).isEmpty());
    EXPECT_TRUE(tracker.shows(drawing));

    tracker.forget();
    EXPECT_FALSE(tracker.shows(drawing));
    EXPECT_TRUE(tracker.paintedRegion().isEmpty());
    // With nothing remembered there is no old place to wipe, so the damage is just the drawing
    // itself.
    EXPECT_EQ(tracker.damage(drawing, view), tracker.drawnRegion(drawing, view));
}

}  // namespace
}  // namespace kalbex
