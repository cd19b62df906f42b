#include <gtest/gtest.h>

#include "controller/ControllerFixture.h"

using namespace kalbex;
using namespace kalbex::fakes;

TEST_F(ControllerTest, PointerMoveMeasuresInTheBackgroundOnThePixelGrid) {
    activatePass();
    finishDetections();
    // Between pixels of the 2× display: snapped to the nearest half point.
    controller->pointerMoved({230.3, 30.1});
    EXPECT_EQ(session().cursor(), (Point{230.5, 30}));
    // Coming from the other display, the old hover goes at once.
    EXPECT_EQ(session().hover(), std::nullopt);
    ASSERT_EQ(world->detection->jobs.size(), 1u);
    finishDetections();
    EXPECT_EQ(session().hover(), rightBlock);
}

TEST_F(ControllerTest, HoverStaysOnTheSameDisplayUntilTheNewResult) {
    activatePass();
    finishDetections();
    ASSERT_EQ(session().hover(), leftBlock);
    controller->pointerMoved({10, 10});  // outside the block, same display
    EXPECT_EQ(session().hover(), leftBlock);
    finishDetections();
    EXPECT_NE(session().hover(), leftBlock);
}

TEST_F(ControllerTest, OnlyTheNewestOfTwoQuickMovesLands) {
    activatePass();
    finishDetections();
    controller->pointerMoved({10, 10});   // white margin of the left display
    controller->pointerMoved({230, 30});  // block of the right display
    ASSERT_EQ(world->detection->jobs.size(), 2u);
    EXPECT_TRUE(world->detection->jobs[0].token.stop_requested());

    // Even when the older result arrives last.
    world->detection->finish(1);
    world->detection->finish(0);
    world->queue.drain();
    EXPECT_EQ(session().hover(), rightBlock);
}

TEST_F(ControllerTest, ResultsAfterThePassEndedAreDropped) {
    activatePass();
    controller->deactivate();
    finishDetections();
    EXPECT_EQ(session().hover(), std::nullopt);
}

TEST_F(ControllerTest, MoveOnADisplayWithoutCaptureClearsHover) {
    activatePass({leftCapture()});
    finishDetections();
    ASSERT_EQ(session().hover(), leftBlock);
    controller->pointerMoved({230, 30});  // plugged in during the pass: discovered, not captured
    EXPECT_EQ(session().cursor(), (Point{230, 30}));
    EXPECT_EQ(session().hover(), std::nullopt);
    EXPECT_TRUE(world->detection->jobs.empty());
}

TEST_F(ControllerTest, PalettePausesTrackingAndLeavingItMeasuresAtOnce) {
    activatePass();
    finishDetections();
    ASSERT_TRUE(controller->cursorHidden());

    controller->setPaletteHovered(true);
    EXPECT_EQ(session().hover(), std::nullopt);
    EXPECT_FALSE(controller->cursorHidden());  // the system pointer shows over a panel
    const Point cursor = session().cursor();
    controller->pointerMoved({20, 20});
    EXPECT_EQ(session().cursor(), cursor);
    EXPECT_TRUE(world->detection->jobs.empty());

    world->desktop->mouse = {120, 60};
    controller->setPaletteHovered(false);
    EXPECT_TRUE(controller->cursorHidden());
    EXPECT_EQ(session().cursor(), (Point{120, 60}));
    finishDetections();
    EXPECT_EQ(session().hover(), leftBlock);
}

TEST_F(ControllerTest, PaletteHoverCancelsTheOutstandingDetection) {
    activatePass();
    ASSERT_EQ(world->detection->jobs.size(), 1u);
    controller->setPaletteHovered(true);
    finishDetections();
    EXPECT_EQ(session().hover(), std::nullopt);
}

TEST_F(ControllerTest, DeactivationClearsPaletteHover) {
    activatePass();
    controller->setPaletteHovered(true);
    controller->deactivate();
    EXPECT_FALSE(controller->paletteHovered());
}

TEST_F(ControllerTest, PressMeasuresAtOnce) {
    activatePass();
    controller->pointerMoved({10, 10});
    controller->pointerPressed({230.2, 30});
    EXPECT_EQ(session().cursor(), (Point{230, 30}));
    EXPECT_EQ(session().hover(), rightBlock);
    EXPECT_TRUE(controller->detectionTask()->isCancelled());
}

