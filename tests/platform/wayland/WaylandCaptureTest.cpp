/*
 * Checks that captured images match what each output shows, pixel for pixel. The desktop tests put
 * a generated picture on an output with showBackground, capture through the fixture class until
 * samePixels accepts the result, then compare sizes and geometry with what WaylandDisplays
 * reports. A separate test feeds hand-made frames straight to convertFrame, and the last ones
 * cover the order of observer and completion, a connection that never opened and a capture
 * destroyed before it answers. The desktop tests share one compositor, so changes made through
 * swaymsg outlast the test that made them.
 */
#include "platform/wayland/WaylandCapture.h"

#include <gtest/gtest.h>

#include <wayland-client-protocol.h>

#include <QImage>
#include <QPainter>
#include <cstring>
#include <optional>

#include "platform/qt/QtMainQueue.h"
#include "platform/wayland/support/WaylandTestDesktop.h"

namespace kalbex {
namespace {

using test::showBackground;
using test::waitUntil;
using CaptureResult = Result<std::vector<CapturedDisplay>>;

// A black picture with one-pixel lines and dots at known physical pixels, different per output: a
// shift, a flip, a lost row or column, a swapped channel or a scaled copy all show.
QImage fixture(int width, int height, int seed) {
    // This format keeps R, G, B, 255 in memory order on every machine, which is what lets
    // samePixels compare raw bytes.
    QImage image(width, height, QImage::Format_RGBX8888);
    image.fill(Qt::black);
    // The column is drawn before the row, so their crossing is green: with seed 0 that is pixel
    // (7, 1001).
    for (int y = 0; y < height; ++y) {
        image.setPixelColor(7 + seed, y, QColor(255, 0, 0));
    }
    // The row index needs a picture taller than 1001 pixels; 1080 is the smallest height used
    // here.
    for (int x = 0; x < width; ++x) {
        image.setPixelColor(x, 1001 - seed, QColor(0, 255, 0));
    }
    // Opposite corners get different colours, so a lost edge row or column, or a half turn,
    // changes at least one of them.
    image.setPixelColor(0, 0, QColor(255, 255, 255));
    image.setPixelColor(width - 1, height - 1, QColor(0, 0, 255));
    // Two neighbours with three unequal channels each: swapping red and blue changes both, and any
    // blending between them shows.
    image.setPixelColor(333 + seed, 3, QColor(10, 20, 30));
    image.setPixelColor(334 + seed, 3, QColor(200, 100, 50));
    return image;
}

// Whether the captured pixels are the image's, byte for byte (R, G, B, 255).
bool samePixels(const PixelBuffer& captured, const QImage& image) {
    // Sizes must agree first, because the row loop reads the image's width and height from both
    // buffers.
    if (captured.width() != image.width() || captured.height() != image.height()) {
        return false;
    }
    // Comparing row by row, width * 4 bytes at a time, leaves out any padding that either side
    // keeps at the end of a row.
    for (int y = 0; y < image.height(); ++y) {
        if (std::memcmp(captured.pixel(0, y), image.constScanLine(y), image.width() * 4) != 0) {
            return false;
        }
    }
    return true;
}

class WaylandCaptureTest : public testing::Test {
  protected:
    // Turns the callback into a return value. If no answer comes in time, the caller gets a failed
    // result instead of an empty optional, so it can test ok() either way.
    CaptureResult captureNow(WaylandCapture& capture) {
        std::optional<CaptureResult> result;
        capture.capture([&](CaptureResult r) { result = std::move(r); });
        // Never answered inside the call: the main thread does not wait for the compositor.
        EXPECT_FALSE(result.has_value());
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return result.value_or(CaptureResult::failed("no answer"));
    }

