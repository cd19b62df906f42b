/*
 * Pins down the state rules of MeasurementSession: which writes notify, how selections and guides
 * are added, moved, snapped and removed, and what cancelling or clearing gives back. A
 * SignalCounts object counts the notifications of the session it is attached to, so creating it
 * after the setup leaves the setup out of the count. The session assigns the ids of what it adds,
 * and selectedID is a separate value that can name a rectangle the list does not hold. The last
 * test checks that a setter, a getter and a pointer function abort when called off the main
 * thread.
 */
#include "session/MeasurementSession.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include "session/Interaction.h"
#include "session/SignalCounts.h"
#include "support/Printers.h"

namespace kalbex {
namespace {

const DisplayGeometry display1{1, Rect{0, 0, 800, 600}, 800, 600};

// The setter test below writes these same values first and expects silence, so a new default has
// to be changed there too.
TEST(MeasurementSessionTest, StartsWithTheInitialValues) {
    MeasurementSession session;
    EXPECT_FALSE(session.active());
    EXPECT_EQ(session.tool(), Tool::distance);
    EXPECT_EQ(session.cursor(), (Point{0, 0}));
    EXPECT_TRUE(session.selections().empty());
    EXPECT_TRUE(session.guides().empty());
    EXPECT_FALSE(session.hover());
    EXPECT_FALSE(session.selectedID());
    EXPECT_FALSE(session.draft());
    EXPECT_FALSE(session.gesture());
    EXPECT_FALSE(session.previewGuide());
    EXPECT_FALSE(session.spaceHeld());
    EXPECT_EQ(session.lastDrag(), (Point{0, 0}));
    EXPECT_FALSE(session.message());
    EXPECT_FALSE(session.canvas());
    EXPECT_EQ(session.integrationStatus(), "Screen pixels");
}

// Each setter writes the initial value, then another one twice, then the initial value again: only
// real changes notify, and only the property's own signal.
TEST(MeasurementSessionTest, SettersNotifyOnlyRealChanges) {
    using Write = std::function<void(MeasurementSession&)>;
    // Both values are made once and captured by reference: their ids are random, so building them
    // inside the lambda would give each write a different value and a second signal.
    const Selection fixed{Uuid::random(), Rect{1, 2, 3, 4}, false};
    const Guide guide{Uuid::random(), true, 5, 1};
    CanvasTransform canvas;
    canvas.bounds = Rect{0, 0, 100, 100};
    canvas.scale = 2;
    struct Case {
        SignalCounts::Property property;
        Write writeInitial;
        Write writeOther;
    };
    const std::vector<Case> cases = {
        {SignalCounts::active, [](auto& s) { s.setActive(false); }, [](auto& s) { s.setActive(true); }},
        {SignalCounts::tool, [](auto& s) { s.setTool(Tool::distance); },
         [](auto& s) { s.setTool(Tool::zoom); }},
        {SignalCounts::cursor,
         [](auto& s) {
             s.setCursor({0, 0});
         },
         [](auto& s) {
             s.setCursor({0, 0.5});
         }},
        {SignalCounts::selections, [](auto& s) { s.setSelections({}); },
         [&](auto& s) { s.setSelections({fixed}); }},
        {SignalCounts::guides, [](auto& s) { s.setGuides({}); }, [&](auto& s) { s.setGuides({guide}); }},
        {SignalCounts::hover, [](auto& s) { s.setHover(std::nullopt); },
         [](auto& s) {
             s.setHover(Rect{1, 1, 2, 2});
         }},
        {SignalCounts::selectedID, [](auto& s) { s.setSelectedID(std::nullopt); },
         [&](auto& s) { s.setSelectedID(fixed.id); }},
        {SignalCounts::draft, [](auto& s) { s.setDraft(std::nullopt); },
         [](auto& s) {
             // A rectangle of zeros is a value and differs from an absent draft, as 0.0 does for
             // the preview guide and the empty string for the message.
             s.setDraft(Rect{0, 0, 0, 0});
         }},
        {SignalCounts::previewGuide, [](auto& s) { s.setPreviewGuide(std::nullopt); },
         [](auto& s) { s.setPreviewGuide(0.0); }},
        {SignalCounts::spaceHeld, [](auto& s) { s.setSpaceHeld(false); },
         [](auto& s) { s.setSpaceHeld(true); }},
        {SignalCounts::lastDrag,
         [](auto& s) {
             s.setLastDrag({0, 0});
         },
         [](auto& s) {
             s.setLastDrag({3, 0});
         }},
        {SignalCounts::message, [](auto& s) { s.setMessage(std::nullopt); },
         [](auto& s) { s.setMessage(std::string{}); }},
        {SignalCounts::canvas, [](auto& s) { s.setCanvas(std::nullopt); },
         [&](auto& s) { s.setCanvas(canvas); }},
        {SignalCounts::integrationStatus, [](auto& s) { s.setIntegrationStatus("Screen pixels"); },
         [](auto& s) { s.setIntegrationStatus("Figma canvas"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(static_cast<int>(c.property)));
        MeasurementSession session;
        SignalCounts counts(session);
        // Four writes make two changes: the first equals the initial value, the second changes it,
        // the third repeats it and the fourth changes it back. The total of 2 rules out a signal
        // from another property.
        c.writeInitial(session);
        EXPECT_EQ(counts.total(), 0);
        c.writeOther(session);
        c.writeOther(session);
        EXPECT_EQ(counts[c.property], 1);
        c.writeInitial(session);
        EXPECT_EQ(counts[c.property], 2);
        EXPECT_EQ(counts.total(), 2);
    }
}

// A change in one field is enough to notify: the pin with the same id and rectangle, a height of
// 2.5 instead of 2, or one entry added to the list inside the canvas.
TEST(MeasurementSessionTest, ValuesAreComparedFieldByField) {
    MeasurementSession session;
    SignalCounts counts(session);
    Selection s{Uuid::random(), Rect{1, 2, 3, 4}, false};
    session.setSelections({s});
    session.setSelections({Selection{s.id, s.rect, false}});  // an equal copy
    EXPECT_EQ(counts[SignalCounts::selections], 1);
    s.pinned = true;
    session.setSelections({s});
    EXPECT_EQ(counts[SignalCounts::selections], 2);

    session.setHover(Rect{1, 1, 2, 2});
    session.setHover(Rect{1, 1, 2, 2.5});
    EXPECT_EQ(counts[SignalCounts::hover], 2);

    CanvasTransform canvas;
    session.setCanvas(canvas);
    canvas.excludedBounds.push_back(Rect{0, 0, 1, 1});
    session.setCanvas(canvas);
    EXPECT_EQ(counts[SignalCounts::canvas], 2);
}

// Gestures are exempt from the comparison: writing nullopt over nullopt and then the same area
// twice gives three signals.
TEST(MeasurementSessionTest, EveryGestureWriteNotifies) {
    MeasurementSession session;
    SignalCounts counts(session);
    session.setGesture(std::nullopt);
    EXPECT_EQ(counts[SignalCounts::gesture], 1);
    session.setGesture(gesture::Area{{1, 1}, false});
    session.setGesture(gesture::Area{{1, 1}, false});
    EXPECT_EQ(counts[SignalCounts::gesture], 3);
    EXPECT_EQ(counts.total(), 3);
}

// A zero or negative side drops the rectangle and leaves the selection alone. An accepted one is
// appended with an id of its own and becomes the selected one, so the last added wins.
TEST(MeasurementSessionTest, AddSelectionSelectsItAndRejectsRectanglesWithoutArea) {
    MeasurementSession session;
    session.addSelection(Rect{10, 10, 0, 20}, false);
    session.addSelection(Rect{10, 10, 20, 0}, false);
    session.addSelection(Rect{10, 10, -5, 20}, false);
    EXPECT_TRUE(session.selections().empty());
    EXPECT_FALSE(session.selectedID());

    session.addSelection(Rect{10, 10, 20, 30}, true);
    session.addSelection(Rect{50, 10, 20, 30}, false);
    ASSERT_EQ(session.selections().size(), 2u);
    EXPECT_EQ(session.selections()[0].rect, (Rect{10, 10, 20, 30}));
    EXPECT_TRUE(session.selections()[0].pinned);
    EXPECT_NE(session.selections()[0].id, session.selections()[1].id);
    EXPECT_EQ(session.selectedID(), session.selections()[1].id);
}

// A twin has the same orientation, display and position, compared exactly: 100.0001 makes a new
// guide. For a twin the existing guide comes back with its old id, isNew is false and no signal is
// sent.
TEST(MeasurementSessionTest, AddGuideReturnsAnExactTwinInsteadOfAddingIt) {
    struct Case {
        bool horizontal;
        std::uint32_t displayID;
        double position;
        bool isNew;
    };
    const Case cases[] = {
        {true, 1, 100, false},
        {false, 1, 100, true},
        {true, 2, 100, true},
        {true, 1, 100.0001, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.horizontal << " " << c.displayID << " " << c.position);
        MeasurementSession session;
        Guide first = session.addGuide(true, 1, 100).guide;
        SignalCounts counts(session);
        auto [guide, isNew] = session.addGuide(c.horizontal, c.displayID, c.position);
        EXPECT_EQ(isNew, c.isNew);
        EXPECT_EQ(counts[SignalCounts::guides], c.isNew ? 1 : 0);
        ASSERT_EQ(session.guides().size(), c.isNew ? 2u : 1u);
        // This holds in both outcomes: an added guide is the last entry, and without one the twin
        // is the sole entry.
        EXPECT_EQ(guide, session.guides().back());
        if (!c.isNew) {
            EXPECT_EQ(guide, first);
        }
    }
}

// A refused move leaves b at 200 without a signal; being 0.0001 away from a is accepted, as only
// equal positions collide. Moving b onto its own position is no collision and notifies once.
TEST(MeasurementSessionTest, MoveGuideRefusesTheExactPositionOfAnotherGuide) {
    // b is moved; a shares its orientation and display, c and d differ in one of them.
    struct Case {
        const char* name;
        double target;
        double expected;
    };
    const Case cases[] = {
        {"onto a", 100, 200},
        {"next to a", 100.0001, 100.0001},
        {"onto c, other orientation", 50, 50},
        {"onto d, other display", 300, 300},
        {"onto itself", 200, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeasurementSession session;
        session.addGuide(true, 1, 100);
        Uuid b = session.addGuide(true, 1, 200).guide.id;
        session.addGuide(false, 1, 50);
        session.addGuide(true, 2, 300);
        SignalCounts counts(session);
        session.moveGuide(b, c.target);
        EXPECT_EQ(session.guides()[1].position, c.expected);
        EXPECT_EQ(counts[SignalCounts::guides], c.expected == c.target ? 1 : 0);
    }
}

TEST(MeasurementSessionTest, MoveGuideOfAnUnknownGuideChangesNothing) {
    MeasurementSession session;
    session.addGuide(true, 1, 100);
    auto before = session.guides();
    SignalCounts counts(session);
    session.moveGuide(Uuid::random(), 120);
    EXPECT_EQ(session.guides(), before);
    EXPECT_EQ(counts.total(), 0);
}

// Guides that share an id (set from outside, e.g. restored) all go; the others keep their order.
TEST(MeasurementSessionTest, DeleteGuideRemovesEveryGuideWithTheIdAndNotifiesOnce) {
    const Uuid twin = Uuid::random();
    const Guide a{Uuid::random(), true, 10, 1};
    const Guide b{Uuid::random(), false, 20, 1};
    const Guide c{Uuid::random(), true, 30, 2};
    MeasurementSession session;
    // The twins differ in orientation, position and display, so the id alone decides. They are not
    // adjacent, so removal must go on past the first match.
    session.setGuides({Guide{twin, true, 5, 1}, a, Guide{twin, false, 15, 2}, b, c});
    SignalCounts counts(session);
    session.deleteGuide(twin);
    EXPECT_EQ(session.guides(), (std::vector<Guide>{a, b, c}));
    EXPECT_EQ(counts[SignalCounts::guides], 1);
    EXPECT_EQ(counts.total(), 1);

    session.deleteGuide(Uuid::random());
    EXPECT_EQ(session.guides().size(), 3u);
    EXPECT_EQ(counts.total(), 1) << "nothing removed, nothing to tell";
}

// A pin does not protect a selection here: it goes along with the guides, the hover, the draft,
// the gesture and the held Space.
TEST(MeasurementSessionTest, ClearAllForgetsThePassButKeepsToolPointerAndTexts) {
    MeasurementSession session;
    session.setTool(Tool::area);
    session.setActive(true);
    session.setCursor({5, 6});
    session.setMessage("note");
    session.addSelection(Rect{1, 1, 10, 10}, true);
    session.addGuide(true, 1, 40);
    session.setHover(Rect{2, 2, 3, 3});
    session.setDraft(Rect{0, 0, 4, 4});
    session.setGesture(gesture::Area{{0, 0}, false});
    session.setPreviewGuide(12.0);
    session.setSpaceHeld(true);

    session.clearAll();
    EXPECT_TRUE(session.selections().empty());
    EXPECT_TRUE(session.guides().empty());
    EXPECT_FALSE(session.hover());
    EXPECT_FALSE(session.draft());
    EXPECT_FALSE(session.selectedID());
    EXPECT_FALSE(session.gesture());
    EXPECT_FALSE(session.previewGuide());
    EXPECT_FALSE(session.spaceHeld());
    EXPECT_EQ(session.tool(), Tool::area);
    EXPECT_TRUE(session.active());
    EXPECT_EQ(session.cursor(), (Point{5, 6}));
    EXPECT_EQ(session.message(), "note");
}

// clearAll notifies for the two lists and the gesture even when they were empty, whereas
// setSelections({}) and setGuides({}) stay silent on an empty session. The hover, the draft and
// the other optional values send nothing if already absent.
TEST(MeasurementSessionTest, ClearAllOfAnEmptySessionNotifiesTheListsAndTheGestureOnly) {
    MeasurementSession session;
    SignalCounts counts(session);
    session.clearAll();
    EXPECT_EQ(counts[SignalCounts::selections], 1);
    EXPECT_EQ(counts[SignalCounts::guides], 1);
    EXPECT_EQ(counts[SignalCounts::gesture], 1);
    EXPECT_EQ(counts.total(), 3);
}

// A selection and a guide whose state every cancelled gesture must give back.
struct CancelScene {
    // The constructor body runs after the member initialisers, so original is set before it is
    // added. The ids are read back because the session assigns them.
    CancelScene() {
        session.addSelection(original, false);
        selection = session.selections()[0].id;
        guide = session.addGuide(true, 1, 100).guide.id;
    }

    MeasurementSession session;
    const Rect original{10, 10, 50, 40};
    Uuid selection;
    Uuid guide;
};

// Each case puts the session by hand into the state of an edit under way, and cancelGesture has to
// lead back to the same scene: one rectangle at original and one guide at 100. The gesture itself
// carries the old rectangle or the old position needed for that.
TEST(CancelGestureTest, UndoesEachKindOfGesture) {
    const Rect changed{30, 30, 80, 80};
    struct Case {
        const char* name;
        std::function<void(CancelScene&)> start;
    };
    const std::vector<Case> cases = {
        {"area",
         [](auto& t) {
             t.session.setGesture(gesture::Area{{0, 0}, false});
             t.session.setDraft(Rect{0, 0, 5, 5});
         }},
        {"draft alone",
         [](auto& t) {
             // A draft without a gesture still counts as something to cancel, so the answer is
             // true.
             t.session.setDraft(Rect{0, 0, 5, 5});
         }},
        {"move",
         [&](auto& t) {
             t.session.setSelectionRect(t.selection, changed);
             t.session.setGesture(gesture::Move{t.selection, {20, 20}, t.original});
         }},
        {"resize",
         [&](auto& t) {
             t.session.setSelectionRect(t.selection, changed);
             t.session.setGesture(gesture::Resize{t.selection, {10, 10}, t.original});
         }},
        {"move of a deleted selection",
         [](auto& t) {
             // The id matches no rectangle, so there is nothing to restore: the list keeps its one
             // entry unchanged and the gesture still ends.
             t.session.setGesture(gesture::Move{Uuid::random(), {20, 20}, Rect{0, 0, 1, 1}});
         }},
        {"drag of an existing guide",
         [](auto& t) {
             t.session.moveGuide(t.guide, 150);
             t.session.setGesture(gesture::GuideDrag{t.guide, 100, false});
         }},
        {"drag of a guide the press created",
         [](auto& t) {
             // The true in the gesture makes cancelling delete this guide; putting it back at 300
             // would leave two guides.
             Uuid created = t.session.addGuide(true, 1, 300).guide.id;
             t.session.moveGuide(created, 320);
             t.session.setGesture(gesture::GuideDrag{created, 300, true});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CancelScene scene;
        c.start(scene);
        MeasurementSession& session = scene.session;
        EXPECT_TRUE(session.cancelGesture());
        EXPECT_FALSE(session.gesture());
        EXPECT_FALSE(session.draft());
        ASSERT_EQ(session.selections().size(), 1u);
        EXPECT_EQ(session.selections()[0].rect, scene.original);
        ASSERT_EQ(session.guides().size(), 1u);
        EXPECT_EQ(session.guides()[0].id, scene.guide);
        EXPECT_EQ(session.guides()[0].position, 100);
    }
}

// The finished rectangle and guide of the scene are not an edit under way, so they do not make
// cancelGesture answer true.
TEST(CancelGestureTest, WithNothingToCancelAnswersFalseSilently) {
    CancelScene scene;
    SignalCounts counts(scene.session);
    EXPECT_FALSE(scene.session.cancelGesture());
    EXPECT_EQ(counts.total(), 0);
}

TEST(MeasurementSessionTest, DeleteSelectedRemovesOnlyTheSelectedRectangle) {
    MeasurementSession session;
    session.addSelection(Rect{0, 0, 10, 10}, false);
    session.addSelection(Rect{20, 0, 10, 10}, false);
    // addSelection left the second rectangle selected; choosing the first shows that the selection
    // decides, not the place in the list.
    session.setSelectedID(session.selections()[0].id);
    session.deleteSelected();
    ASSERT_EQ(session.selections().size(), 1u);
    EXPECT_EQ(session.selections()[0].rect, (Rect{20, 0, 10, 10}));
    EXPECT_FALSE(session.selectedID());

    // Nothing selected: no rectangle goes, but the list still notifies.
    SignalCounts counts(session);
    session.deleteSelected();
    EXPECT_EQ(session.selections().size(), 1u);
    EXPECT_EQ(counts[SignalCounts::selections], 1);
}

// The selected rectangle comes first: with one, its pin flips; without one, the hover becomes a
// pinned, selected rectangle; with neither, nothing happens and no signal goes out.
TEST(MeasurementSessionTest, TogglePinFlipsTheSelectedOneOrKeepsTheHover) {
    MeasurementSession session;
    SignalCounts counts(session);
    session.togglePin();
    EXPECT_EQ(counts.total(), 0);

    session.setHover(Rect{5, 5, 20, 10});
    session.togglePin();
    ASSERT_EQ(session.selections().size(), 1u);
    EXPECT_EQ(session.selections()[0].rect, (Rect{5, 5, 20, 10}));
    EXPECT_TRUE(session.selections()[0].pinned);
    EXPECT_EQ(session.selectedID(), session.selections()[0].id);

    // Three flips from pinned end at unpinned, and the list keeps one entry although the hover is
    // still set.
    session.togglePin();
    session.togglePin();
    session.togglePin();
    ASSERT_EQ(session.selections().size(), 1u);
    EXPECT_FALSE(session.selections()[0].pinned);

    // A stale selection falls back to the hover.
    session.setSelectedID(Uuid::random());
    session.togglePin();
    EXPECT_EQ(session.selections().size(), 2u);
}

// Each axis snaps by itself to a candidate at most 6 points away: edges and middles of unselected
// rectangles, and guides of the given display, vertical ones for x and horizontal ones for y. So
// 156 goes to the edge at 150 and 156.5 stays. Near x 503, the guide at 500 is on display 2 and
// the one at 505 is horizontal, so neither counts.
TEST(MeasurementSessionTest, SnapPointSnapsEachAxisToOtherRectanglesAndTheDisplaysGuides) {
    MeasurementSession session;
    session.addSelection(Rect{100, 100, 50, 50}, false);  // a
    session.addSelection(Rect{400, 400, 50, 50}, false);  // b, selected
    session.addGuide(false, 1, 250);
    session.addGuide(true, 1, 250);
    session.addGuide(false, 2, 500);  // another display
    session.addGuide(true, 1, 505);   // horizontal: never an x candidate
    struct Case {
        Point p;
        Point expected;
    };
    const Case cases[] = {
        {{104, 300}, {100, 300}},    // only x moves
        {{300, 127}, {300, 125}},    // only y moves, to a's middle
        {{156, 156}, {150, 150}},    // 6 away on both axes
        {{156.5, 90}, {156.5, 90}},  // beyond 6 and 10 away
        {{404, 455}, {404, 455}},    // the selected one is no candidate
        {{254, 247}, {250, 250}},    // guides of the display
        {{503, 700}, {503, 700}},    // guide of another display
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.p));
        EXPECT_EQ(session.snapPoint(display1, c.p.x, c.p.y), c.expected);
    }
    session.setSelectedID(std::nullopt);
    // Without a selection b becomes a candidate: x 404 goes to its left edge at 400 and y 455 to
    // its upper edge at 400 + 50.
    EXPECT_EQ(session.snapPoint(display1, 404, 455), (Point{400, 450}));
}

// The display has 800 pixels over 400 points, so one step is 400 / 800 = 0.5 points and 100
// becomes 100.5. A positive dy goes up. At an edge the rectangle stays where it is, yet the call
// answers true and notifies once; with the zoom tool or nothing selected it answers false and
// stays silent.
TEST(MeasurementSessionTest, NudgeSelectedMovesByOneBackingPixel) {
    const DisplayGeometry retina{7, Rect{0, 0, 400, 300}, 800, 600};
    struct Case {
        const char* name;
        Tool tool;
        Rect rect;
        bool select;
        int dx, dy;
        bool moved;
        Rect expected;
    };
    const Case cases[] = {
        {"right", Tool::area, {100, 100, 50, 50}, true, 1, 0, true, {100.5, 100, 50, 50}},
        {"up", Tool::distance, {100, 100, 50, 50}, true, 0, 1, true, {100, 100.5, 50, 50}},
        {"down-left", Tool::crosshair, {100, 100, 50, 50}, true, -1, -1, true, {99.5, 99.5, 50, 50}},
        {"at the right edge", Tool::area, {350, 100, 50, 50}, true, 1, 0, true, {350, 100, 50, 50}},
        {"at the bottom edge", Tool::area, {10, 0, 50, 50}, true, 0, -1, true, {10, 0, 50, 50}},
        {"zoom tool", Tool::zoom, {100, 100, 50, 50}, true, 1, 0, false, {100, 100, 50, 50}},
        {"nothing selected", Tool::area, {100, 100, 50, 50}, false, 1, 0, false, {100, 100, 50, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeasurementSession session;
        session.setTool(c.tool);
        session.addSelection(c.rect, false);
        if (!c.select) {
            session.setSelectedID(std::nullopt);
        }
        SignalCounts counts(session);
        EXPECT_EQ(session.nudgeSelected(c.dx, c.dy, retina), c.moved);
        EXPECT_EQ(session.selections()[0].rect, c.expected);
        EXPECT_EQ(counts[SignalCounts::selections], c.moved ? 1 : 0);
    }
}

TEST(MeasurementSessionTest, NudgeWithAStaleSelectionAnswersFalse) {
    MeasurementSession session;
    session.addSelection(Rect{100, 100, 50, 50}, false);
    // The id is set but matches no rectangle, which gives the same answer as no selection.
    session.setSelectedID(Uuid::random());
    EXPECT_FALSE(session.nudgeSelected(1, 0, display1));
    EXPECT_EQ(session.selections()[0].rect, (Rect{100, 100, 50, 50}));
}

TEST(MeasurementSessionDeathTest, EntryPointsAbortOffTheMainThread) {
    // The threadsafe style runs the test binary again for the child process instead of just
    // forking, which suits a statement that starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<std::pair<const char*, std::function<void(MeasurementSession&)>>> entryPoints = {
        {"setter", [](auto& s) { s.setTool(Tool::area); }},
        {"getter", [](auto& s) { (void)s.selections(); }},
        {"gesture",
         [](auto& s) {
             pointerDown(s, display1, false, {1, 1}, 0);
         }},
    };
    for (const auto& [name, call] : entryPoints) {
        SCOPED_TRACE(name);
        MeasurementSession session;
        // The statement runs in the child process, which has to die with this text on its standard
        // error. The join waits for the call; destroying a thread that is still joinable would end
        // the process by itself, without that text.
        EXPECT_DEATH(
            {
                std::thread other([&] { call(session); });
                other.join();
            },
            "off the main thread");
    }
}

}  // namespace
}  // namespace kalbex
