// The detectors on whole-display images: content bounds against a memcpy of the same bytes, the
// edge scanner per call on UI-like content and on a flat image (its longest walk).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "Baseline.h"
#include "core/ContentBounds.h"
#include "core/EdgeScan.h"

namespace kalbex::bench {

namespace {

struct Image {
    int width;
    int height;
    std::vector<std::uint8_t> bytes;

    Image(int w, int h, std::uint8_t grey) : width(w), height(h), bytes(std::size_t(w) * h * 4, grey) {
        for (std::size_t j = 3; j < bytes.size(); j += 4) {
            bytes[j] = 255;
        }
    }

    void fill(int x0, int y0, int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        for (int y = std::max(y0, 0); y < std::min(y0 + h, height); ++y) {
            for (int x = std::max(x0, 0); x < std::min(x0 + w, width); ++x) {
                std::uint8_t* p = &bytes[(std::size_t(y) * width + x) * 4];
                p[0] = r;
                p[1] = g;
                p[2] = b;
            }
        }
    }
    void fill(int x0, int y0, int w, int h, std::uint8_t grey) { fill(x0, y0, w, h, grey, grey, grey); }
    void frame(int x0, int y0, int w, int h, std::uint8_t border, std::uint8_t inside) {
        fill(x0, y0, w, h, border);
        fill(x0 + 2, y0 + 2, w - 4, h - 4, inside);
    }
};

// A text line of glyph-like strokes: short dark bars and dots with gaps between words.
void text(Image& img, std::mt19937& rng, int x, int y, int length, int glyphHeight) {
    auto u = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int end = x + length;
    while (x < end) {
        int word = u(3, 9);
        for (int g = 0; g < word && x < end; ++g) {
            int strokes = u(1, 3);
            for (int s = 0; s < strokes; ++s) {
                std::uint8_t ink = static_cast<std::uint8_t>(u(30, 90));
                if (u(0, 1)) {
                    img.fill(x + u(0, glyphHeight / 3), y + u(0, glyphHeight / 3), 3, glyphHeight - u(0, 8),
                             ink);
                } else {
                    img.fill(x, y + u(0, glyphHeight - 3), glyphHeight / 2, 3, ink);
                }
            }
            x += glyphHeight * 2 / 3;
        }
        x += glyphHeight;
    }
}

// A desktop at 2x: a sidebar, a toolbar, list rows with separators and text, buttons and a panel
// with a soft shadow, all on a flat background.
Image makeUiImage(int width, int height) {
    Image img(width, height, 246);
    std::mt19937 rng(5120);
    auto u = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int sidebar = width / 9;
    int toolbar = height / 27;
    img.fill(0, 0, sidebar, height, 232);
    img.fill(sidebar, 0, 2, height, 210);
    img.fill(0, 0, width, toolbar, 240);
    img.fill(0, toolbar, width, 2, 210);
    for (int y = toolbar + 40; y + 40 < height; y += 64) {
        text(img, rng, 40, y, sidebar - 80, 24);
    }
    int rowHeight = 88;
    for (int y = toolbar + 2; y + rowHeight < height; y += rowHeight) {
        img.fill(sidebar + 40, y + rowHeight - 2, width / 2, 2, 225);
        text(img, rng, sidebar + 80, y + 30, u(width / 10, width / 3), 28);
    }
    for (int n = 0; n < 30; ++n) {
        img.frame(u(sidebar, width - 200), u(toolbar, height - 80), 160, 56, 190, 255);
    }
    for (int x = 20; x < width - 100; x += 120) {
        img.frame(x, toolbar / 4, 88, toolbar / 2, 200, 250);
    }
    // A floating panel with a shadow fading over 24 pixels.
    int px = width * 6 / 10, py = height / 5, pw = width / 4, ph = height / 2;
    for (int s = 24; s > 0; --s) {
        img.fill(px - s, py - s + 8, pw + 2 * s, ph + 2 * s, static_cast<std::uint8_t>(246 - (24 - s)));
    }
    img.fill(px, py, pw, ph, 252);
    for (int y = py + 60; y + 60 < py + ph; y += 56) {
        text(img, rng, px + 40, y, pw - 80, 24);
    }
    img.fill(px + pw / 3, py + ph / 3, pw / 3, ph / 4, 40, 120, 220);
    return img;
}

const Image& uiImage(int width) {
    static const Image large = makeUiImage(5120, 2880);
    static const Image small = makeUiImage(1920, 1080);
    return width == 5120 ? large : small;
}

const Image& flatImage() {
    static const Image img(5120, 2880, 128);
    return img;
}

// memcpy_ratio compares the fastest iteration with the fastest of several memcpy runs
// (memcpySeconds), so that other processes on a shared machine slow neither side of the ratio;
// memcpy_ratio_mean uses the mean iteration instead.
void contentBoundsOnUi(benchmark::State& state, int width, int height) {
    const Image& img = uiImage(width);
    const Rect whole(0, 0, width, height);
    double total = 0;
    double fastest = 1e9;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto box = contentBounds(img.width, img.height, img.bytes, false, whole, 0.1);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(box);
        total += seconds;
        fastest = std::min(fastest, seconds);
    }
    double copy = memcpySeconds(img.bytes.size());
    state.counters["memcpy_ratio"] = fastest / copy;
    state.counters["memcpy_ratio_mean"] = total / static_cast<double>(state.iterations()) / copy;
    state.counters["memcpy_ms"] = copy * 1e3;
    state.counters["fastest_ms"] = fastest * 1e3;
}

void scanEdgesOn(benchmark::State& state, const Image& img,
                 const std::vector<std::array<double, 2>>& points) {
    std::size_t next = 0;
    for (auto _ : state) {
        const auto& p = points[next];
        next = next + 1 == points.size() ? 0 : next + 1;
        Rect r = scanEdges(img.width, img.height, img.bytes, false, p[0], p[1], 0.1, 2);
        benchmark::DoNotOptimize(r);
    }
}

void scanEdgesOnUi(benchmark::State& state) {
    const Image& img = uiImage(5120);
    std::mt19937 rng(20);
    std::vector<std::array<double, 2>> points;
    for (int n = 0; n < 20; ++n) {
        points.push_back({std::uniform_real_distribution<double>(0, img.width)(rng),
                          std::uniform_real_distribution<double>(0, img.height)(rng)});
    }
    scanEdgesOn(state, img, points);
}

void scanEdgesOnFlat(benchmark::State& state) {
    scanEdgesOn(state, flatImage(), {{2560.5, 1440.5}});
}

}  // namespace

BENCHMARK_CAPTURE(contentBoundsOnUi, 5120x2880, 5120, 2880)
    ->Name("BM_ContentBounds/5120x2880")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(contentBoundsOnUi, 1920x1080, 1920, 1080)
    ->Name("BM_ContentBounds/1920x1080")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(scanEdgesOnUi)->Name("BM_ScanEdges/ui5K")->Unit(benchmark::kMicrosecond);
BENCHMARK(scanEdgesOnFlat)->Name("BM_ScanEdges/flat5K")->Unit(benchmark::kMicrosecond);

}  // namespace kalbex::bench
