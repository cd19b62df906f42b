#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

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
    Size naturalSize(std::string_view text) const override { return {6.1 * text.size(), 12}; }
};

// One full pass on a 3840 × 2160 pixel display (1920 × 1080 points) with N scattered selections,
// ten guides and a hover under the distance tool.
void BM_DrawingPass(benchmark::State& state) {
    const DisplayGeometry display{1, {0, 0, 1920, 1080}, 3840, 2160};
    const PixelBuffer capture(3840, 2160, std::vector<std::uint8_t>(3840u * 2160u * 4u, 200));
    MeasurementSession session;
    session.setActive(true);
    session.setTool(Tool::distance);
    std::uint32_t seed = 12345;
    auto next = [&seed](int range) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>((seed >> 8) % static_cast<std::uint32_t>(range));
    };
    for (int i = 0; i < state.range(0); ++i) {
        session.addSelection({next(1800), next(1000), 20 + next(200), 10 + next(120)}, false);
    }
    for (int i = 0; i < 5; ++i) {
        session.addGuide(true, 1, 100 + 180 * i);
        session.addGuide(false, 1, 150 + 350 * i);
    }
    session.setCursor({960, 540});
    session.setHover(Rect(800, 450, 300, 200));
    PreferenceValues prefs;
    ZoomSession zoom;
    Queries queries;
    Text text;
    OverlayDrawing out;
    const OverlayDrawingInput input{session, prefs, zoom, display, &capture, queries, text, false, true};
    for (auto _ : state) {
        drawOverlay(input, out);
        benchmark::DoNotOptimize(out.labels.data());
        benchmark::ClobberMemory();
    }
    state.counters["labels"] = static_cast<double>(out.labels.size());
}
BENCHMARK(BM_DrawingPass)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kalbex
