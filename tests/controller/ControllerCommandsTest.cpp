/*
 * Sends commands to a controller built on fakes and checks what reaches the session, the
 * preferences, the clipboard and the presenter. A test that needs a running pass calls
 * activatePass first, and one that depends on a measurement then calls finishDetections, since
 * detection jobs wait in a fake until then. Table rows share one controller and world unless the
 * loop rebuilds them, so they either set again what they depend on or build on the row before.
 */
#include <gtest/gtest.h>

#include "controller/ControllerFixture.h"

using namespace kalbex;
using namespace kalbex::fakes;

TEST_F(ControllerTest, DimensionTextUnitsAndSuffixes) {
    // 800 pixels over 400 points give two backing pixels a point, hence 240 × 80 px for a
    // rectangle of 120 × 40.
    const DisplayGeometry retina{9, Rect(0, 0, 400, 300), 800, 600};
    // Canvas over the left half; its height span through (60, 50) leaves it at y 100.
    const CanvasTransform canvas{Rect(0, 0, 200, 100), 2, {}, false, MeasurementSource::figma, std::nullopt};
    struct Case {
        const char* name;
        PixelUnits units;
        bool showUnits;
        std::optional<CanvasTransform> canvas;
        std::optional<Point> cross;
        const char* text;
    } cases[] = {
        {"points", PixelUnits::logical, true, std::nullopt, std::nullopt, "120 × 40 pt"},
        {"backing pixels", PixelUnits::backing, true, std::nullopt, std::nullopt, "240 × 80 px"},
        {"mixed canvas and points", PixelUnits::logical, true, canvas, Point{60, 50}, "60 px × 40 pt"},
        {"no units", PixelUnits::logical, false, std::nullopt, std::nullopt, "120 × 40"},
        {"canvas and backing share a suffix", PixelUnits::backing, true, canvas, Point{60, 50}, "60 × 80 px"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world->preferences->update([&](PreferenceValues& v) {
            v.units = c.units;
            v.showUnits = c.showUnits;
        });
        session().setCanvas(c.canvas);
        // The width's span at y 50 runs from x 20 to 140, inside the canvas, so 120 points at
        // scale 2 become 60 canvas px. The height runs from y 70 to 110, past the canvas edge, and
        // falls back to 40 pt, or to 80 px in backing units. Where both parts are px the suffix is
        // written once.
        EXPECT_EQ(controller->dimensionText(retina, Rect(20, 70, 120, 40), c.cross), c.text);
    }
}

TEST_F(ControllerTest, CopyPutsTheCurrentMeasurementOnTheClipboard) {
    activatePass();
    finishDetections();
    // The pointer (100, 50) lies in the left display's block.
    ASSERT_EQ(session().hover(), leftBlock);
    const Rect selected(10, 10, 30, 20);

    struct Case {
        const char* name;
        Tool tool;
        bool select;
        bool clearHover;
        // An empty list means the clipboard is not written at all, which differs from writing an
        // empty text.
        std::vector<std::string> texts;
    } cases[] = {
        {"distance through the cursor", Tool::distance, false, false, {"100 × 50 pt"}},
        {"selected selection", Tool::distance, true, false, {"30 × 20 pt"}},
        {"area tool uses the hover rectangle", Tool::area, false, false, {"100 × 50 pt"}},
        {"nothing to copy", Tool::distance, false, true, {}},
        {"zoom", Tool::zoom, true, false, {}},
        {"image overlay", Tool::imageOverlay, true, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world->clipboard->texts.clear();
        session().setSelections({});
        session().setSelectedID(std::nullopt);
        session().setHover(c.clearHover ? std::nullopt : std::optional<Rect>(leftBlock));
        if (c.select) {
            session().addSelection(selected, false);
        }
        // The zoom and image rows have both a selection and a hover and still expect no text:
        // there the tool alone decides.
        session().setTool(c.tool);
        controller->perform(Action::copy);
        EXPECT_EQ(world->clipboard->texts, c.texts);
    }
}

TEST_F(ControllerTest, DistanceCopyMeasuresTheSpansThroughTheCursorWhereverItLies) {
    const DisplayGeometry large{1, Rect(0, 0, 400, 300), 400, 300};
    world->displays->list = {large};
    // The spans reach from edge to edge of the hover rectangle and do not start at the cursor, so
    // (10, 10) and (299, 199), just inside the far corner, both give 300 × 200.
    for (Point cursor : {Point{10, 10}, Point{150, 100}, Point{299, 199}}) {
        session().setCursor(cursor);
        session().setHover(Rect(0, 0, 300, 200));
        world->clipboard->texts.clear();
        controller->copyMeasurement();
        EXPECT_EQ(world->clipboard->texts, std::vector<std::string>{"300 × 200 pt"});
    }
}

TEST_F(ControllerTest, ImageToolDeleteRemovesTheImageNotTheSelection) {
    session().addSelection(Rect(10, 10, 20, 20), false);
    session().setTool(Tool::imageOverlay);
    controller->perform(Action::delete_);
    controller->perform(Action::clear);
    controller->perform(Action::pin);
    // Two of the three commands count as an image delete. The selection stays present and
    // unpinned, so none of them falls through to it.
    EXPECT_EQ(world->images->deletes, 2);
    EXPECT_EQ(session().selections().size(), 1u);
    EXPECT_FALSE(session().selections()[0].pinned);
}

TEST_F(ControllerTest, ToolActionsKeepOrClearTheSelection) {
    struct Case {
        Action action;
        bool keeps;
    } cases[] = {
        {Action::horizontalGuide, false}, {Action::verticalGuide, false},
        {Action::crosshair, false},       {Action::area, true},
        {Action::distance, true},         {Action::zoom, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.action)));
        fresh();
        activatePass();
        session().addSelection(Rect(10, 10, 20, 20), false);
        const auto id = session().selectedID();
        session().setPreviewGuide(5.0);
        controller->perform(c.action);
        EXPECT_EQ(session().selectedID(), c.keeps ? id : std::nullopt);
        EXPECT_EQ(session().previewGuide(), std::nullopt);
        // Checking back() fixes the order too: hiding the tolerance has to be the last thing the
        // presenter is told.
        EXPECT_EQ(world->presenter->log.back(), "hideTolerance");
    }
}

