// The main thread's share of a pointer move with the zoom lens on a 3840 x 2160 pixel display: the
// drawing pass (50 selections, 10 guides), the lens following the pointer, and the repaint of what
// that move uncovers and covers (the overlay's primitives there, the lens over them). Runs without
// a display:
//   build/release/bench/qt/kalbex-lens-bench
// Reports its ratio to a memcpy of the capture's bytes measured in the same run.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <string>
#include <vector>

#include "Baseline.h"
#include "Scatter.h"
#include "core/MeasuredValue.h"
#include "overlay/DrawingPass.h"
#include "overlay/qt/OverlayPainter.h"
#include "overlay/qt/ZoomLensView.h"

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

// The overlay as far as the move concerns it: its primitives under the lens.
class Overlay : public QWidget {
  public:
    const OverlayDrawing* drawing = nullptr;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        OverlayPainter(painter, height()).paint(drawing->primitives);
    }
};

PixelBuffer uiCapture(int width, int height) {
    std::vector<std::uint8_t> bytes(std::size_t(width) * height * 4, 230);
    for (int y = 0; y < height; y += 37) {
        for (int x = 0; x < width; ++x) {
            bytes[(std::size_t(y) * width + x) * 4] = 30;
        }
    }
    return PixelBuffer(width, height, std::move(bytes), true);
}

// state.range(0): the display's scale (1: 3840 x 2160 points, 2: 1920 x 1080).
void BM_LensPointerMove(benchmark::State& state) {
    const int scale = int(state.range(0));
    const DisplayGeometry display{1, {0, 0, 3840.0 / scale, 2160.0 / scale}, 3840, 2160};
    const PixelBuffer capture = uiCapture(3840, 2160);
    MeasurementSession session;
    session.setActive(true);
    session.setTool(Tool::zoom);
    Scatter at;
    for (int i = 0; i < 50; ++i) {
        session.addSelection({at.next(display.frame.width - 300), at.next(display.frame.height - 200),
                              20 + at.next(200), 10 + at.next(120)},
                             false);
    }
    for (int i = 0; i < 5; ++i) {
        session.addGuide(true, 1, 100 + 180 * i);
        session.addGuide(false, 1, 150 + 350 * i);
    }
    PreferenceValues prefs;
    ZoomSession zoom;
    zoom.setLevel(3);  // 16x
    zoom.displayID = display.id;
    Queries queries;
    Text text;
    OverlayDrawing drawing;
    const OverlayDrawingInput input{session, prefs, zoom, display, &capture, queries, text, false, true};

    Overlay overlay;
    overlay.drawing = &drawing;
    overlay.resize(int(display.frame.width), int(display.frame.height));
    auto* lens = new ZoomLensView(&overlay);
    QImage screen(overlay.size(), QImage::Format_ARGB32_Premultiplied);
    const double baseline = bench::memcpySeconds(capture.bytes().size());

    int step = 0;
    for (auto _ : state) {
        // One point right or left of the last, as a pointer moving to and fro.
        const Point pointer =
            display.snapToPixelGrid({display.frame.width / 2 + (step++ % 2), 1000.0 / scale});
        session.setCursor(pointer);
        zoom.anchor = pointer;
        drawOverlay(input, drawing);
        const QRect before = lens->geometry();
        lens->present(zoom, display, capture);
        const QRegion damage = QRegion(before).united(lens->geometry());
        overlay.render(&screen, damage.boundingRect().topLeft(), damage, QWidget::DrawChildren);
        benchmark::ClobberMemory();
    }
    // Time per move over one memcpy of the capture.
    state.counters["x_memcpy"] = benchmark::Counter(
        double(state.iterations()) * baseline, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["memcpy_ms"] = baseline * 1000;
}
BENCHMARK(BM_LensPointerMove)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kalbex

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
