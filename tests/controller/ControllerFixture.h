#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "controller/AppController.h"
#include "controller/Fakes.h"
#include "support/Printers.h"

namespace kalbex::fakes {

// A white image with one solid dark block, so the edge scan and the content search have a known
// answer: the block's pixel rectangle.
inline PixelBuffer blockImage(int width, int height, Rect block) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * height * 4, 255);
    for (int y = static_cast<int>(block.minY()); y < static_cast<int>(block.maxY()); ++y) {
        for (int x = static_cast<int>(block.minX()); x < static_cast<int>(block.maxX()); ++x) {
            std::uint8_t* p = &bytes[(static_cast<std::size_t>(y) * width + x) * 4];
            p[0] = 20;
            p[1] = 40;
            p[2] = 200;
        }
    }
    return PixelBuffer(width, height, std::move(bytes));
}

// Two displays side by side: `left` at 1× with a block at pixels (50, 20)–(150, 70), which is the
// global rectangle (50, 30, 100, 50); `right` at 2× with a block at pixels (20, 20)–(120, 60), the
// global rectangle (210, 20, 50, 20).
inline const DisplayGeometry left{1, Rect(0, 0, 200, 100), 200, 100};
inline const DisplayGeometry right{2, Rect(200, 0, 100, 50), 200, 100};
inline const Rect leftBlock(50, 30, 100, 50);
inline const Rect rightBlock(210, 20, 50, 20);

inline CapturedDisplay leftCapture() {
    return {left, blockImage(200, 100, Rect(50, 20, 100, 50))};
}
inline CapturedDisplay rightCapture() {
    return {right, blockImage(200, 100, Rect(20, 20, 100, 40))};
}

class ControllerTest : public ::testing::Test {
  protected:
    void SetUp() override { fresh(); }

    // A new controller over new fakes, for tables of cases that each start from scratch.
    void fresh() {
        controller.reset();
        world = std::make_unique<World>();
        world->displays->list = {left, right};
        world->desktop->mouse = {100, 50};
        controller = AppController::create(world->parts());
    }

    // Runs a whole activation: capture, design-tool context and live-capture start.
    void activatePass(std::vector<CapturedDisplay> captures = {leftCapture(), rightCapture()},
                      FigmaContextResult context = {std::nullopt, "Screen pixels"}) {
        controller->activate();
        world->capture->succeed(std::move(captures));
        world->queue.drain();
        world->figma->answer(std::move(context));
        world->queue.drain();
        if (world->live->startCompletion) {
            world->live->finishStart();
            world->queue.drain();
        }
    }

    // Lets every outstanding detection finish and applies the results.
    void finishDetections() {
        world->detection->finishAll();
        world->queue.drain();
    }

    MeasurementSession& session() { return *world->session; }

    std::unique_ptr<World> world;
    std::shared_ptr<AppController> controller;
};

}  // namespace kalbex::fakes
