/*
 * Measures the overlay's drawing pass, and the label layout by itself, on reproducible scattered
 * selections. Scene owns the session, capture and helpers that a pass reads, and input() bundles
 * them for drawOverlay. One layout benchmark takes its requests from a real pass run before the
 * clock starts. The other builds them itself, so that it can vary the number of selections and
 * their density separately.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Scatter.h"
#include "core/MeasuredValue.h"
#include "overlay/DrawingPass.h"

namespace kalbex {
namespace {

class Queries : public OverlayControllerQueries {
  public:
    std::string dimensionText(const DisplayGeometry&, const Rect& rect, std::optional<Point>) const override {
        return formatMeasurement(rect.width) + " × " + formatMeasurement(rect.height) + " pt";
    }
    bool paletteHovered() const override { return false; }
};

class Text : public TextMeasuring {
  public:
    // A fixed width per byte keeps font work out of the timing. The × takes two bytes in UTF-8, so
    // "20 × 10 pt" counts 11 and measures 67.1.
    Size naturalSize(std::string_view text) const override { return {6.1 * text.size(), 12}; }
};

// A 3840 × 2160 pixel display (1920 × 1080 points) with `count` scattered selections, ten guides
// and a hover under the distance tool.
struct Scene {
    explicit Scene(int count) {
        session.setActive(true);
        session.setTool(Tool::distance);
        Scatter at;
        for (int i = 0; i < count; ++i) {
            // Braces evaluate left to right, so the numbers go to x, y, width and height in that
            // order on every run. Widths are 20 to 219 and heights 10 to 129.
            session.addSelection({at.next(1800), at.next(1000), 20 + at.next(200), 10 + at.next(120)}, false);
        }
        for (int i = 0; i < 5; ++i) {
            session.addGuide(true, 1, 100 + 180 * i);
            session.addGuide(false, 1, 150 + 350 * i);
        }
        session.setCursor({960, 540});
        session.setHover(Rect(800, 450, 300, 200));
    }

    // The result holds a pointer to this scene's capture, so the scene must outlive it.
    OverlayDrawingInput input() const {
        return {session, prefs, zoom, display, &capture, queries, text, false, true};
    }

    const DisplayGeometry display{1, {0, 0, 1920, 1080}, 3840, 2160};
    const PixelBuffer capture{3840, 2160, std::vector<std::uint8_t>(3840u * 2160u * 4u, 200)};
    MeasurementSession session;
    PreferenceValues prefs;
    ZoomSession zoom;
    Queries queries;
    Text text;
};

// One full pass.
void BM_DrawingPass(benchmark::State& state) {
    const Scene scene(static_cast<int>(state.range(0)));
    const OverlayDrawingInput input = scene.input();
    // Kept across iterations, so every pass after the first writes into an output that has already
    // been filled.
    OverlayDrawing out;
    for (auto _ : state) {
        drawOverlay(input, out);
        benchmark::DoNotOptimize(out.labels.data());
        benchmark::ClobberMemory();
    }
    state.counters["labels"] = static_cast<double>(out.labels.size());
}
BENCHMARK(BM_DrawingPass)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The rectangle labels' layout alone, on the requests of the same pass.
void BM_SelectionLabelLayout(benchmark::State& state) {
    const Scene scene(static_cast<int>(state.range(0)));
    // Runs once, outside the timed loop; only the layout of its requests is measured.
    const OverlayDrawing pass = drawOverlay(scene.input());
    const Rect view(0, 0, scene.display.frame.width, scene.display.frame.height);
    for (auto _ : state) {
        auto frames = SelectionLabelLayout::layout(pass.selectionLabelRequests, view);
        benchmark::DoNotOptimize(frames.data());
    }
}
BENCHMARK(BM_SelectionLabelLayout)
    ->Arg(50)
    ->Arg(200)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMicrosecond);

// The layout on a view that grows with the selections, so that they stay as crowded as the given
// number of them would be on 1920 × 1080 points: how the work per selection grows apart from the
// crowding.
void BM_SelectionLabelLayoutSpread(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    const double crowd = static_cast<double>(state.range(1));
    // The area grows by count / crowd, so each side grows by its square root. With 4000 selections
    // at a crowd of 1000 the factor is 2: a 3840 × 2160 view, again 1000 selections per 1920 ×
    // 1080.
    const double width = 1920 * std::sqrt(count / crowd);
    const double height = 1080 * std::sqrt(count / crowd);
    Scatter at;
    std::vector<SelectionLabelLayout::Item> items;
    for (int i = 0; i < count; ++i) {
        // Scatter::next takes a remainder by its range, which must therefore be at least 1. The
        // smallest view here, 250 selections at a crowd of 1000, is 960 × 540 and leaves ranges of
        // 840 and 460.
        const Rect selection{at.next(width - 120), at.next(height - 80), 20 + at.next(200),
                             10 + at.next(120)};
        const std::string text =
            formatMeasurement(selection.width) + " × " + formatMeasurement(selection.height) + " pt";
        items.push_back({selection, {6.1 * static_cast<double>(text.size()) + 16, 22}});
    }
    const Rect view(0, 0, width, height);
    for (auto _ : state) {
        auto frames = SelectionLabelLayout::layout(items, view);
        benchmark::DoNotOptimize(frames.data());
    }
    // The rate is count times iterations over time, and kInvert turns it into time per selection:
    // 2 ms for a layout of 1000 reads as 2 µs.
    state.counters["per_selection"] =
        benchmark::Counter(static_cast<double>(count),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// Compare rows of equal crowd: per_selection stays level there if the layout's work grows linearly
// with the count.
BENCHMARK(BM_SelectionLabelLayoutSpread)
    ->ArgsProduct({{250, 1000, 4000, 16000}, {20, 200, 1000}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kalbex