    // Order matters: displays is built from connection, so connection has to be declared before it
    // and is destroyed after it.
    QtMainQueue queue;
    WaylandConnection connection;
    WaylandDisplays displays{connection};
};

// sway sends one format, upright: the others compositors may send, padded and upside down, here.
TEST(WaylandFrameConversionTest, EveryFormatBecomesRgbOpaqueRowsTopDown) {
    // Two rows of two pixels, four bytes of padding a row: red, green / blue, white with alpha 0x80.
    auto frame = [](bool blueFirst, bool upsideDown) {
        const std::uint8_t rgba[4][4] = {
            {255, 0, 0, 0x80}, {0, 255, 0, 0x80}, {0, 0, 255, 0x80}, {255, 255, 255, 0x80}};
        // Each row is 12 bytes, 8 of pixels and 4 of padding. The 0xEE filler occurs in no pixel,
        // so padding copied by mistake would show in the output.
        std::vector<std::uint8_t> bytes(2 * 12, 0xEE);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 2; ++x) {
                const std::uint8_t* c = rgba[y * 2 + x];
                // For example, the blue pixel (x 0, y 1) starts at byte 12 in an upright frame and
                // at byte 0 in an upside-down one.
                std::uint8_t* p = bytes.data() + (upsideDown ? 1 - y : y) * 12 + x * 4;
                p[0] = blueFirst ? c[2] : c[0];
                p[1] = c[1];
                p[2] = blueFirst ? c[0] : c[2];
                p[3] = c[3];
            }
        }
        return bytes;
    };
    // Sixteen bytes: the padding is gone, and alpha is 255 although every source pixel carries
    // 0x80.
    const std::vector<std::uint8_t> expected = {255, 0, 0,   255, 0,   255, 0,   255,
                                                0,   0, 255, 255, 255, 255, 255, 255};
    struct Case {
        std::uint32_t format;
        bool blueFirst;
        bool yInverted;
    };
    // The format names read from the highest bits of a little-endian word, so ARGB and XRGB have
    // blue in the first byte, and ABGR and XBGR have red there.
    const Case cases[] = {
        {WL_SHM_FORMAT_ARGB8888, true, false},  {WL_SHM_FORMAT_XRGB8888, true, false},
        {WL_SHM_FORMAT_ABGR8888, false, false}, {WL_SHM_FORMAT_XBGR8888, false, false},
        {WL_SHM_FORMAT_XRGB8888, true, true},   {WL_SHM_FORMAT_XBGR8888, false, true},
    };
    PixelStoragePool pool(1);
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = frame(c.blueFirst, c.yInverted);
        PixelBuffer image =
            WaylandCapture::convertFrame(bytes.data(), 2, 2, 12, c.format, c.yInverted, 0, pool);
        ASSERT_EQ(image.width(), 2);
        ASSERT_EQ(image.height(), 2);
        EXPECT_FALSE(image.blueFirst());
        EXPECT_EQ(std::vector<std::uint8_t>(image.bytes().begin(), image.bytes().end()), expected)
            << "format " << std::hex << c.format << (c.yInverted ? ", y inverted" : "");
    }
}

TEST_F(WaylandCaptureTest, ImagesHoldEachOutputsPixelsExactlyAtItsPhysicalResolution) {
    ASSERT_TRUE(connection.connected()) << connection.error();
    const QImage left = fixture(1920, 1080, 0);
    const QImage right = fixture(1920, 1080, 1);  // HEADLESS-2 at 2x: every physical pixel counts
    ASSERT_TRUE(showBackground("HEADLESS-1", left));
    ASSERT_TRUE(showBackground("HEADLESS-2", right));

    WaylandCapture capture(connection, displays, queue);
    std::vector<const CapturedDisplay*> images;
    CaptureResult result = CaptureResult::failed("none yet");
    // The backgrounds show once swaybg has drawn them.
    ASSERT_TRUE(waitUntil([&] {
        // Every retry takes a fresh capture, and the last one stays in result, so the checks after
        // the wait look at the very images that matched.
        result = captureNow(capture);
        return result.ok() && result.value->size() == 2 && samePixels((*result.value)[0].image, left) &&
               samePixels((*result.value)[1].image, right);
    })) << (result.ok() ? "the pixels differ" : result.failure->reason);

    // The images come in the order of displays(), with HEADLESS-1 first, so one index serves both
    // lists.
    std::vector<DisplayGeometry> expected = displays.displays();
    ASSERT_EQ(expected.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const CapturedDisplay& c = (*result.value)[i];
        EXPECT_EQ(c.geometry, expected[i]);
        EXPECT_FALSE(c.image.blueFirst());
        // Exactly width * height * 4 bytes means the rows are stored without padding.
        EXPECT_EQ(c.image.bytes().size(), 1920u * 1080 * 4);
    }
    EXPECT_DOUBLE_EQ((*result.value)[1].geometry.backingScale(), 2);
}

