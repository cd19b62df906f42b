/*
 * Runs BoundedImageDecoder on real encoded images, written by Qt in memory, and on short SVG
 * texts. One table holds input that must decode at its own size and in one of two pixel formats,
 * the other input that must be reported as unreadable. Both use the same byte limit, with an image
 * exactly at it and another one row above.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include "images/qt/BoundedImageDecoder.h"
#include "images/qt/QtOverlayImage.h"

namespace kalbex {
namespace {

QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes;
}

// The corner pixel differs so that the picture is not one flat colour; the decoding test looks at
// the centre, which keeps the fill.
QImage sample(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(20, 120, 220));
    image.setPixelColor(0, 0, QColor(250, 10, 10));
    return image;
}

// 100000 × 100000 pixels declared, a few bytes of data.
QByteArray pngBomb() {
    QByteArray png = encoded(sample(1, 1), "png");
    // The casts are needed where char is signed: 0x86 and 0xA0 do not fit it, and braces forbid
    // the narrowing.
    const char size[] = {0, 1, char(0x86), char(0xA0)};
    // Width and height start at offsets 16 and 20, after the 8-byte signature and the chunk's
    // length and type of 4 bytes each.
    png.replace(16, 4, size, 4);
    png.replace(20, 4, size, 4);
    return png;
}

constexpr std::uint64_t limit = 3840ull * 2160 * 4;

TEST(BoundedImageDecoder, DecodesEveryFormatAtItsOwnSize) {
    // The fill #1478dc is (20, 120, 220), the colour of sample(), so one colour check serves all
    // the cases.
    const QByteArray svg =
        "<svg xmlns='http://www.w3.org/2000/svg' width='120' height='80'>"
        "<rect width='120' height='80' fill='#1478dc'/></svg>";
    struct Case {
        const char* name;
        QByteArray bytes;
        QSize size;
    } cases[] = {
        {"png", encoded(sample(300, 200), "png"), {300, 200}},
        {"jpeg", encoded(sample(64, 48), "jpeg"), {64, 48}},
        {"webp", encoded(sample(40, 30), "webp"), {40, 30}},
        {"bmp", encoded(sample(17, 9), "bmp"), {17, 9}},
        {"svg at its natural size", svg, {120, 80}},
        // A 3840 × 2160 image is within the limit exactly.
        {"4K png", encoded(sample(3840, 2160), "png"), {3840, 2160}},
    };
    for (const Case& c : cases) {
        ImageRead read = BoundedImageDecoder(limit).decode(c.bytes);
        ASSERT_EQ(read.outcome, ImageRead::Outcome::image) << c.name;
        // The reference points into the image held by read, which has to stay alive while it is
        // used.
        const QImage& image = static_cast<const QtOverlayImage&>(*read.image).image();
        EXPECT_EQ(image.size(), c.size) << c.name;
        EXPECT_TRUE(image.format() == QImage::Format_ARGB32_Premultiplied ||
                    image.format() == QImage::Format_RGB32)
            << c.name << " " << image.format();
        const QColor centre = image.pixelColor(c.size.width() / 2, c.size.height() / 2);
        // The tolerance leaves room for lossy formats such as JPEG, which do not return the exact
        // colour.
        EXPECT_NEAR(centre.blue(), 220, 8) << c.name;
        EXPECT_NEAR(centre.red(), 20, 8) << c.name;
    }
}

TEST(BoundedImageDecoder, RefusesWhatIsNoImageOrTooLargeToHold) {
    const QByteArray png = encoded(sample(300, 200), "png");
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"text", "this is not an image"},
        {"nothing", {}},
        {"truncated png", png.left(png.size() / 2)},
        {"png bomb", pngBomb()},
        {"svg bomb", "<svg xmlns='http://www.w3.org/2000/svg' width='100000' height='100000'/>"},
        {"one row more than the limit", encoded(sample(3840, 2161), "png")},
        {"zero-size svg", "<svg xmlns='http://www.w3.org/2000/svg' width='0' height='0'/>"},
    };
    for (const Case& c : cases) {
        // All refusals look alike to the caller, empty input included. The image with 2161 rows
        // needs 15,360 bytes more than the limit, and the large SVG would need 40,000,000,000
        // bytes from a text of under a hundred.
        EXPECT_EQ(BoundedImageDecoder(limit).decode(c.bytes).outcome, ImageRead::Outcome::unreadable)
            << c.name;
    }
}

}  // namespace
}  // namespace kalbex
