// The AT-SPI reader against the design-tool fixture on a desktop with an accessibility bus: the
// snapshot the walk makes of it, and what a stopped application costs.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

#include "designtool/DesignToolRecognition.h"
#include "designtool/FigmaAccessibilitySnapshot.h"
#include "designtool/FigmaContext.h"
#include "designtool/atspi/AtspiAccessibility.h"
#include "designtool/atspi/FixtureProcess.h"
#include "platform/qt/QtCoordinates.h"

namespace kalbex {
namespace {

using namespace std::chrono_literals;

// Where the fixture draws, relative to its window (see DesignToolFixture.cpp).
constexpr int layerOffset = 200;
constexpr int toolbarHeight = 48;
constexpr Size canvasSize{760, 592};

// Every AT-SPI call of a test happens on this one thread, as in the program.
template <typename F>
auto onReadingThread(F work) {
    decltype(work()) result{};
    std::thread thread([&] { result = work(); });
    thread.join();
    return result;
}

class AtspiReader : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(test::setAccessibilityEnabled(true));
        accessibility.setScreens(QtCoordinates::currentScreens());
    }
    AtspiAccessibility accessibility;
    SteadyClock clock;
};

TEST_F(AtspiReader, SnapshotOfTheFixtureHoldsItsZoomScaleCanvasAndSelectedLayer) {
    test::DesignToolFixture fixture;
    const QRect layer = fixture.waitForLayer();
    ASSERT_FALSE(layer.isEmpty());
    const Point window{double(layer.x() - layerOffset), double(layer.y() - layerOffset)};

    auto snapshot = onReadingThread([&] {
        FigmaAccessibilitySnapshot s;
        // The fixture's tree reaches the bus a moment after its window is drawn.
        for (int attempt = 0; attempt < 100 && !s.canvasBounds; ++attempt) {
            s = FigmaAccessibilitySnapshot::read(accessibility, clock, fixture.processID());
            if (!s.canvasBounds) {
                std::this_thread::sleep_for(50ms);
            }
        }
        return s;
    });

    EXPECT_EQ(snapshot.zoom, 2.0);
    EXPECT_EQ(snapshot.interfaceScale, 1.0);  // the greyed-out "100%" of the Interface Scale menu
    ASSERT_TRUE(snapshot.canvasBounds);
    EXPECT_EQ(*snapshot.canvasBounds,
              Rect(window.x, window.y + toolbarHeight, canvasSize.width, canvasSize.height));
    EXPECT_EQ(snapshot.selectedSize, (Size{100, 50}));
    // The toolbar, its two buttons and the zoom field, the layer's Width and Height fields (its
    // rotation stepper is no field).
    EXPECT_EQ(snapshot.excludedBounds.size(), 6u);
    EXPECT_EQ(snapshot.statusSummary(), "\u2248200% zoom \u00B7 100% interface");
}

TEST_F(AtspiReader, AStoppedApplicationEndsTheReadWithoutItsTree) {
    test::DesignToolFixture fixture;
    ASSERT_FALSE(fixture.waitForLayer().isEmpty());
    auto [answered, snapshot, seconds] = onReadingThread([&] {
        // Registered and answering first, so that the application is found on the bus.
        bool found = false;
        for (int attempt = 0; attempt < 100 && !found; ++attempt) {
            found = FigmaAccessibilitySnapshot::read(accessibility, clock, fixture.processID())
                        .canvasBounds.has_value();
            if (!found) {
                std::this_thread::sleep_for(50ms);
            }
        }
        fixture.pause();
        auto start = std::chrono::steady_clock::now();
        auto s = FigmaAccessibilitySnapshot::read(accessibility, clock, fixture.processID());
        std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        return std::tuple{found, s, elapsed.count()};
    });

    ASSERT_TRUE(answered);
    // Every request times out: nothing of the tree is taken, least of all the canvas.
    EXPECT_FALSE(snapshot.canvasBounds);
    EXPECT_FALSE(snapshot.zoom);
    // Bounded by the read's deadline, not by the application (a hang would take seconds).
    EXPECT_LT(seconds, 1.0);
}

// Where the desktop tells no process (Wayland), the fixture is found by its active frame or by the
// title of its window.
TEST_F(AtspiReader, TheFixtureIsListedWithItsActiveFrameAndFoundByItsWindowTitle) {
    test::DesignToolFixture fixture;
    ASSERT_FALSE(fixture.waitForLayer().isEmpty());
    const std::string title = "Untitled \u2013 Figma";

    auto [byActiveFrame, byTitle] = onReadingThread([&] {
        std::optional<FrontmostApplication> active;
        std::optional<int> titled;
        for (int attempt = 0; attempt < 100 && !(active && titled); ++attempt) {
            auto applications = accessibility.applications();
            active = applicationWithActiveFrame(applications, designToolIdentifier);
            titled = processWithFrameTitled(applications, title);
            if (!(active && titled)) {
                std::this_thread::sleep_for(50ms);
            }
        }
        return std::tuple(active, titled);
    });
    ASSERT_TRUE(byActiveFrame);
    EXPECT_EQ(byActiveFrame->bundleIdentifier, figmaBundleIdentifier);
    EXPECT_EQ(byActiveFrame->processID, fixture.processID());
    EXPECT_EQ(byActiveFrame->windowTitle, title);
    EXPECT_EQ(byTitle, fixture.processID());
}

TEST_F(AtspiReader, AStoppedApplicationLeavesTheListingBoundedAndWithoutItsFrames) {
    test::DesignToolFixture fixture;
    ASSERT_FALSE(fixture.waitForLayer().isEmpty());
    auto framesOf = [&](const std::vector<AccessibleApplication>& applications) {
        for (const AccessibleApplication& app : applications) {
            if (app.processID == fixture.processID()) {
                return app.frames.size();
            }
        }
        return std::size_t{0};
    };
    auto [listedBefore, seconds, listedStopped] = onReadingThread([&] {
        // Listed with its frame first, so that the application is on the bus.
        std::size_t before = 0;
        for (int attempt = 0; attempt < 100 && before == 0; ++attempt) {
            before = framesOf(accessibility.applications());
            if (before == 0) {
                std::this_thread::sleep_for(50ms);
            }
        }
        fixture.pause();
        const auto start = std::chrono::steady_clock::now();
        const std::size_t stopped = framesOf(accessibility.applications());
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        return std::tuple(before, elapsed.count(), stopped);
    });
    fixture.resume();
    EXPECT_EQ(listedBefore, 1u);
    EXPECT_EQ(listedStopped, 0u) << "a stopped application tells no frames";
    // Bounded by the listing's deadline, not by the application (a hang would take seconds).
    EXPECT_LT(seconds, 1.0);
}

}  // namespace
}  // namespace kalbex
