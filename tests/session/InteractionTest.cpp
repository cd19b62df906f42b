/*
 * Plays presses, drags and releases against a real MeasurementSession and checks the state and
 * signals they leave behind. A press picks the gesture from the tool, the manual flag and what
 * lies under the pointer; a drag then updates the draft, rectangle or guide which that gesture
 * concerns, and pointerUp ends it. Tables run their cases on the one session of the fixture, so
 * state left by a case reaches the next unless clearAll or a release comes between.
 */
#include "session/Interaction.h"

#include <gtest/gtest.h>

#include <optional>
#include <variant>
#include <vector>

#include "session/SignalCounts.h"
#include "support/Printers.h"

namespace kalbex {
namespace {

// One 1x display of 800 x 600 points at the origin, and a session with the tool under test.
class InteractionTest : public ::testing::Test {
  protected:
    void down(Point p, bool manual = false, double guidePosition = 0) {
        pointerDown(session, display, manual, p, guidePosition);
    }
    // Unsnapped unless asked, so that the rectangles of the scene do not pull the pointer.
    void drag(Point p, bool constrain = false, bool noSnap = true, double guidePosition = 0) {
        // The callee takes noSnap before constrain, the reverse of this helper; both are bool, so
        // a swap would still compile.
        pointerDragged(session, display, noSnap, constrain, p, guidePosition);
    }
    // Reads the id back from the end of the list. The rectangle needs a positive width and height:
    // one without area is rejected, and back() would then read an older entry or an empty list.
    Uuid addSelection(Rect r) {
        session.addSelection(r, false);
        return session.selections().back().id;
    }
    Rect rectOf(const Uuid& id) const {
        for (const Selection& s : session.selections()) {
            if (s.id == id) {
                return s.rect;
            }
        }
        ADD_FAILURE() << "no such selection";
        return {};
    }
    // Gives a copy of the gesture if it is a G, and nullopt both for no gesture and for one of
    // another kind.
    template <typename G>
    std::optional<G> gestureAs() const {
        if (!session.gesture()) {
            return std::nullopt;
        }
        if (const G* g = std::get_if<G>(&*session.gesture())) {
            return *g;
        }
        return std::nullopt;
    }

    const DisplayGeometry display{1, Rect{0, 0, 800, 600}, 800, 600};
    MeasurementSession session;
};

// The grab area is the rectangle grown by 5 points, lower bounds included and upper ones excluded:
// x from 95 up to but not 205, y from 95 up to but not 165.
TEST_F(InteractionTest, SelectionAtIncludesTheGrownMinimumEdgesOnly) {
    addSelection({100, 100, 100, 60});  // x 100…200, y 100…160
    struct Case {
        Point p;
        bool grabbed;
    };
    const Case cases[] = {
        {{96, 130}, true},    {{95, 130}, true},   {{94.9, 130}, false},  // left
        {{204, 130}, true},   {{205, 130}, false},                        // right
        {{150, 95}, true},    {{150, 94}, false},                         // below
        {{150, 164.9}, true}, {{150, 165}, false},                        // above
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.p));
        EXPECT_EQ(selectionAt(session, c.p).has_value(), c.grabbed);
    }
}

// The point lies in both 100…200 and 150…250. The third rectangle, far away, shows that the last
// match wins and not just the last entry.
TEST_F(InteractionTest, SelectionAtPrefersTheLaterOfOverlappingRectangles) {
    addSelection({100, 100, 100, 100});
    Uuid later = addSelection({150, 150, 100, 100});
    addSelection({500, 500, 10, 10});
    ASSERT_TRUE(selectionAt(session, {170, 170}));
    EXPECT_EQ(selectionAt(session, {170, 170})->id, later);
}

// A press less than 9 points from a corner along an edge resizes: 108.9 is 8.9 from the corner at
// x 100, so the opposite corner (200, 160) becomes the anchor, while 109 is a move. The press at
// (195, 95) is outside the rectangle and still takes its corner (200, 100).
TEST_F(InteractionTest, PressNearACornerResizesFromTheOppositeCorner) {
    const Rect r{100, 100, 100, 60};
    struct Case {
        Point p;
        std::optional<Point> anchor;  // absent: a move
    };
    const Case cases[] = {
        {{108.9, 100}, Point{200, 160}}, {{109, 100}, std::nullopt},      {{195, 95}, Point{100, 160}},
        {{100, 155}, Point{200, 100}},   {{200, 151.1}, Point{100, 100}}, {{200, 151}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.p));
        session.clearAll();
        session.setTool(Tool::area);
        Uuid id = addSelection(r);
        // addSelection has already selected the rectangle; clearing that lets the check below
        // prove that the press selects it.
        session.setSelectedID(std::nullopt);
        down(c.p);
        EXPECT_EQ(session.selectedID(), id);
        EXPECT_EQ(session.lastDrag(), c.p);
        if (c.anchor) {
            auto resize = gestureAs<gesture::Resize>();
            ASSERT_TRUE(resize);
            EXPECT_EQ(*resize, (gesture::Resize{id, *c.anchor, r}));
        } else {
            auto move = gestureAs<gesture::Move>();
            ASSERT_TRUE(move);
            EXPECT_EQ(*move, (gesture::Move{id, c.p, r}));
        }
    }
}