TEST_F(ControllerTest, ZoomActionReanchorsAtThePointerEvenWhenAlreadyZooming) {
    activatePass();
    controller->perform(Action::zoom);
    EXPECT_EQ(controller->zoom().anchor, world->desktop->mouse);
    EXPECT_EQ(controller->zoom().displayID, left.id);
    EXPECT_EQ(world->desktop->hides, 0);  // the zoom tool shows the system pointer

    // Only the fake desktop changes and no pointerMoved is sent, so the new anchor and display
    // have to come from the command reading the pointer itself.
    world->desktop->mouse = {220, 30};
    controller->perform(Action::zoom);
    EXPECT_EQ(controller->zoom().anchor, (Point{220, 30}));
    EXPECT_EQ(controller->zoom().displayID, right.id);
}

TEST_F(ControllerTest, DismissCancelsAGestureFirstAndEndsThePassSecond) {
    activatePass();
    session().setGesture(gesture::Area{{10, 10}, false});
    controller->perform(Action::dismiss);
    EXPECT_EQ(session().gesture(), std::nullopt);
    EXPECT_TRUE(session().active());

    controller->perform(Action::dismiss);
    EXPECT_FALSE(session().active());
}

TEST_F(ControllerTest, ToleranceStepsStayOnTheGridAndInRange) {
    struct Case {
        double start;
        std::vector<double> steps;
        double result;
    } cases[] = {
        {0.6, {1}, 0.6},
        {0.02, {-1, -1}, 0.01},
        {0.1, {1}, 0.11},
        {0.1, {-3}, 0.07},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        fresh();
        world->preferences->update([&](PreferenceValues& v) { v.tolerance = c.start; });
        activatePass();
        const int saves = world->store->saves;
        for (double s : c.steps) {
            // A step is 0.01, so three down from 0.1 give 0.07. Results are held between 0.01 and
            // 0.6: the second step down from 0.02 changes nothing.
            controller->stepTolerance(s);
        }
        EXPECT_DOUBLE_EQ(world->preferences->values().tolerance, c.result);
        // One save per call is expected, even where the limit keeps the value as it was, as with a
        // step up from 0.6.
        EXPECT_EQ(world->store->saves, saves + static_cast<int>(c.steps.size()));
        EXPECT_TRUE(world->presenter->toleranceShown);
    }
}