// The compositor copies a turned or mirrored output as its buffer is scanned out; the image must be
// what the output shows.
TEST_F(WaylandCaptureTest, TurnedAndMirroredOutputsComeOutAsTheyAreShown) {
    ASSERT_TRUE(connection.connected()) << connection.error();
    WaylandCapture capture(connection, displays, queue);
    const char* transforms[] = {"90", "180", "270", "flipped", "flipped-90", "flipped-180", "flipped-270"};
    // Seeds 0 and 1 belong to the test above, and each transform takes a new one, so a background
    // left from an earlier step cannot pass for the new one.
    int seed = 2;
    for (const char* transform : transforms) {
        // A quarter turn swaps the sides: the 1920x1080 mode is shown as 1080x1920. "180" and
        // plain "flipped" contain neither number and keep the landscape size.
        const bool turned = std::string(transform).find("90") != std::string::npos ||
                            std::string(transform).find("270") != std::string::npos;
        const QImage shown = turned ? fixture(1080, 1920, seed) : fixture(1920, 1080, seed);
        ++seed;
        ASSERT_TRUE(test::swaymsg({"output", "HEADLESS-2", "transform", transform}));
        ASSERT_TRUE(showBackground("HEADLESS-2", shown));
        CaptureResult result = CaptureResult::failed("none yet");
        EXPECT_TRUE(waitUntil([&] {
            result = captureNow(capture);
            return result.ok() && result.value->size() == 2 && samePixels((*result.value)[1].image, shown);
        })) << transform
            << ": " << (result.ok() ? "the pixels differ" : result.failure->reason);
        // The wait above is only an EXPECT, so the loop goes on to the next transform after a
        // mismatch; this guard keeps the indexing valid in that case.
        if (result.ok() && result.value->size() == 2) {
            EXPECT_EQ((*result.value)[1].geometry.pixelWidth, shown.width()) << transform;
            EXPECT_EQ((*result.value)[1].geometry, displays.displays()[1]) << transform;
        }
    }
    // The transform lives in the compositor, not in this connection, so it is put back for the
    // tests that follow.
    ASSERT_TRUE(test::swaymsg({"output", "HEADLESS-2", "transform", "normal"}));
}

// Both callbacks write to the same list, which fixes their order as well as their number: one
// observer call with both images, then one completion.
TEST_F(WaylandCaptureTest, TheObserverSeesEverySuccessfulCaptureFirst) {
    WaylandCapture capture(connection, displays, queue);
    std::vector<std::string> order;
    capture.onCaptured([&](const std::vector<CapturedDisplay>& images) {
        order.push_back("observer " + std::to_string(images.size()));
    });
    std::optional<CaptureResult> result;
    capture.capture([&](CaptureResult r) {
        order.push_back("completion");
        result = std::move(r);
    });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->ok()) << result->failure->reason;
    EXPECT_EQ(order, (std::vector<std::string>{"observer 2", "completion"}));
}

// captureNow also checks that this failure arrives after the call has returned, just as a success
// does.
TEST_F(WaylandCaptureTest, WithoutACompositorTheCaptureFailsWithTheReason) {
    WaylandConnection absent("/nonexistent/wayland-socket");
    WaylandDisplays none(absent);
    WaylandCapture capture(absent, none, queue);
    CaptureResult result = captureNow(capture);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.failure->reason, absent.error());
}

TEST_F(WaylandCaptureTest, ACaptureDestroyedInFlightNeverAnswers) {
    bool answered = false;
    {
        // The scope ends before the loop runs again, so the capture is destroyed while its request
        // is still unanswered.
        WaylandCapture capture(connection, displays, queue);
        capture.capture([&](CaptureResult) { answered = true; });
    }
    // The connection still works for the next capture.
    WaylandCapture next(connection, displays, queue);
    // This second capture also keeps the loop running, which gives a stray answer to the first one
    // time to arrive before answered is checked.
    CaptureResult result = captureNow(next);
    EXPECT_TRUE(result.ok()) << result.failure->reason;
    EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace kalbex