// The manual flag overrides the hit test: (150, 130) is inside the rectangle and would otherwise
// move it. The press also drops the selection that addSelection made.
TEST_F(InteractionTest, ManualPressOnARectangleStartsANewRectangle) {
    for (Tool tool : {Tool::area, Tool::distance}) {
        SCOPED_TRACE(rawValue(tool));
        session.clearAll();
        session.setTool(tool);
        Uuid id = addSelection({100, 100, 100, 60});
        down({150, 130}, /*manual=*/true);
        EXPECT_FALSE(session.selectedID());
        EXPECT_EQ(gestureAs<gesture::Area>(), (gesture::Area{{150, 130}, true}));
        EXPECT_EQ(session.draft(), (Rect{150, 130, 0, 0}));
        drag({170, 150});
        // The release passes false, yet the answer is manual, because the flag of the press
        // counts.
        EXPECT_EQ(pointerUp(session, false), (ReleasedArea{{150, 130, 20, 20}, true}));
        EXPECT_EQ(rectOf(id), (Rect{100, 100, 100, 60}));
    }
}

// A guide 4 points from the pointer is grabbed, one 6 points away is not. In the third case the
// pointer is 6 away but the given position is exactly 200, so the existing guide is taken over
// instead of getting a twin.
TEST_F(InteractionTest, GuideToolPressGrabsANearGuideOrPlacesANewOne) {
    struct Case {
        const char* name;
        Tool tool;
        Point p;
        double guidePosition;
        bool grabsExisting;
    };
    const Case cases[] = {
        {"4 points away", Tool::horizontalGuide, {50, 204}, 204, true},
        {"6 points away", Tool::horizontalGuide, {50, 206}, 206, false},
        {"snapped onto the existing position", Tool::horizontalGuide, {50, 206}, 200, true},
        {"other orientation", Tool::verticalGuide, {50, 200}, 50, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session.clearAll();
        session.setTool(c.tool);
        Guide existing = session.addGuide(true, 1, 200).guide;
        // In the first case the pointer is exactly on this guide, so grabbing the one at 200 shows
        // that other displays are skipped.
        session.addGuide(true, 2, 204);  // same place, another display
        down(c.p, false, c.guidePosition);
        auto drag = gestureAs<gesture::GuideDrag>();
        ASSERT_TRUE(drag);
        if (c.grabsExisting) {
            EXPECT_EQ(*drag, (gesture::GuideDrag{existing.id, 200, false}));
            EXPECT_EQ(session.guides().size(), 2u);
        } else {
            ASSERT_EQ(session.guides().size(), 3u);
            const Guide& placed = session.guides().back();
            EXPECT_EQ(placed.horizontal, c.tool == Tool::horizontalGuide);
            EXPECT_EQ(placed.position, c.guidePosition);
            EXPECT_EQ(placed.displayID, 1u);
            EXPECT_EQ(*drag, (gesture::GuideDrag{placed.id, c.guidePosition, true}));
        }
    }
}

// The guide lands on the 338 passed in, while the cursor takes the raw 340. The press created the
// guide, so cancelling removes it instead of returning it to 300.
TEST_F(InteractionTest, GuideDragFollowsTheGivenPositionAndCancelRemovesANewGuide) {
    session.setTool(Tool::verticalGuide);
    down({300, 50}, false, 300);
    pointerDragged(session, display, false, false, {340, 60}, 338);
    ASSERT_EQ(session.guides().size(), 1u);
    EXPECT_EQ(session.guides()[0].position, 338);
    EXPECT_EQ(session.cursor(), (Point{340, 60}));
    EXPECT_TRUE(session.cancelGesture());
    EXPECT_TRUE(session.guides().empty());
}

// The side is the smaller of the two distances from the press point, and the square grows towards
// the pointer: (40, 180) is 60 left and 80 up, giving side 60 with the left edge at 40. The cases
// share one press, so each result depends on the anchor and not on the draft before it.
TEST_F(InteractionTest, ShiftDrawsASquareOfTheSmallerDistance) {
    session.setTool(Tool::area);
    struct Case {
        Point p;
        Rect expected;
    };
    const Case cases[] = {
        {{160, 130}, {100, 100, 30, 30}},
        {{40, 180}, {40, 100, 60, 60}},
        {{130, 40}, {100, 70, 30, 30}},
        {{100, 180}, {100, 100, 0, 0}},
    };
    down({100, 100});
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.p));
        drag(c.p, /*constrain=*/true);
        EXPECT_EQ(session.draft(), c.expected);
    }
}

