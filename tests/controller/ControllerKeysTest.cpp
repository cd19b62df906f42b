// Keys and context-menu actions of an overlay, from the decoded key to the session and presenter.

#include <gtest/gtest.h>

#include "controller/ControllerFixture.h"
#include "core/Keys.h"
#include "session/KeyDecoder.h"

using namespace kalbex;
using namespace kalbex::fakes;

namespace {

constexpr std::uint16_t aKey = 0;
constexpr std::uint16_t qKey = 12;
constexpr std::uint16_t equalsKey = 24;
constexpr std::uint16_t minusKey = 27;
constexpr std::uint32_t capsLock = 0x10000;

class ControllerKeyTest : public ControllerTest {
  protected:
    // What the overlay over `display` does with a key press: decode it for the current tool, hand it over.
    void press(std::uint16_t keyCode, std::uint32_t flags = 0,
               std::optional<std::string_view> characters = {}, const DisplayGeometry& display = left) {
        // The session's current tool takes part in decoding, so set the tool before pressing. The
        // same key can mean different things: Delete goes to the image overlays with
        // Tool::imageOverlay and to the measurement with Tool::area.
        controller->handleKey(decodeKey(keyCode, characters, flags, session().tool()), keyCode, flags,
                              display);
    }

    int refreshes() const { return world->presenter->refreshes; }
};

TEST_F(ControllerKeyTest, EscapeCancelsTheGestureOrElseDismissesThePass) {
    struct Case {
        const char* name;
        Tool tool;
        bool gesture;
        bool activeAfter;
    } cases[] = {
        {"guide drag", Tool::horizontalGuide, true, true},
        {"nothing to cancel", Tool::horizontalGuide, false, false},
        {"zoom without a gesture", Tool::zoom, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        activatePass();
        session().setTool(c.tool);
        // The returned position is not needed. The call is made for the snap context it leaves in
        // the controller, which cancelling the drag has to clear along with the gesture.
        controller->snappedGuidePosition(true, left, false, {100, 50});
        const Guide dragged = session().addGuide(true, left.id, 50).guide;
        if (c.gesture) {
            // The three positions differ to make the source of the restored value clear: the guide
            // is added at 50, the gesture records 20 as its start, and the drag moves it to 60.
            // Escape must bring back 20, the value held in the gesture.
            session().setGesture(gesture::GuideDrag{dragged.id, 20, false});
            session().moveGuide(dragged.id, 60);
        }
        const int before = refreshes();
        press(key::escape);
        EXPECT_EQ(session().gesture(), std::nullopt);
        EXPECT_EQ(session().active(), c.activeAfter);
        EXPECT_GT(refreshes(), before);
        if (c.gesture) {
            EXPECT_EQ(session().guides().front().position, 20) << "the drag is undone";
            EXPECT_EQ(controller->guideSnapContext(), std::nullopt);
        }
    }
}

TEST_F(ControllerKeyTest, ReturnPlacesThePreviewGuideOnTheOverlaysDisplayOrElseGoesToTheShortcuts) {
    struct Case {
        const char* name;
        Tool tool;
        std::optional<double> preview;
        std::vector<Guide> guides;  // ids ignored
        Tool toolAfter;
    } cases[] = {
        {"horizontal preview",
         Tool::horizontalGuide,
         40.5,
         {Guide{{}, true, 40.5, right.id}},
         Tool::horizontalGuide},
        {"vertical preview",
         Tool::verticalGuide,
         250,
         {Guide{{}, false, 250, right.id}},
         Tool::verticalGuide},
        {"no preview", Tool::horizontalGuide, std::nullopt, {}, Tool::crosshair},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        // Return is reserved, so only a hand-edited preference file binds it; it shows the fall-through.
        world->preferences->update([](PreferenceValues& v) {
            v.shortcuts["crosshair"] = KeyBinding{key::returnKey, 0, "Return"};
        });
        activatePass();
        session().setTool(c.tool);
        session().setPreviewGuide(c.preview);
        const int before = refreshes();
        // The press comes from the right display's overlay while the pointer is at (100, 50) on
        // the left one, so right.id on the new guide proves that the display is taken from the
        // overlay and not from the pointer.
        press(key::returnKey, 0, "\r", right);
        ASSERT_EQ(session().guides().size(), c.guides.size());
        for (std::size_t i = 0; i < c.guides.size(); ++i) {
            const Guide& g = session().guides()[i];
            EXPECT_EQ(g.horizontal, c.guides[i].horizontal);
            EXPECT_EQ(g.position, c.guides[i].position);
            EXPECT_EQ(g.displayID, c.guides[i].displayID);
        }
        EXPECT_EQ(session().tool(), c.toolAfter);
        EXPECT_GT(refreshes(), before);
    }
}

// A selection takes the arrows first, even with a guide tool and a preview showing; otherwise they
// move the pointer. Y grows upwards, so Up turns y 10 into 11 and Down turns it into 9. Shift does
// not enlarge the one-point step. A frozen lens swallows the arrows: neither the pointer nor the
// selection moves.
TEST_F(ControllerKeyTest, ArrowsNudgeTheSelectionOrElseMoveThePointerWhateverTheModifiers) {
    const Rect selected(10, 10, 20, 20);
    struct Case {
        const char* name;
        Tool tool;
        std::uint16_t key;
        std::uint32_t flags;
        bool frozen;
        std::optional<Rect> selectionAfter;  // absent: nothing selected
        std::vector<Point> pointerMoves;
    } cases[] = {
        {"selection", Tool::distance, key::rightArrow, 0, false, Rect(11, 10, 20, 20), {}},
        {"selection with Shift", Tool::area, key::downArrow, modifier::shift, false, Rect(10, 9, 20, 20), {}},
        {"selection, guide tool", Tool::horizontalGuide, key::upArrow, 0, false, Rect(10, 11, 20, 20), {}},
        {"pointer", Tool::distance, key::leftArrow, 0, false, std::nullopt, {{99, 50}}},
        {"pointer, Shift", Tool::crosshair, key::upArrow, modifier::shift, false, std::nullopt, {{100, 51}}},
        {"live zoom lens", Tool::zoom, key::rightArrow, 0, false, std::nullopt, {{101, 50}}},
        {"frozen zoom lens", Tool::zoom, key::rightArrow, 0, true, std::nullopt, {}},
        {"frozen lens keeps the selection", Tool::zoom, key::rightArrow, 0, true, selected, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        activatePass();
        session().setTool(c.tool);
        session().setCursor({100, 50});
        // Set for the whole table so the last check can show that nudging a selection or moving
        // the pointer leaves a preview guide where it was.
        session().setPreviewGuide(30.0);
        if (c.selectionAfter) {
            session().addSelection(selected, false);
        }
        controller->zoom().frozen = c.frozen;
        press(c.key, c.flags);
        EXPECT_EQ(world->cursor->moves, c.pointerMoves);
        if (c.selectionAfter) {
            EXPECT_EQ(session().selections().front().rect, *c.selectionAfter);
        }
        EXPECT_EQ(session().previewGuide(), 30.0);
    }
}

// Up and Down step a horizontal preview, Left and Right a vertical one. A step is 1 point on the
// left display and 0.5 on the right, so 20 becomes 19.5. Without a preview the step starts at the
// pointer, so 250 becomes 250.5. At an edge the value stays put, as 50 does at the top of the
// right display, and arrows in the other direction change nothing.
TEST_F(ControllerKeyTest, ArrowsStepThePreviewGuideOneBackingPixelWithinTheDisplay) {
    // The pointer is at the display's centre: (100, 50) on the left one, (250, 25) on the right one at 2x.
    struct Case {
        const char* name;
        Tool tool;
        std::uint16_t key;
        std::uint32_t flags;
        const DisplayGeometry& display;
        std::optional<double> preview;
        double previewAfter;
    } cases[] = {
        {"horizontal, from the pointer", Tool::horizontalGuide, key::upArrow, 0, left, std::nullopt, 51},
        {"horizontal at 2x, Shift", Tool::horizontalGuide, key::downArrow, modifier::shift, right, 20, 19.5},
        {"horizontal at the top", Tool::horizontalGuide, key::upArrow, 0, right, 50, 50},
        {"horizontal at the bottom", Tool::horizontalGuide, key::downArrow, 0, left, 0, 0},
        {"horizontal, sideways", Tool::horizontalGuide, key::rightArrow, 0, left, 40, 40},
        {"vertical at 2x, from pointer", Tool::verticalGuide, key::rightArrow, 0, right, std::nullopt, 250.5},
        {"vertical at the left edge", Tool::verticalGuide, key::leftArrow, 0, left, 0, 0},
        {"vertical at 2x, right edge", Tool::verticalGuide, key::rightArrow, 0, right, 300, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        activatePass();
        session().setTool(c.tool);
        // Placed after activatePass(), because activation sets the session's cursor to the
        // desktop's mouse position, which is on the left display.
        session().setCursor(c.display.frame.center());
        session().setPreviewGuide(c.preview);
        // Gives the controller a snap context first. Without the assertion that it exists, the
        // check that stepping clears it could pass with nothing to clear.
        controller->snappedGuidePosition(c.tool == Tool::horizontalGuide, c.display, false,
                                         session().cursor());
        ASSERT_NE(controller->guideSnapContext(), std::nullopt);
        const int before = refreshes();
        press(c.key, c.flags, {}, c.display);
        EXPECT_EQ(session().previewGuide(), c.previewAfter);
        EXPECT_TRUE(world->cursor->moves.empty());
        EXPECT_EQ(controller->guideSnapContext(), std::nullopt) << "stepping leaves the snap target";
        EXPECT_GT(refreshes(), before);
    }
}

TEST_F(ControllerKeyTest, SpaceHidesThePaletteWhileHeldExceptWithTheZoomTool) {
    struct Case {
        Tool tool;
        bool held;
        std::vector<bool> suppressedWhileDown;
    } cases[] = {
        {Tool::distance, true, {true}},
        {Tool::zoom, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.tool)));
        fresh();
        activatePass();
        session().setTool(c.tool);
        press(key::space, 0, " ");
        EXPECT_EQ(session().spaceHeld(), c.held);
        // The fake lists the values it was sent: {true} means one call on the press, and an empty
        // list means the zoom tool made none.
        EXPECT_EQ(world->presenter->suppressed, c.suppressedWhileDown);

        controller->keyReleased(aKey);
        EXPECT_EQ(session().spaceHeld(), c.held) << "only Space's release counts";

        controller->keyReleased(key::space);
        EXPECT_FALSE(session().spaceHeld());
        // The release sends false with the zoom tool too, although its press sent nothing, so the
        // palette's return does not depend on the press having been honoured.
        EXPECT_EQ(world->presenter->suppressed.back(), false);
    }
}

TEST_F(ControllerKeyTest, ZoomStepsStopAtTheFirstAndLastLevel) {
    activatePass();
    session().setTool(Tool::zoom);
    struct Case {
        std::uint16_t key;
        // The third row types the typographic minus sign, U+2212, with the same key code, and has
        // to step down like the ASCII hyphen.
        const char* characters;
        int presses;
        int level;
    } cases[] = {
        {equalsKey, "+", 5, 3}, {minusKey, "-", 2, 1}, {minusKey, "\u2212", 4, 0}, {equalsKey, "=", 1, 1}};
    // One pass runs through the whole table, so a row starts at the level the row before left:
    // five steps up stop at 3, two down give 1, four down stop at 0, one up gives 1. Reordering
    // the rows changes the expected levels.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.characters);
        const int before = refreshes();
        for (int i = 0; i < c.presses; ++i) {
            press(c.key, 0, c.characters);
        }
        EXPECT_EQ(controller->zoom().level(), c.level);
        // Presses at the first or last level still redraw, so the count equals the presses and not
        // the level changes.
        EXPECT_EQ(refreshes() - before, c.presses);
    }
}

// One step is 0.01: distance goes from 0.1 to 0.11 and area from 0.1 to 0.09, while crosshair
// keeps 0.1. Shift does not stop a step, but Ctrl does.
TEST_F(ControllerKeyTest, PlusAndMinusStepTheToleranceOfTheDetectingTools) {
    struct Case {
        const char* name;
        Tool tool;
        std::uint16_t key;
        std::uint32_t flags;
        const char* characters;
        double tolerance;
    } cases[] = {
        {"distance up", Tool::distance, equalsKey, 0, "=", 0.11},
        {"area down, Shift is no modifier here", Tool::area, minusKey, modifier::shift, "-", 0.09},
        {"crosshair does not detect", Tool::crosshair, equalsKey, 0, "+", 0.1},
        {"with Ctrl it is no step", Tool::distance, minusKey, modifier::ctrl, "-", 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        world->preferences->update([](PreferenceValues& v) { v.tolerance = 0.1; });
        activatePass();
        session().setTool(c.tool);
        press(c.key, c.flags, c.characters);
        EXPECT_DOUBLE_EQ(world->preferences->values().tolerance, c.tolerance);
    }
}

// The horizontal guide tool and a preview of 30 are set up before the press. A binding that
// matches clears the preview, whether it pins or changes the tool; a key with no matching binding
// leaves both as they were. Alt is part of the match, so Alt+P is not P.
TEST_F(ControllerKeyTest, AMatchingShortcutPerformsItsActionAndClearsThePreviewGuide) {
    constexpr std::uint16_t pKey = 35;
    struct Case {
        const char* name;
        std::uint16_t key;
        std::uint32_t flags;
        Tool tool;
        std::optional<double> preview;
    } cases[] = {
        {"P pins, which keeps the preview itself", pKey, 0, Tool::horizontalGuide, std::nullopt},
        {"Caps Lock is not compared", pKey, capsLock, Tool::horizontalGuide, std::nullopt},
        {"A chooses the area tool", aKey, 0, Tool::area, std::nullopt},
        {"Alt+P is bound to nothing", pKey, modifier::alt, Tool::horizontalGuide, 30.0},
        {"unbound key", qKey, 0, Tool::horizontalGuide, 30.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        activatePass();
        session().setTool(Tool::horizontalGuide);
        session().setPreviewGuide(30.0);
        press(c.key, c.flags);
        EXPECT_EQ(session().tool(), c.tool);
        EXPECT_EQ(session().previewGuide(), c.preview);
    }
}

TEST_F(ControllerKeyTest, ImageKeysGoToTheImageOverlaysAndLeaveSelectionsAlone) {
    activatePass();
    session().addSelection(Rect(10, 10, 20, 20), false);
    session().setTool(Tool::imageOverlay);
    // Ctrl+V types the control character 0x16 and not a letter, so the characters passed here are
    // those of a real key press.
    press(key::v, modifier::ctrl, "\x16");
    press(key::deleteKey, 0, "\b");
    EXPECT_EQ(world->images->pastes, 1);
    EXPECT_EQ(world->images->deletes, 1);
    EXPECT_EQ(session().selections().size(), 1u);

    // The same keys with another tool are plain bindings: Delete removes the selected measurement.
    session().setTool(Tool::area);
    press(key::deleteKey, 0, "\b");
    EXPECT_EQ(world->images->deletes, 1);
    EXPECT_TRUE(session().selections().empty());
}

// Guides are matched by id alone: the twins differ in direction, position and display and still go
// together. No pass is active here, and removing two guides costs one redraw.
TEST_F(ControllerKeyTest, MenuDeleteGuideRemovesEveryGuideWithItsId) {
    const Uuid twin = Uuid::random();
    const Guide other{Uuid::random(), true, 30, left.id};
    session().setGuides({Guide{twin, true, 10, left.id}, other, Guide{twin, false, 20, right.id}});
    const int before = refreshes();
    controller->deleteGuide(twin);
    EXPECT_EQ(session().guides(), std::vector<Guide>{other});
    EXPECT_EQ(refreshes(), before + 1);
}

TEST_F(ControllerKeyTest, MenuActionsOnASelectionActOnThatOneNotTheSelectedOne) {
    activatePass();
    session().addSelection(Rect(10, 10, 30, 20), false);
    const Uuid target = session().selections().front().id;
    session().addSelection(Rect(100, 10, 40, 40), false);
    const Uuid selected = session().selections().back().id;

    controller->copySelection(target);
    EXPECT_EQ(world->clipboard->texts, std::vector<std::string>{"30 × 20 pt"});
    // Copying also moves the selection to the measurement copied. That is why the other one is
    // selected again by hand before the pin and delete steps; otherwise the target would be the
    // selected one and they would prove nothing.
    EXPECT_EQ(session().selectedID(), target);

    session().setSelectedID(selected);
    int before = refreshes();
    controller->togglePin(target);
    EXPECT_TRUE(session().selections().front().pinned);
    EXPECT_FALSE(session().selections().back().pinned);
    EXPECT_GT(refreshes(), before);

    session().setSelectedID(selected);
    before = refreshes();
    controller->deleteSelection(target);
    ASSERT_EQ(session().selections().size(), 1u);
    EXPECT_EQ(session().selections().front().id, selected);
    EXPECT_GT(refreshes(), before);
}

}  // namespace
