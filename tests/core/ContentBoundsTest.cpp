/*
 * Checks contentBounds on small synthetic images, first with hand-worked answers and then against
 * contentBoundsReference on random ones. The hand-made tests draw a speck or pattern, ask for the
 * bounds inside a rectangle at a tolerance, and expect either a Rect or nullopt. The last test
 * feeds the same image, rectangle and tolerance to the detector and to the reference and requires
 * equal results. An edge pixel is one that differs from its left or upper neighbour inside the
 * region, which explains most of the expected numbers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "ContentBoundsReference.h"
#include "TestImage.h"
#include "core/ContentBounds.h"
#include "support/Printers.h"

using namespace kalbex;

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

struct Image : test::TestImage {
    using TestImage::TestImage;

    // The default token has no stop source behind it, so a call without one can never be
    // cancelled.
    std::optional<Rect> bounds(const Rect& rect, double t, std::stop_token stop = {}) const {
        return contentBounds(width, height, bytes, false, rect, t, stop);
    }
};

std::optional<Rect> reference(const Image& img, const Rect& rect, double t) {
    return test::contentBoundsReference(img.width, img.height, img.bytes, rect, t);
}

// Flat, sparse, blocky or noisy around a level, with the alpha byte random so that it must be
// ignored.
Image randomImage(std::mt19937& rng, int w, int h) {
    // Both ends are inclusive, so u(0, w - 1) is a valid column even for an image one pixel wide.
    auto u = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Image img(w, h, static_cast<std::uint8_t>(u(0, 255)));
    // Starts at 3 because alpha is the fourth byte of each pixel.
    for (std::size_t j = 3; j < img.bytes.size(); j += 4) {
        img.bytes[j] = static_cast<std::uint8_t>(u(0, 255));
    }
    // Draws 2 and 3 both land in default, so about half of the images are noise.
    switch (u(0, 3)) {
        case 0:  // a few specks
            // Zero specks is a possible draw and leaves a flat image, where the absent answer is
            // expected for tolerances from 0 up.
            for (int n = u(0, 4); n > 0; --n) {
                img.set(u(0, w - 1), u(0, h - 1), static_cast<std::uint8_t>(u(0, 255)),
                        static_cast<std::uint8_t>(u(0, 255)), static_cast<std::uint8_t>(u(0, 255)));
            }
            break;
        case 1:  // blocks
            for (int n = u(1, 5); n > 0; --n) {
                // The far corner is drawn from the near one onwards, so a block holds at least one
                // pixel and stays inside the image.
                int xa = u(0, w - 1), ya = u(0, h - 1), xb = u(xa, w - 1), yb = u(ya, h - 1);
                std::uint8_t r = static_cast<std::uint8_t>(u(0, 255)),
                             g = static_cast<std::uint8_t>(u(0, 255));
                for (int y = ya; y <= yb; ++y) {
                    for (int x = xa; x <= xb; ++x) {
                        // Blue is written back unchanged, so a block differs from what lay beneath
                        // it in red and green only.
                        img.set(x, y, r, g, img.at(x, y)[2]);
                    }
                }
            }
            break;
        default: {  // noise of a random amplitude in one channel or all
            // An amplitude of 0 sets the chosen channels to a flat 128; channels not chosen keep
            // the level the image was filled with.
            int amp = u(0, 80);
            int channel = u(0, 3);
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    for (int c = 0; c < 3; ++c) {
                        if (channel == 3 || channel == c) {
                            img.at(x, y)[c] =
                                static_cast<std::uint8_t>(std::clamp(128 + u(-amp, amp), 0, 255));
                        }
                    }
                }
            }
        }
    }
    return img;
}

}  // namespace

// At tolerance 0 the comparison is 0 > 0, which is false, so a flat image has no edges there
// either.
TEST(ContentBounds, UniformRegionIsAbsent) {
    Image img(40, 30, 90);
    EXPECT_EQ(img.bounds(Rect(0, 0, 40, 30), 0.1), std::nullopt);
    EXPECT_EQ(img.bounds(Rect(0, 0, 40, 30), 0.0), std::nullopt);
}

// A speck at (12, 9) makes three edge pixels: itself, (13, 9) whose left neighbour differs, and
// (12, 10) whose upper one does. Columns 12 to 13 and rows 9 to 10 give Rect(12, 9, 1, 1). Three
// is the least that counts, so a speck that loses one of them to the region's border is absent.
TEST(ContentBounds, OnePixelGivesItsOwnSquare) {
    // Region (5, 5) ... (24, 19); the odd pixel sits at (i, k).
    struct Case {
        int i, k;
        std::optional<Rect> expected;
    } cases[] = {
        {12, 9, Rect(12, 9, 1, 1)},
        {5, 9, Rect(5, 9, 1, 1)},  // first column: its left boundary is not inside, the above one is
        {5, 5, std::nullopt},      // first pixel: only two neighbours see it
        {24, 9, std::nullopt},     // last column: one edge pixel there and one below
        {12, 19, std::nullopt},    // last row likewise
        {24, 19, std::nullopt},    // last pixel: one edge pixel
        {3, 9, std::nullopt},      // outside the region
    };
    for (const auto& c : cases) {
        Image img(40, 30);
        img.grey(c.i, c.k, 0);
        EXPECT_EQ(img.bounds(Rect(5, 5, 20, 15), 0.1), c.expected) << c.i << ", " << c.k;
        // Drawn from the other corner it is the same region.
        EXPECT_EQ(img.bounds(Rect(25, 20, -20, -15), 0.1), c.expected) << c.i << ", " << c.k;
    }
}

// The difference is that of the channel that differs most, in 255ths: 160 - 100 = 60 does not
// exceed 60 / 255, while 161 gives 61 and does.
TEST(ContentBounds, ToleranceIsStrict) {
    Image img(20, 20, 100);
    img.set(10, 10, 100, 160, 100);  // 60 / 255 in green only
    EXPECT_EQ(img.bounds(Rect(0, 0, 20, 20), 60 / 255.0), std::nullopt);
    EXPECT_EQ(img.bounds(Rect(0, 0, 20, 20), 59 / 255.0), Rect(10, 10, 1, 1));
    img.set(10, 10, 100, 161, 100);
    EXPECT_EQ(img.bounds(Rect(0, 0, 20, 20), 60 / 255.0), Rect(10, 10, 1, 1));
    // Alpha is not a colour.
    Image alpha(20, 20, 100);
    alpha.at(10, 10)[3] = 0;
    EXPECT_EQ(alpha.bounds(Rect(0, 0, 20, 20), 0.1), std::nullopt);
}

TEST(ContentBounds, SmallOrOddRegionsAreAbsent) {
    Image img(40, 30);
    for (int y = 10; y < 14; ++y) {
        for (int x = 10; x < 14; ++x) {
            img.grey(x, y, (x + y) % 2 ? 0 : 255);
        }
    }
    struct Case {
        Rect rect;
        double t;
    } cases[] = {
        {Rect(11, 11, 2, 2), 0.1},                              // 2 x 2
        {Rect(10, 10, 2.9, 10), 0.1},                           // less than 3 wide
        {Rect(38, 10, 10, 10), 0.1},                            // 2 columns left inside the image
        {Rect(50, 50, 10, 10), 0.1},                            // wholly outside
        {Rect(notANumber, 0, 40, 30), 0.1},                     // not numbers
        {Rect(0, 0, infinity, 30), 0.1},                        //
        {Rect(-infinity, -infinity, infinity, infinity), 0.1},  //
        {Rect(0, 0, 40, 30), notANumber},  // no difference exceeds a tolerance that is not a number
        {Rect(0, 0, 40, 30), 1.0},         // nor the whole range
    };
    for (const auto& c : cases) {
        EXPECT_EQ(img.bounds(c.rect, c.t), std::nullopt) << testing::PrintToString(c.rect) << " t " << c.t;
    }
    // With an ordinary region and tolerance the same checkerboard is found, so the absent answers
    // above come from their rectangle or tolerance and not from the image.
    EXPECT_EQ(img.bounds(Rect(0, 0, 40, 30), 0.1), Rect(10, 10, 4, 4));
    // Every difference exceeds a negative tolerance, so every pixel but the first is an edge.
    EXPECT_EQ(img.bounds(Rect(-5, 2, 20, 8.5), -0.5), Rect(0, 2, 14, 7));
}

TEST(ContentBounds, InvalidPixelsAreAbsent) {
    // One byte short of 10 x 10 pixels. The byte set below belongs to pixel (0, 5), a speck that
    // would give bounds if the buffer were long enough.
    std::vector<std::uint8_t> bytes(10 * 10 * 4 - 1, 0);
    bytes[200] = 255;
    EXPECT_EQ(contentBounds(10, 10, bytes, false, Rect(0, 0, 10, 10), 0.1), std::nullopt);
    EXPECT_EQ(contentBounds(0, 10, bytes, false, Rect(0, 0, 10, 10), 0.1), std::nullopt);
    // The product of two negative sizes is positive, so a check of the byte count alone would see
    // 100 pixels here.
    EXPECT_EQ(contentBounds(-10, -10, {}, false, Rect(0, 0, 10, 10), 0.1), std::nullopt);
    EXPECT_EQ(contentBounds(PixelBuffer(), Rect(0, 0, 10, 10), 0.1), std::nullopt);
}

TEST(ContentBounds, StopRequestedIsAbsent) {
    Image img(40, 30);
    img.grey(12, 9, 0);
    std::stop_source source;
    source.request_stop();
    EXPECT_EQ(img.bounds(Rect(0, 0, 40, 30), 0.1, source.get_token()), std::nullopt);
    // A negative tolerance makes nearly every pixel an edge, yet a stopped search must still
    // report nothing.
    EXPECT_EQ(img.bounds(Rect(0, 0, 40, 30), -1, source.get_token()), std::nullopt);
    std::stop_source idle;
    EXPECT_EQ(img.bounds(Rect(0, 0, 40, 30), 0.1, idle.get_token()), Rect(12, 9, 1, 1));
}

TEST(ContentBounds, PixelBufferOverloadMatches) {
    Image img(40, 30);
    img.grey(12, 9, 0);
    // The flag is true here and false in Image::bounds; the answer must not depend on it.
    EXPECT_EQ(contentBounds(PixelBuffer(img.width, img.height, img.bytes, true), Rect(0, 0, 40, 30), 0.1),
              Rect(12, 9, 1, 1));
}

TEST(ContentBounds, MatchesTheStraightReading) {
    // The fixed seed repeats the same sequence on each run, so the image number in a failure
    // message leads back to the case.
    std::mt19937 rng(99);
    auto u = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    const double tolerances[] = {0, 0.1, 60 / 255.0, 1.0, 0.5, 0.02, -0.25, notANumber};
    int present = 0;
    int total = 0;
    for (int n = 0; n < 600; ++n) {
        Image img = randomImage(rng, u(1, 90), u(1, 40));
        for (int q = 0; q < 6; ++q) {
            // A third of the tolerances lie a hair above or below a whole channel step, where a
            // threshold wrong by one step would show.
            double t = u(0, 2) == 0 ? u(0, 255) / 255.0 + (u(0, 1) ? 1e-12 : -1e-12) : tolerances[u(0, 7)];
            // A quarter of the regions cover the whole image. The others may stick out of it, miss
            // it or have negative sizes, but they are finite, as the reference requires.
            Rect rect = u(0, 3) == 0 ? Rect(0, 0, img.width, img.height)
                                     : Rect(real(-10, img.width + 5), real(-10, img.height + 5),
                                            real(-img.width - 10, img.width + 10),
                                            real(-img.height - 10, img.height + 10));
            // Half of the draws are rounded to whole pixels; fractional ones exercise the
            // truncation of the region's corners.
            if (u(0, 1) == 0) {
                rect = Rect(std::round(rect.x), std::round(rect.y), std::round(rect.width),
                            std::round(rect.height));
            }
            auto expected = reference(img, rect, t);
            ASSERT_EQ(img.bounds(rect, t), expected)
                << "image " << n << " " << img.width << "x" << img.height << " rect "
                << testing::PrintToString(rect) << " t " << t;
            present += expected ? 1 : 0;
            ++total;
        }
    }
    // Both answers occur often enough for the comparison to mean something.
    EXPECT_GT(present, total / 5);
    // With 600 images of 6 queries the total is 3600, so more than 720 answers of each kind are
    // needed.
    EXPECT_GT(total - present, total / 5);
}
