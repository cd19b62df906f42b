// Pointer events of an overlay, from the display, snapped point, flags and button to the session's
// gestures, the controller, and what the view is told to do.

#include <gtest/gtest.h>

#include <functional>

#include "controller/ControllerFixture.h"
#include "core/Keys.h"

using namespace kalbex;
using namespace kalbex::fakes;

namespace {

// Exercises how the controller turns overlay pointer events into session changes and replies to
// the view. A test sends moves, presses, drags and releases through the fixture's helpers, then
// compares the returned reply, the session state and the count of presenter refreshes.
// Table-driven tests call fresh() and activate a pass for every case, so ids and counts must be
// read after that setup. Many expected numbers rest on leftBlock, whose top edge is at y 80 and
// right edge at x 150: a point such as {147, 77} is 3 units from both and snaps unless Ctrl is
// held.
constexpr auto primary = PointerButton::primary;
constexpr auto secondary = PointerButton::secondary;
constexpr std::uint32_t ctrl = modifier::ctrl;
constexpr std::uint32_t super = modifier::super;

const OverlayPointerReply nothing{};
const OverlayPointerReply keyboardAndRedraw{.takeKeyboard = true, .redraw = true, .menu = std::nullopt};
const OverlayPointerReply keyboardOnly{.takeKeyboard = true, .redraw = false, .menu = std::nullopt};

// Expects redraw to be false even for a Super-click, which does refresh the overlays: that refresh
// happens inside the controller call and is not requested through the reply.
OverlayPointerReply menu(ContextTargets targets, bool takeKeyboard) {
    return {.takeKeyboard = takeKeyboard, .redraw = false, .menu = targets};
}

// Wraps the controller's overlay entry points with defaults for the left display, no modifiers and
// the primary button. The helpers have to be public because the lambdas in a case table call them
// through an OverlayInputTest reference, and a test's derived class cannot reach protected members
// of its base that way.
class OverlayInputTest : public ControllerTest {
  public:  // for the events of case tables
    OverlayPointerReply move(Point p, std::uint32_t flags = 0, const DisplayGeometry& d = left) {
        return controller->overlayPointerMoved(d, p, flags);
    }
    OverlayPointerReply press(Point p, std::uint32_t flags = 0, PointerButton b = primary,
                              const DisplayGeometry& d = left) {
        return controller->overlayPressed(d, p, flags, b);
    }
    // Returns nothing to compare, so the effect of a drag is checked in the session afterwards.
    void drag(Point p, std::uint32_t flags = 0, PointerButton b = primary) {
        controller->overlayDragged(left, p, flags, b);
    }
    // Takes no point: a release finishes whatever the preceding press and drags set up.
    OverlayPointerReply release(std::uint32_t flags = 0, PointerButton b = primary,
                                const DisplayGeometry& d = left) {
        return controller->overlayReleased(d, flags, b);
    }

    // An unselected selection over the left display's block.
    Uuid addSelection() {
        session().addSelection(leftBlock, false);
        // Clears the selected id so that a test can tell whether its own event selected something.
        session().setSelectedID(std::nullopt);
        return session().selections().back().id;
    }

