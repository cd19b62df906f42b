#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "EdgeScanReference.h"
#include "TestImage.h"
#include "core/EdgeScan.h"
#include "support/Printers.h"

using namespace kalbex;

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

struct Image : test::TestImage {
    using TestImage::TestImage;

    Rect scan(double x, double y, double t, double s, std::stop_token stop = {}) const {
        return scanEdges(width, height, bytes, false, x, y, t, s, stop);
    }
    int right(int start, int cross, double t, double s = 1) const {
        return scanEdge(width, height, bytes, false, start, cross, true, 1, t, s, scanBandHalfWidth(s));
    }
};

// A white image with a black column at x = 100.
Image blackLine() {
    Image img(300, 200);
    img.column(100, 0);
    return img;
}

using Reference = test::EdgeScanReference;

// Blocks of colour, soft ramps, texture and speckles: every path of the scanner gets taken.
Image randomImage(std::mt19937& rng, int w, int h) {
    auto u = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int background = u(0, 255);
    Image img(w, h, static_cast<std::uint8_t>(background));
    int blocks = u(0, 6);
    for (int n = 0; n < blocks; ++n) {
        int x0 = u(0, w - 1), y0 = u(0, h - 1), x1 = u(x0, w - 1), y1 = u(y0, h - 1);
        int b = u(0, 255);
        // A third of the blocks differ from the background in blue only.
        bool blueOnly = u(0, 2) == 0;
        int r = blueOnly ? background : u(0, 255), g = blueOnly ? background : u(0, 255);
        int kind = u(0, 3);
        int amp = u(1, 40);
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                int dv = kind == 1   ? (x - x0) * amp / 4
                         : kind == 2 ? u(0, amp)
                         : kind == 3 ? ((x / 3 + y / 2) % 2) * amp
                                     : 0;
                auto c = [&](int v) { return static_cast<std::uint8_t>(std::clamp(v + dv, 0, 255)); };
                img.set(x, y, c(r), c(g), c(b));
            }
        }
    }
    if (u(0, 1) == 1) {  // alpha is no colour: noise in it changes nothing
        for (std::size_t j = 3; j < img.bytes.size(); j += 4) {
            img.bytes[j] = static_cast<std::uint8_t>(u(0, 255));
        }
    }
    int specks = u(0, 10);
    for (int n = 0; n < specks; ++n) {
        img.grey(u(0, w - 1), u(0, h - 1), static_cast<std::uint8_t>(u(0, 255)));
    }
    return img;
}

}  // namespace

TEST(ScanEdges, BlackLineAtColumn100) {
    Image img = blackLine();
    struct Case {
        double x, y;
        Rect expected;
    } cases[] = {
        {50, 50, Rect(0, 0, 100, 200)},        // white on the left of the line
        {100.7, 50, Rect(100, 0, 1, 200)},     // on the line itself
        {250, 199.9, Rect(101, 0, 199, 200)},  // right of it
    };
    for (const auto& c : cases) {
        EXPECT_EQ(img.scan(c.x, c.y, 0.1, 1), c.expected) << c.x << ", " << c.y;
    }
    // Met by the step test next to it or by the far test and gradient from further off: the same.
    for (double s : {1.0, 2.0}) {
        for (int start = 0; start < 100; ++start) {
            ASSERT_EQ(img.right(start, 50, 0.1, s), 100) << "start " << start << " scale " << s;
        }
    }
}

TEST(ScanEdges, BordersEndTheScanAtOnce) {
    // Noise: any step inside the image would be an edge.
    std::mt19937 rng(7);
    Image img(40, 30);
    for (auto& v : img.bytes) {
        v = static_cast<std::uint8_t>(rng());
    }
    auto scan = [&](int start, int cross, bool horizontal, int step) {
        return scanEdge(img.width, img.height, img.bytes, false, start, cross, horizontal, step, 0.01, 1, 6);
    };
    EXPECT_EQ(scan(0, 10, true, -1), 0);
    EXPECT_EQ(scan(39, 10, true, 1), 40);
    EXPECT_EQ(scan(0, 10, false, -1), 0);
    EXPECT_EQ(scan(29, 10, false, 1), 30);
    EXPECT_EQ(scan(20, 10, true, 1), 21);
    EXPECT_EQ(scan(20, 10, true, -1), 20);
}