namespace {

// The left capture with a patch around the pointer, 14 channel steps redder than the block around
// it. On flat colour a step of half the tolerance is an edge: the patch has one up to 10 % (13
// steps), none from 11 % (15 steps) on.
PixelBuffer patchedLeftImage() {
    // Four bytes a pixel, all 255 at first. paint writes three of them, so the fourth stays 255
    // everywhere. Its end coordinates are exclusive: 50 to 150 is a width of 100.
    std::vector<std::uint8_t> bytes(200 * 100 * 4, 255);
    auto paint = [&](int x0, int y0, int x1, int y1, std::uint8_t red) {
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                std::uint8_t* p = &bytes[(static_cast<std::size_t>(y) * 200 + x) * 4];
                p[0] = red;
                p[1] = 40;
                p[2] = 200;
            }
        }
    };
    paint(50, 20, 150, 70, 20);  // leftBlock
    // Has to follow the block, which would otherwise paint over it. Red 34 against 20 makes the 14
    // steps, and the corners give the 40 × 20 patch that the test below expects.
    paint(80, 40, 120, 60, 34);
    return PixelBuffer(200, 100, std::move(bytes));
}

}  // namespace

TEST_F(ControllerTest, ToleranceStepRemeasuresWithTheNewTolerance) {
    const Rect patch(80, 40, 40, 20);
    activatePass({{left, patchedLeftImage()}, rightCapture()});
    finishDetections();
    ASSERT_DOUBLE_EQ(world->preferences->values().tolerance, 0.1);
    ASSERT_EQ(session().hover(), patch);

    // The rows build on each other. The first raises 0.1 to 0.11, where the patch no longer has an
    // edge and the measurement grows to the whole block; the second steps back and finds the patch
    // again.
    struct Case {
        double steps;
        double tolerance;
        Rect measured;
    } cases[] = {{1, 0.11, leftBlock}, {-1, 0.1, patch}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tolerance);
        controller->stepTolerance(c.steps);
        EXPECT_DOUBLE_EQ(world->preferences->values().tolerance, c.tolerance);
        ASSERT_EQ(world->detection->jobs.size(), 1u);
        finishDetections();
        EXPECT_EQ(session().hover(), c.measured);
    }

    // Not in a pass, or with a tool that does not detect: nothing at all.
    session().setTool(Tool::crosshair);
    controller->stepTolerance(1);
    EXPECT_DOUBLE_EQ(world->preferences->values().tolerance, 0.1);
    EXPECT_TRUE(world->detection->jobs.empty());
    // Back to a detecting tool, so that the ended pass is the only reason left for the step to do
    // nothing.
    session().setTool(Tool::distance);
    controller->deactivate();
    controller->stepTolerance(1);
    EXPECT_DOUBLE_EQ(world->preferences->values().tolerance, 0.1);
    EXPECT_TRUE(world->detection->jobs.empty());
}

TEST_F(ControllerTest, FreezingNeedsAPresentedImage) {
    activatePass();
    controller->perform(Action::zoom);

    controller->toggleZoomFreeze();
    EXPECT_FALSE(controller->zoom().frozen);  // no lens has drawn yet

    // Forced to draw, the lens of the pointer's display presents its capture.
    FakeLens lens;
    // Freezing has the presenter draw at once. This hook updates the lens during that call, so a
    // presented image exists when the freeze needs one.
    world->presenter->onDisplayNow = [&] { controller->updateZoomLens(left, lens); };
    controller->toggleZoomFreeze();
    EXPECT_TRUE(controller->zoom().frozen);
    ASSERT_TRUE(controller->zoomImages().snapshot.has_value());
    EXPECT_EQ(controller->zoomImages().snapshot->sharedBytes(),
              controller->captures().at(1).image.sharedBytes());

    // Moving on leaves a frozen lens where it was.
    controller->pointerMoved({20, 20});
    // The fake mouse has not moved, so this is still the anchor set by the zoom command, not (20,
    // 20).
    EXPECT_EQ(controller->zoom().anchor, world->desktop->mouse);

    world->desktop->mouse = {30, 30};
    controller->toggleZoomFreeze();
    EXPECT_FALSE(controller->zoom().frozen);
    EXPECT_FALSE(controller->zoomImages().snapshot.has_value());
    EXPECT_EQ(controller->zoom().anchor, (Point{30, 30}));
}