TEST_F(ControllerTest, ReferenceLayerPullsMeasuredEdgesOntoIt) {
    // The layer is 1 point wider on each side than the detected block.
    CanvasReference reference{Rect(49, 29, 102, 52), Size(204, 104), 2};
    CanvasTransform canvas{Rect(0, 0, 200, 100), 0.5, {}, false, MeasurementSource::figma, reference};
    activatePass({leftCapture(), rightCapture()}, {canvas, "Figma canvas"});
    controller->pointerPressed({100, 50});
    EXPECT_EQ(session().hover(), Rect(49, 29, 102, 52));
    EXPECT_EQ(controller->dimensionText(left, *session().hover(), session().cursor()), "204 × 104 px");
}

TEST_F(ControllerTest, FinishedAreas) {
    const Rect drawn(40, 20, 130, 70);  // around the left block
    struct Case {
        const char* name;
        bool manual;
        Rect rect;
        std::optional<Rect> added;
        bool detects;
    } cases[] = {
        {"shrunk to content", false, drawn, leftBlock, true},
        {"manual, as drawn", true, drawn, drawn, false},
        {"zero width adds nothing", true, Rect(40, 20, 0, 70), std::nullopt, false},
        {"no content, as drawn", false, Rect(2, 2, 20, 10), Rect(2, 2, 20, 10), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        activatePass();
        finishDetections();
        controller->areaFinished(left, c.manual, c.rect);
        EXPECT_EQ(world->detection->jobs.size(), c.detects ? 1u : 0u);
        finishDetections();
        if (c.added) {
            ASSERT_EQ(session().selections().size(), 1u);
            EXPECT_EQ(session().selections()[0].rect, *c.added);
            EXPECT_FALSE(session().selections()[0].pinned);
            EXPECT_EQ(session().selectedID(), session().selections()[0].id);
        } else {
            EXPECT_TRUE(session().selections().empty());
        }
    }
}

TEST_F(ControllerTest, AreaOnADisplayWithoutCaptureIsAddedAsDrawn) {
    const Rect drawn(210, 10, 30, 30);
    controller->areaFinished(right, false, drawn);
    ASSERT_EQ(session().selections().size(), 1u);
    EXPECT_EQ(session().selections()[0].rect, drawn);
}

TEST_F(ControllerTest, AreaResultAfterThePassEndedAddsNothing) {
    activatePass();
    controller->areaFinished(left, false, Rect(40, 20, 130, 70));
    controller->deactivate();
    finishDetections();
    EXPECT_TRUE(session().selections().empty());
}

TEST_F(ControllerTest, GuideSnapping) {
    activatePass();
    session().setTool(Tool::horizontalGuide);
    // The block's top edge lies at y 80; the pointer 3 points below it snaps, with one pulse.
    EXPECT_DOUBLE_EQ(controller->snappedGuidePosition(true, left, false, {100, 77}), 80);
    EXPECT_EQ(world->alignment->pulses, 1);
    EXPECT_EQ(controller->guideSnapContext(), (GuideSnapContext{left.id, true}));
    // Held while within the release distance, without a second pulse.
    EXPECT_DOUBLE_EQ(controller->snappedGuidePosition(true, left, false, {100, 72}), 80);
    EXPECT_EQ(world->alignment->pulses, 1);

    // Command gives the raw coordinate and forgets the lock.
    EXPECT_DOUBLE_EQ(controller->snappedGuidePosition(true, left, true, {100, 77}), 77);
    EXPECT_EQ(controller->guideSnap().target, std::nullopt);
    EXPECT_EQ(controller->guideSnapContext(), std::nullopt);
    EXPECT_EQ(world->alignment->pulses, 1);
    // A later snap starts afresh.
    EXPECT_DOUBLE_EQ(controller->snappedGuidePosition(true, left, false, {100, 77}), 80);
    EXPECT_EQ(world->alignment->pulses, 2);

    // Entering another display resets the lock before snapping there.
    EXPECT_DOUBLE_EQ(controller->snappedGuidePosition(true, right, false, {230, 49}), 50);
    EXPECT_EQ(controller->guideSnapContext(), (GuideSnapContext{right.id, true}));
    EXPECT_EQ(controller->guideSnap().target, 50);
}

TEST_F(ControllerTest, GuideSnappingOnlyForGuidesBeingPlacedOrDragged) {
    activatePass();
    session().setTool(Tool::area);
    EXPECT_DOUBLE_EQ(controller->snappedGuidePosition(true, left, false, {100, 77}), 77);

    // A guide dragged with another tool snaps, but not to itself.
    auto added = session().addGuide(true, left.id, 60);
    session().setGesture(gesture::GuideDrag{added.guide.id, 60, false});
    EXPECT_DOUBLE_EQ(controller->snappedGuidePosition(true, left, false, {100, 58}), 58);
    EXPECT_DOUBLE_EQ(controller->snappedGuidePosition(true, left, false, {100, 78}), 80);
}

TEST_F(ControllerTest, MovePointerStepsOneBackingPixel) {
    struct Case {
        Point from;
        int dx;
        int dy;
        Point to;
    } cases[] = {
        {{230, 30}, 1, 0, {230.5, 30}},  // 2×: half a point
        {{230, 30}, 0, -3, {230, 28.5}},
        {{100, 50}, 1, 0, {101, 50}},  // 1×
    };
    for (const auto& c : cases) {
        fresh();
        activatePass();
        controller->pointerMoved(c.from);
        controller->movePointer(c.dx, c.dy);
        EXPECT_EQ(world->cursor->moves, std::vector<Point>{c.to});
        EXPECT_EQ(session().cursor(), c.to);
    }
}

// Stacked displays meet at one y: that line is the lower display's top pixel row, measured in its
// own image, and the upper display's bottom row lies just above it.
TEST_F(ControllerTest, TopRowOfTheLowerOfTwoStackedDisplaysIsItsOwn) {
    const DisplayGeometry lower{1, Rect(0, 0, 200, 100), 200, 100};
    const DisplayGeometry upper{2, Rect(0, 100, 100, 50), 200, 100};
    world->displays->list = {lower, upper};
    activatePass({{lower, blockImage(200, 100, Rect(50, 0, 100, 10))},
                  {upper, blockImage(200, 100, Rect(0, 90, 200, 10))}});
    struct Case {
        Point at;
        Rect hover;
    } cases[] = {
        {{100, 100}, Rect(50, 90, 100, 10)},  // the lower display's top row
        {{50, 100.5}, Rect(0, 100, 100, 5)},  // the upper display's bottom row
    };
    for (const auto& c : cases) {
        controller->pointerMoved(c.at);
        finishDetections();
        EXPECT_EQ(session().hover(), c.hover) << c.at.y;
    }
}

TEST_F(ControllerTest, SpaceBarSuppressesThePaletteAndReleaseRecomputesHover) {
    activatePass();
    world->presenter->palette = Rect(50, 0, 100, 20);
    controller->setPaletteHovered(true);

    controller->setSpaceHeld(true);
    EXPECT_FALSE(controller->paletteHovered());

    world->desktop->mouse = {60, 10};  // inside the palette frame
    controller->setSpaceHeld(false);
    EXPECT_TRUE(controller->paletteHovered());

    controller->setPaletteHovered(false);
    controller->setSpaceHeld(true);
    world->desktop->mouse = {60, 40};  // outside
    controller->setSpaceHeld(false);
    EXPECT_FALSE(controller->paletteHovered());
    EXPECT_EQ(world->presenter->suppressed, (std::vector<bool>{true, false, true, false}));

    // Outside a pass the space bar changes nothing.
    controller->deactivate();
    controller->setSpaceHeld(true);
    EXPECT_EQ(world->presenter->suppressed.size(), 4u);
}

TEST_F(ControllerTest, ZoomToolAnchorsTheLensAtThePointer) {
    activatePass();
    controller->perform(Action::zoom);
    controller->pointerMoved({230.3, 30});
    EXPECT_EQ(controller->zoom().anchor, (Point{230.5, 30}));
    EXPECT_EQ(controller->zoom().displayID, right.id);
    EXPECT_EQ(session().hover(), std::nullopt);
}