TEST(ScanEdges, RampEndsAtItsStart) {
    // White up to column 59, then eight equal steps of 31 (about 0.12) down to black.
    Image img(120, 40, 248);
    for (int i = 0; i < 8; ++i) {
        img.column(60 + i, static_cast<std::uint8_t>(248 - 31 * (i + 1)));
    }
    for (int x = 68; x < 120; ++x) {
        img.column(x, 0);
    }
    EXPECT_EQ(img.right(10, 20, 0.2), 60);
    EXPECT_EQ(img.right(58, 20, 0.2), 60);
}

TEST(ScanEdges, WeakStepDependsOnTexture) {
    // Flat grey 200 up to column 99; from 100 on grey `level` with a texture of `texture` in green
    // that changes every 8 columns, so the reach of 8 always crosses it.
    struct Case {
        int level;
        int texture;
        int expectedRight;
    } cases[] = {
        {162, 0, 100},   // 0.15 on flat colour: weak, an edge
        {162, 15, 300},  // 0.15 against a texture of 0.06: 0.15 <= 0.18
        {167, 11, 300},  // exactly three times the texture is not more than it
        {166, 11, 100},  // one step more is
    };
    for (const auto& c : cases) {
        Image img(300, 60, 200);
        for (int x = 100; x < 300; ++x) {
            int g = c.level + ((x - 100) / 8 % 2) * c.texture;
            for (int y = 0; y < 60; ++y) {
                img.set(x, y, static_cast<std::uint8_t>(c.level), static_cast<std::uint8_t>(g),
                        static_cast<std::uint8_t>(c.level));
            }
        }
        EXPECT_EQ(img.right(50, 30, 0.2), c.expectedRight) << c.level << " " << c.texture;
    }
}

TEST(ScanEdges, MostSampleLinesMustDiffer) {
    // On a 1x display the nine lines around row 50 are 44 45 47 48 50 51 53 54 56; around row 0 only
    // 0 1 3 4 6 exist. Painting the first n of them black from column 100 on makes an edge only
    // when n is more than half of the valid lines.
    struct Case {
        std::vector<int> rows;
        int cross;
        int expectedRight;
    } cases[] = {
        {{44, 45, 47, 48}, 50, 300}, {{44, 45, 47, 48, 50}, 50, 100},
        {{54, 56, 44, 45}, 50, 300}, {{0, 1}, 0, 300},
        {{0, 1, 3}, 0, 100},         {{4, 6, 1}, 0, 100},
    };
    for (const auto& c : cases) {
        Image img(300, 100);
        // The same with rows and columns swapped, scanned down.
        Image transposed(100, 300);
        for (int y : c.rows) {
            for (int x = 100; x < 300; ++x) {
                img.grey(x, y, 0);
                transposed.grey(y, x, 0);
            }
        }
        EXPECT_EQ(img.scan(50, c.cross, 0.1, 1).maxX(), c.expectedRight)
            << c.rows.size() << " rows at " << c.cross;
        EXPECT_EQ(transposed.scan(c.cross, 50, 0.1, 1).maxY(), c.expectedRight)
            << c.rows.size() << " columns at " << c.cross;
    }
}

TEST(ScanEdges, StopRequestedGivesBorders) {
    Image img = blackLine();
    std::stop_source source;
    source.request_stop();
    EXPECT_EQ(img.scan(50, 50, 0.1, 1, source.get_token()), Rect(0, 0, 300, 200));
    EXPECT_EQ(img.scan(100, 50, 0.1, 1, source.get_token()), Rect(0, 0, 300, 200));
    EXPECT_EQ(
        scanEdge(img.width, img.height, img.bytes, false, 50, 50, true, 1, 0.1, 1, 6, source.get_token()),
        300);
    // A source that never stops changes nothing.
    std::stop_source idle;
    EXPECT_EQ(img.scan(50, 50, 0.1, 1, idle.get_token()), Rect(0, 0, 100, 200));
}