// Where no frame is live the lens shows the copy the pass began with, and its label must not say
// otherwise; where frames are live only the user's freeze makes it still.
TEST_F(ControllerTest, TheLensReadsStillExactlyWhereItShowsAStillCopy) {
    for (const bool live : {true, false}) {
        SCOPED_TRACE(live ? "live frames" : "no live frames");
        world->live->liveFrames = live;
        controller = AppController::create(world->parts());
        activatePass();
        controller->perform(Action::zoom);
        EXPECT_EQ(controller->zoom().showsStill(), !live);
        // Ending the pass and starting another checks that the still state is right for each pass,
        // not just for the controller's first.
        controller->perform(Action::dismiss);
        activatePass();
        controller->perform(Action::zoom);
        EXPECT_EQ(controller->zoom().showsStill(), !live) << "a new pass";
        controller->perform(Action::dismiss);
    }
}

TEST_F(ControllerTest, ZoomLevelSurvivesTheEndOfAPass) {
    activatePass();
    controller->perform(Action::zoom);
    controller->zoom().setLevel(3);
    controller->perform(Action::dismiss);
    activatePass();
    // Read before any zoom command in the new pass, so the level was kept and not chosen again.
    // Level 3 stands for a factor of 16.
    EXPECT_EQ(controller->zoom().level(), 3);
    EXPECT_EQ(controller->zoom().factor(), 16);
}

TEST_F(ControllerTest, ZoomLensIsShownOnlyWhenEverythingHolds) {
    activatePass();
    controller->perform(Action::zoom);  // anchored on the left display
    // Held from before the newer frame arrives, so that the frozen lens can be compared with the
    // old pixels. Comparing sharedBytes tests for the same storage, not merely equal content.
    const PixelBuffer leftImage = controller->captures().at(1).image;

    FakeLens lens;
    controller->updateZoomLens(left, lens);
    ASSERT_TRUE(lens.shown);
    EXPECT_EQ(lens.lastImage->sharedBytes(), leftImage.sharedBytes());
    EXPECT_EQ(controller->zoomImages().presented->sharedBytes(), leftImage.sharedBytes());

    FakeLens other;
    controller->updateZoomLens(right, other);  // not the lens's display
    EXPECT_FALSE(other.shown);
    EXPECT_EQ(other.hides, 1);

    // Over the palette a live lens hides...
    controller->setPaletteHovered(true);
    controller->updateZoomLens(left, lens);
    EXPECT_FALSE(lens.shown);
    // ...and a frozen one keeps its snapshot, not the newer capture.
    controller->setPaletteHovered(false);
    controller->toggleZoomFreeze();
    ASSERT_TRUE(controller->zoom().frozen);
    CapturedDisplay newer{left, blockImage(200, 100, Rect(0, 0, 5, 5))};
    // Passing the current generation presents the frame as one of this pass, so the lens keeps the
    // old image because it is frozen.
    controller->liveFrameArrived(newer, controller->generation());
    controller->setPaletteHovered(true);
    controller->updateZoomLens(left, lens);
    ASSERT_TRUE(lens.shown);
    EXPECT_EQ(lens.lastImage->sharedBytes(), leftImage.sharedBytes());

    // A frozen lens without a snapshot hides.
    controller->zoomImages().snapshot.reset();
    controller->updateZoomLens(left, lens);
    EXPECT_FALSE(lens.shown);

    // Another tool, or no pass: hidden.
    controller->setPaletteHovered(false);
    controller->perform(Action::distance);
    controller->updateZoomLens(left, lens);
    EXPECT_FALSE(lens.shown);
}

TEST_F(ControllerTest, CommandsGiveThePaletteBackUnlessSpaceStillHoldsIt) {
    struct Case {
        const char* name;
        bool spaceHeld;
        Action action;
        bool released;  // the palette is told the space bar is up again
    } cases[] = {
        {"space held, distance tool stays", true, Action::copy, false},
        {"space held, switching to area", true, Action::area, false},
        {"space held, switching to zoom", true, Action::zoom, true},
        {"space held, switching to images", true, Action::imageOverlay, true},
        {"space up", false, Action::pin, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        activatePass();
        world->presenter->palette = Rect(50, 0, 100, 20);
        // Set only after activation and without a pointer event, so the controller has not noticed
        // the hover yet. paletteHovered turns true only if the command reads the pointer again.
        world->desktop->mouse = {60, 10};  // over the palette
        session().setSpaceHeld(c.spaceHeld);
        controller->perform(c.action);
        // The presenter records each call: {false} means exactly one release, an empty list no
        // call at all.
        EXPECT_EQ(world->presenter->suppressed, c.released ? std::vector<bool>{false} : std::vector<bool>{});
        // Released, the hover state is taken afresh from where the pointer is.
        EXPECT_EQ(controller->paletteHovered(), c.released);
    }
}