// In these cases the horizontal distance to the anchor sets the width, the height follows from the
// ratio, and a display edge shrinks both. Towards the origin, x 300 - 50 gives 250 x 125, whatever
// the vertical distance of 180. At the top edge, 600 x 300 from y 400 would reach 700, so the 200
// points left below 600 give 400 x 200.
TEST_F(InteractionTest, ShiftResizeKeepsTheAspectRatioUntilThePointerOrTheDisplayEdge) {
    session.setTool(Tool::area);
    struct Case {
        const char* name;
        Rect original;
        Point corner;  // the corner pressed
        Point p;
        Rect expected;
    };
    const Case cases[] = {
        {"the pointer limits", {100, 100, 200, 100}, {300, 200}, {500, 150}, {100, 100, 400, 200}},
        {"the top edge limits", {100, 400, 200, 100}, {300, 500}, {700, 550}, {100, 400, 400, 200}},
        {"the left edge limits", {300, 100, 200, 100}, {300, 100}, {-50, 300}, {0, 200, 500, 250}},
        {"towards the origin", {100, 100, 200, 100}, {100, 100}, {50, 20}, {50, 75, 250, 125}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session.clearAll();
        Uuid id = addSelection(c.original);
        down(c.corner);
        ASSERT_TRUE(gestureAs<gesture::Resize>());
        drag(c.p, /*constrain=*/true);
        EXPECT_EQ(rectOf(id), c.expected);
    }
}

TEST_F(InteractionTest, ResizeWithoutShiftFollowsThePointerWithinTheDisplay) {
    Uuid id = addSelection({100, 100, 200, 100});
    down({300, 200});
    drag({350, 180});
    EXPECT_EQ(rectOf(id), (Rect{100, 100, 250, 80}));
    drag({50, 900});  // past the anchor and off the top of the display
    EXPECT_EQ(rectOf(id), (Rect{50, 100, 50, 500}));
}

// The rectangle shifts by the pointer's travel since the press and keeps its size. The last drag
// would put it at (800, -230), so it is held at x 800 - 100 = 700 and y 0.
TEST_F(InteractionTest, MovedRectangleStopsAtTheDisplayEdge) {
    Uuid id = addSelection({100, 100, 100, 60});
    down({150, 130});
    drag({170, 120});
    EXPECT_EQ(rectOf(id), (Rect{120, 90, 100, 60}));
    drag({850, -200});
    EXPECT_EQ(rectOf(id), (Rect{700, 0, 100, 60}));
}

// With Space held the draft moves by the step between two drags, (50, 20) at first, and stops at
// the display edges. The gesture's anchor moves along, so drawing resumes from (0, 550): the
// pointer at (40, 500) spans x 0…40 and y 500…550.
TEST_F(InteractionTest, SpaceMovesTheDraftWithinTheDisplayAndDrawingGoesOnFromThere) {
    session.setTool(Tool::area);
    down({100, 100});
    drag({200, 150});
    ASSERT_EQ(session.draft(), (Rect{100, 100, 100, 50}));

    session.setSpaceHeld(true);
    drag({250, 170});
    EXPECT_EQ(session.draft(), (Rect{150, 120, 100, 50}));
    drag({1200, 900});
    EXPECT_EQ(session.draft(), (Rect{700, 550, 100, 50}));
    drag({-900, 1200});
    EXPECT_EQ(session.draft(), (Rect{0, 550, 100, 50}));
    EXPECT_EQ(gestureAs<gesture::Area>(), (gesture::Area{{0, 550}, false}));

    session.setSpaceHeld(false);
    drag({40, 500});
    EXPECT_EQ(session.draft(), (Rect{0, 500, 40, 50}));
}

// The pressed rectangle is gone before the drag. The total of 2 shows that the drag sends no
// selections signal.
TEST_F(InteractionTest, DragOfADeletedSelectionOnlyMovesThePointer) {
    addSelection({100, 100, 100, 60});
    down({150, 130});
    session.deleteSelected();
    SignalCounts counts(session);
    drag({170, 140});
    EXPECT_TRUE(session.selections().empty());
    EXPECT_EQ(session.cursor(), (Point{170, 140}));
    EXPECT_EQ(session.lastDrag(), (Point{170, 140}));
    EXPECT_EQ(counts[SignalCounts::cursor], 1);
    EXPECT_EQ(counts[SignalCounts::lastDrag], 1);
    EXPECT_EQ(counts.total(), 2);
}

// The pointer at x 297 is 3 points from the edge at 300, so the draft and lastDrag take 300, while
// the cursor keeps the raw 297.
TEST_F(InteractionTest, DragsSnapToOtherRectanglesUnlessCommandIsHeld) {
    session.setTool(Tool::area);
    addSelection({300, 300, 50, 50});
    struct Case {
        bool noSnap;
        Rect draft;
        Point lastDrag;
    };
    const Case cases[] = {
        {false, {100, 100, 200, 150}, {300, 250}},
        {true, {100, 100, 197, 150}, {297, 250}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.noSnap);
        down({100, 100});
        drag({297, 250}, false, c.noSnap);
        EXPECT_EQ(session.draft(), c.draft);
        EXPECT_EQ(session.cursor(), (Point{297, 250}));
        EXPECT_EQ(session.lastDrag(), c.lastDrag);
        pointerUp(session, false);
    }
}

// The presses hit a rectangle and then the guide at y 300, and not even a cursor or lastDrag
// signal goes out.
TEST_F(InteractionTest, ZoomToolIgnoresPressesAndDrags) {
    session.setTool(Tool::zoom);
    session.setHover(Rect{10, 10, 20, 20});
    addSelection({100, 100, 100, 60});
    session.addGuide(true, 1, 300);
    SignalCounts counts(session);
    for (bool manual : {false, true}) {
        down({150, 130}, manual);
        down({400, 300}, manual);
        drag({160, 140});
    }
    EXPECT_EQ(counts.total(), 0);
    EXPECT_FALSE(session.gesture());
}

// With the distance tool a press on no rectangle keeps the hovered one as a pinned, selected
// rectangle. Without a hover, or with the crosshair or image overlay tool, it adds nothing.
TEST_F(InteractionTest, PressWithoutAGestureTool) {
    struct Case {
        Tool tool;
        bool hover;
        bool pinsHover;
    };
    const Case cases[] = {
        {Tool::distance, true, true},
        {Tool::distance, false, false},
        {Tool::crosshair, true, false},
        {Tool::imageOverlay, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.tool));
        session.clearAll();
        session.setTool(c.tool);
        session.setHover(c.hover ? std::optional<Rect>(Rect{10, 10, 20, 20}) : std::nullopt);
        down({15, 15});
        EXPECT_FALSE(session.gesture());
        ASSERT_EQ(session.selections().size(), c.pinsHover ? 1u : 0u);
        if (c.pinsHover) {
            EXPECT_EQ(session.selections()[0].rect, (Rect{10, 10, 20, 20}));
            EXPECT_TRUE(session.selections()[0].pinned);
            EXPECT_EQ(session.selectedID(), session.selections()[0].id);
        }
    }
}

// A click without a drag still answers an area, of zero size at the press point. A moved rectangle
// answers nothing, even on a manual release.
TEST_F(InteractionTest, ReleaseAnswersTheAreaOnly) {
    session.setTool(Tool::area);
    down({100, 100});
    SignalCounts counts(session);
    EXPECT_EQ(pointerUp(session, false), (ReleasedArea{{100, 100, 0, 0}, false}));
    EXPECT_FALSE(session.gesture());
    EXPECT_FALSE(session.draft());
    EXPECT_EQ(counts[SignalCounts::gesture], 1);
    EXPECT_EQ(counts[SignalCounts::draft], 1);

    down({100, 100});
    drag({120, 130});
    EXPECT_EQ(pointerUp(session, /*manual=*/true), (ReleasedArea{{100, 100, 20, 30}, true}));

    Uuid id = addSelection({300, 300, 50, 50});
    down({320, 320});
    drag({330, 330});
    EXPECT_FALSE(pointerUp(session, true));
    EXPECT_EQ(rectOf(id), (Rect{310, 310, 50, 50}));
    EXPECT_FALSE(session.gesture());
}

}  // namespace
}  // namespace kalbex