TEST(ScanEdges, OddInputsAreSafe) {
    Image img = blackLine();
    struct Case {
        double x, y, s;
        Rect expected;
    } cases[] = {
        {notANumber, notANumber, 1, Rect(0, 0, 100, 200)},
        {-infinity, 50, 1, Rect(0, 0, 100, 200)},
        {infinity, infinity, 1, Rect(101, 0, 199, 200)},
        {1e300, -1e300, 1, Rect(101, 0, 199, 200)},
        {-0.9, 50, 1, Rect(0, 0, 100, 200)},
        {50, 50, notANumber, Rect(0, 0, 100, 200)},
        {50, 50, infinity, Rect(0, 0, 100, 200)},
        {50, 50, -infinity, Rect(0, 0, 100, 200)},
        {50, 50, -3, Rect(0, 0, 100, 200)},
        {50, 50, 1e300, Rect(0, 0, 100, 200)},
        {50, 50, 1e-300, Rect(0, 0, 100, 200)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(img.scan(c.x, c.y, 0.1, c.s), c.expected) << c.x << ", " << c.y << " scale " << c.s;
    }
    // Tolerances that are not numbers find nothing; negative ones find every step.
    EXPECT_EQ(img.scan(50, 50, notANumber, 1), Rect(0, 0, 300, 200));
    EXPECT_EQ(img.scan(50, 50, -1, 1), Rect(50, 50, 1, 1));

    std::vector<std::uint8_t> few(10, 0);
    EXPECT_EQ(scanEdges(3, 2, few, false, 1, 1, 0.1, 1), Rect(0, 0, 3, 2));
    EXPECT_EQ(scanEdges(0, 2, few, false, 1, 1, 0.1, 1), Rect());
    EXPECT_EQ(scanEdges(-4, -4, {}, false, 1, 1, 0.1, 1), Rect());
    EXPECT_EQ(scanEdges(PixelBuffer(), 1, 1, 0.1, 1), Rect());
    EXPECT_EQ(scanEdge(3, 2, few, false, 1, 0, true, 1, 0.1, 1, 6), 3);
    EXPECT_EQ(scanEdge(-3, 2, few, false, 1, 0, true, 1, 0.1, 1, 6), 0);

    // Out-of-range starts, crosses, steps and band widths are brought into range.
    auto edge = [&](int start, int cross, int step, int b) {
        return scanEdge(img.width, img.height, img.bytes, false, start, cross, true, step, 0.1, 1, b);
    };
    EXPECT_EQ(edge(-50, 50, 1, 6), 100);
    EXPECT_EQ(edge(5000, 50, -1, 6), 101);
    EXPECT_EQ(edge(50, -7, 0, 6), 100);
    EXPECT_EQ(edge(50, 999, 7, 0), 100);
    EXPECT_EQ(edge(50, 50, 1, std::numeric_limits<int>::max()), 100);
    EXPECT_EQ(edge(50, 50, 1, std::numeric_limits<int>::min()), 100);
}

TEST(ScanEdges, PixelBufferOverloadMatches) {
    Image img = blackLine();
    PixelBuffer buffer(img.width, img.height, img.bytes, true);
    EXPECT_EQ(scanEdges(buffer, 50, 50, 0.1, 1), img.scan(50, 50, 0.1, 1));
}

TEST(ScanEdges, MatchesTheStraightReading) {
    std::mt19937 rng(20240611);
    auto u = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const double tolerances[] = {0, 0.02, 0.05, 0.1, 0.2, 60 / 255.0, 1.0, -0.1};
    const double scales[] = {0.5, 1, 1.25, 1.5, 2, 3};
    int checked = 0;
    for (int n = 0; n < 400; ++n) {
        Image img = randomImage(rng, u(1, 70), u(1, 50));
        Reference ref{img.width, img.height, img.bytes};
        for (int q = 0; q < 8; ++q) {
            double t = u(0, 3) == 0 ? u(0, 255) / 255.0 : tolerances[u(0, 7)];
            double s = scales[u(0, 5)];
            double x = std::uniform_real_distribution<double>(0, img.width)(rng);
            double y = std::uniform_real_distribution<double>(0, img.height)(rng);
            ASSERT_EQ(img.scan(x, y, t, s), ref.scanEdges(x, y, t, s))
                << "image " << n << " " << img.width << "x" << img.height << " at " << x << ", " << y << " t "
                << t << " s " << s;
            int b = u(1, 20);
            bool horizontal = u(0, 1) == 1;
            int step = u(0, 1) == 1 ? 1 : -1;
            int start = u(0, (horizontal ? img.width : img.height) - 1);
            int cross = u(0, (horizontal ? img.height : img.width) - 1);
            ASSERT_EQ(
                scanEdge(img.width, img.height, img.bytes, false, start, cross, horizontal, step, t, s, b),
                ref.scanEdge(start, cross, horizontal, step, t, s, b))
                << "image " << n << " b " << b;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 3200);
}