    // A running total, so tests take the value just before an event and compare against it.
    int refreshes() const { return world->presenter->refreshes; }
};

TEST_F(OverlayInputTest, MoveTracksThePointerAndPreviewsTheGuideOfAGuideTool) {
    struct Case {
        const char* name;
        Tool tool;
        std::uint32_t flags;
        std::optional<double> preview;
    } cases[] = {
        {"horizontal guide snaps to the block's top", Tool::horizontalGuide, 0, 80},
        {"vertical guide snaps to the block's right", Tool::verticalGuide, 0, 150},
        {"Ctrl bypasses snapping", Tool::horizontalGuide, ctrl, 77},
        {"no preview for other tools", Tool::area, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        activatePass();
        session().setTool(c.tool);
        // A stale preview is planted first: a guide tool has to replace it and the area tool has
        // to clear it, so neither outcome can pass by leaving the field alone.
        session().setPreviewGuide(10);
        const int before = refreshes();
        EXPECT_EQ(move({147, 77}, c.flags), keyboardAndRedraw);
        // The cursor keeps the raw point even when the preview snaps, here y 77 against a preview
        // at 80.
        EXPECT_EQ(session().cursor(), (Point{147, 77}));
        EXPECT_EQ(session().previewGuide(), c.preview);
        EXPECT_GT(refreshes(), before);
    }
}

// Each event must leave the cursor, preview, gesture, guides and refresh count as they were. The
// same calls do have effects in an active session, as the other tests show.
TEST_F(OverlayInputTest, InactiveSessionIgnoresMovesAndPresses) {
    struct Case {
        const char* name;
        std::function<OverlayPointerReply(OverlayInputTest&)> event;
    } cases[] = {
        {"move",
         [](OverlayInputTest& t) {
             return t.move({10, 10});
         }},
        {"press",
         [](OverlayInputTest& t) {
             return t.press({10, 10});
         }},
        {"Ctrl-press",
         [](OverlayInputTest& t) {
             return t.press({10, 10}, ctrl);
         }},
        {"Super-press",
         [](OverlayInputTest& t) {
             return t.press({10, 10}, super);
         }},
        {"secondary press on empty space",
         [](OverlayInputTest& t) {
             return t.press({10, 10}, 0, secondary);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        activatePass();
        controller->deactivate();
        // With a guide tool chosen, a move that got through would change the preview of 40 and a
        // plain press would add a guide, so the checks below would notice either.
        session().setTool(Tool::horizontalGuide);
        session().setPreviewGuide(40);
        const Point cursor = session().cursor();
        const int before = refreshes();
        EXPECT_EQ(c.event(*this), nothing);
        EXPECT_EQ(session().cursor(), cursor);
        EXPECT_EQ(session().previewGuide(), 40);
        EXPECT_EQ(session().gesture(), std::nullopt);
        EXPECT_TRUE(session().guides().empty());
        EXPECT_EQ(refreshes(), before);
    }
}

// Covers the zoom tool, where only a primary press has an effect and it replies with nothing, not
// even a request for the keyboard.
TEST_F(OverlayInputTest, ZoomToolPrimaryPressTogglesTheFreezeAndSecondaryEventsDoNothing) {
    activatePass();
    controller->perform(Action::zoom);
    FakeLens lens;
    world->presenter->onDisplayNow = [&] { controller->updateZoomLens(left, lens); };
    // Puts a selection under the press at {100, 50}. Outside the zoom tool a secondary press there
    // would select it, so the unset selected id below shows that the event was dropped.
    addSelection();
    const int before = refreshes();

    EXPECT_EQ(press({100, 50}, 0, secondary), nothing);
    drag({150, 80}, 0, secondary);
    EXPECT_EQ(release(0, secondary), nothing);
    // A primary drag and release without a press must not toggle the freeze either; the state
    // changes on the press alone.
    drag({150, 80});
    EXPECT_EQ(release(), nothing);
    EXPECT_EQ(session().selectedID(), std::nullopt);
    EXPECT_EQ(session().gesture(), std::nullopt);
    EXPECT_EQ(session().draft(), std::nullopt);
    EXPECT_EQ(session().selections().front().rect, leftBlock);
    EXPECT_FALSE(controller->zoom().frozen);
    EXPECT_EQ(refreshes(), before);

    EXPECT_EQ(press({100, 50}), nothing);
    EXPECT_TRUE(controller->zoom().frozen);
    // The second press at the same point undoes the first, with no release needed in between.
    EXPECT_EQ(press({100, 50}), nothing);
    EXPECT_FALSE(controller->zoom().frozen);
    EXPECT_EQ(session().gesture(), std::nullopt);
}

// Selection and guide are looked up independently, so one click can report both. The guide lies at
// y 80: {10, 79} is 1 unit away and {100, 78} is 2 units away while also inside the block, but
// {100, 50} is 30 units away and reports the selection alone.
TEST_F(OverlayInputTest, SuperClickOpensTheMenuOverWhatIsUnderThePointer) {
    struct Case {
        const char* name;
        Point at;
        bool selectionTarget;
        bool guideTarget;
    } cases[] = {
        {"empty space", {10, 10}, false, false},
        {"selection", {100, 50}, true, false},
        {"guide", {10, 79}, false, true},
        {"guide across a selection", {100, 78}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        activatePass();
        const Uuid selection = addSelection();
        const Uuid guide = session().addGuide(true, left.id, 80).guide.id;
        const int before = refreshes();
        // Built inside the loop because the ids exist only once this case has added its selection
        // and guide.
        const ContextTargets targets{c.selectionTarget ? std::optional(selection) : std::nullopt,
                                     c.guideTarget ? std::optional(guide) : std::nullopt};
        EXPECT_EQ(press(c.at, super), menu(targets, true));
        EXPECT_GT(refreshes(), before) << "the overlays are redrawn before the menu shows";
        EXPECT_EQ(session().gesture(), std::nullopt);
        // Unlike a secondary press, a Super-click names the selection in the menu targets without
        // selecting it.
        EXPECT_EQ(session().selectedID(), std::nullopt);
    }
}

// The guide sits at y 20 and the near presses at y 18. A plain press takes hold of it under either
// tool. Ctrl skips both grabbing and snapping, so the distance tool starts an area at the raw
// point and the guide tool adds a second guide at exactly 18.
TEST_F(OverlayInputTest, PressGrabsAGuideAtItsPositionAndCtrlPressDrawsAManualAreaOverIt) {
    struct Case {
        const char* name;
        Tool tool;
        Point at;
        std::uint32_t flags;
        bool grabsGuide;
        std::optional<double> newGuide;  // a guide added where the press snapped
    } cases[] = {
        {"press near the guide", Tool::distance, {120, 18}, 0, true, std::nullopt},
        {"Ctrl-press near the guide", Tool::distance, {120, 18}, ctrl, false, std::nullopt},
        {"guide tool press near the guide", Tool::horizontalGuide, {120, 18}, 0, true, std::nullopt},
        {"guide tool press away from guides", Tool::horizontalGuide, {120, 77}, 0, false, 80},
        {"guide tool Ctrl-press near the guide", Tool::horizontalGuide, {120, 18}, ctrl, false, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        activatePass();
        session().setTool(Tool::horizontalGuide);
        const Guide guide = session().addGuide(true, left.id, 20).guide;
        // Called for its side effect, not its result: it leaves a snap context behind, which the
        // assertion below confirms, so that a grab can be seen to clear it.
        controller->snappedGuidePosition(true, left, false, {120, 77});  // a snap lock from earlier
        ASSERT_NE(controller->guideSnapContext(), std::nullopt);
        session().setTool(c.tool);
        EXPECT_EQ(press(c.at, c.flags), keyboardOnly);
        if (c.grabsGuide) {
            // The drag starts from the guide's own position, 20, and not from the pressed 18. The
            // last field is false for a guide that already existed and true for one this press
            // created.
            EXPECT_EQ(session().gesture(), MeasurementGesture(gesture::GuideDrag{guide.id, 20, false}));
            EXPECT_EQ(controller->guideSnapContext(), std::nullopt) << "the snap starts afresh";
        } else if (c.newGuide) {
            // Two guides are expected, the one at 20 and the new one at the back: a press at 77
            // snaps to the block's top at 80, while Ctrl keeps 18.
            ASSERT_EQ(session().guides().size(), 2u);
            EXPECT_EQ(session().guides().back().position, *c.newGuide);
            EXPECT_EQ(session().gesture(), MeasurementGesture(gesture::GuideDrag{session().guides().back().id,
                                                                                 *c.newGuide, true}));
        } else {
            EXPECT_EQ(session().gesture(), MeasurementGesture(gesture::Area{c.at, true}));
            EXPECT_EQ(session().guides(), std::vector<Guide>{guide});
        }
    }
}

TEST_F(OverlayInputTest, PlainPressMeasuresAtOnceAndCtrlPressDoesNot) {
    for (std::uint32_t flags : {0u, ctrl}) {
        SCOPED_TRACE(flags);
        fresh();
        activatePass();
        // Parks the pointer on empty space first, so a hover of leftBlock can only come from the
        // press itself, with no move to {100, 50} before it.
        controller->pointerMoved({10, 10});
        press({100, 50}, flags);
        EXPECT_EQ(session().hover(), flags ? std::nullopt : std::optional(leftBlock));
    }
}

// Switches to the other guide tool in mid-drag. The drag to {147, 77} must still use x, giving 150
// snapped or 147 with Ctrl; following the current tool would give 80 or 77 instead.
TEST_F(OverlayInputTest, DraggedGuideKeepsItsOrientationWhateverTheGuideTool) {
    for (auto [flags, position] : {std::pair{0u, 150.0}, std::pair{ctrl, 147.0}}) {
        SCOPED_TRACE(flags);
        fresh();
        activatePass();
        session().setTool(Tool::verticalGuide);
        const Guide guide = session().addGuide(false, left.id, 100).guide;
        // One unit from the guide at x 100, close enough to grab it rather than add another, as
        // the count of one below confirms.
        press({101, 50});
        session().setTool(Tool::horizontalGuide);
        drag({147, 77}, flags);
        ASSERT_EQ(session().guides().size(), 1u);
        EXPECT_FALSE(session().guides().front().horizontal);
        EXPECT_EQ(session().guides().front().position, position) << "snapped along x, not y";
        EXPECT_EQ(session().guides().front().id, guide.id);
    }
}

TEST_F(OverlayInputTest, ReleasedAreaIsShrunkToItsContentUnlessDrawnWithCtrl) {
    // Spans x 40 to 170 and y 20 to 90, leaving a margin around the block that shrinking has to
    // remove.
    const Rect drawn(40, 20, 130, 70);
    for (auto [flags, kept] : {std::pair{0u, leftBlock}, std::pair{ctrl, drawn}}) {
        SCOPED_TRACE(flags);
        fresh();
        activatePass();
        // Clears outstanding detection work so that the job count after the release covers only
        // what the release queued: one job for a plain area, none with Ctrl.
        finishDetections();
        session().setTool(Tool::area);
        press(drawn.origin(), flags);
        drag({drawn.maxX(), drawn.maxY()}, flags);
        const int before = refreshes();
        EXPECT_EQ(release(flags), nothing);
        EXPECT_GT(refreshes(), before);
        EXPECT_EQ(world->detection->jobs.size(), flags ? 0u : 1u);
        // The shrunk rectangle arrives only when the queued job finishes, so the selection is
        // checked after this call.
        finishDetections();
        ASSERT_EQ(session().selections().size(), 1u);
        EXPECT_EQ(session().selections().front().rect, kept);
        EXPECT_EQ(session().gesture(), std::nullopt);
    }
}

// The press selects at once but replies with nothing; the release then returns the menu without
// asking for the keyboard. A guide becomes a menu target in the same way but leaves the selected
// id unset.
TEST_F(OverlayInputTest, SecondaryClickOnASelectionOrGuideSelectsAndOpensTheMenuAtTheRelease) {
    activatePass();
    const Uuid selection = addSelection();
    const Uuid guide = session().addGuide(true, left.id, 20).guide.id;

    EXPECT_EQ(press({100, 50}, 0, secondary), nothing) << "the menu waits for the release";
    EXPECT_EQ(session().selectedID(), selection);
    int before = refreshes();
    EXPECT_EQ(release(0, secondary), menu({selection, std::nullopt}, false));
    EXPECT_GT(refreshes(), before);

    // Undoes the selection made by the first click, so the later check shows that clicking a guide
    // selects nothing.
    session().setSelectedID(std::nullopt);
    EXPECT_EQ(press({10, 21}, 0, secondary), nothing);
    EXPECT_EQ(release(0, secondary), menu({std::nullopt, guide}, false));
    EXPECT_EQ(session().selectedID(), std::nullopt);
    EXPECT_EQ(session().gesture(), std::nullopt);
}

// Once the pointer is dragged, a pending secondary click becomes a manual area, even when the
// press was on a selection. From {100, 50} to {185, 95} the area is 85 by 45, anchored at the
// press point.
TEST_F(OverlayInputTest, SecondaryDragDrawsAManualAreaFromThePressPoint) {
    struct Case {
        const char* name;
        Point from;
        bool onSelection;
    } cases[] = {
        {"from a selection", {100, 50}, true},
        {"from empty space", {10, 10}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        activatePass();
        finishDetections();
        if (c.onSelection) {
            addSelection();
        }
        press(c.from, 0, secondary);
        drag({185, 95}, 0, secondary);
        const Rect expected(c.from.x, c.from.y, 185 - c.from.x, 95 - c.from.y);
        EXPECT_EQ(session().gesture(), MeasurementGesture(gesture::Area{c.from, true}));
        EXPECT_EQ(session().draft(), expected);
        EXPECT_EQ(release(0, secondary), nothing) << "a drag opens no menu";
        EXPECT_TRUE(world->detection->jobs.empty()) << "kept as drawn";
        EXPECT_EQ(session().selections().back().rect, expected);
        // From empty space the new area is the only selection, so front and back are the same one;
        // otherwise the older selection comes first and must still equal leftBlock.
        EXPECT_EQ(session().selections().front().rect, c.onSelection ? leftBlock : expected)
            << "the selection under the press did not move";
    }
}

// A pending press is tied to the display it was made on and is dropped when the overlays are
// presented again.
TEST_F(OverlayInputTest, PendingSecondaryPressBelongsToItsOverlayAndEndsWithTheOverlays) {
    activatePass();
    const Uuid selection = addSelection();

    press({100, 50}, 0, secondary);
    EXPECT_EQ(release(0, secondary, right), nothing) << "another display's overlay has nothing pending";
    // The release on the right display did not use up the press, so the left one can still open
    // the menu.
    EXPECT_EQ(release(0, secondary), menu({selection, std::nullopt}, false));

    press({100, 50}, 0, secondary);
    controller->presentOverlays();
    EXPECT_EQ(release(0, secondary), nothing);
    // Moves far from the old press point, as a drag that would otherwise start an area, to show
    // that nothing is left to start it from.
    drag({180, 90}, 0, secondary);
    EXPECT_EQ(session().gesture(), std::nullopt) << "no area from a press of the previous overlays";
}

}  // namespace
