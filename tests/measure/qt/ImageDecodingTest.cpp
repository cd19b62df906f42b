// The decoder without a QGuiApplication, as kalbex-measure runs it.

#include <gtest/gtest.h>

#include <QImage>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "core/EdgeScan.h"
#include "measure/Report.h"
#include "measure/qt/ImageDecoding.h"
#include "support/Printers.h"

using namespace kalbex;
using namespace kalbex::measure;

namespace {

std::string hex(QRgb c) {
    // Seven characters and the ending null fill the eight bytes exactly. Each channel is 0 to 255,
    // so it never takes more than two digits. Alpha is dropped.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", qRed(c), qGreen(c), qBlue(c));
    return text;
}

enum class Colours { many, grey, few };

// Odd width, so that 3-byte rows are padded, and more rows than one conversion band.
QImage colourful(Colours colours) {
    // Seven pixels of 3 bytes make 21, which QImage pads to 24 because its rows start on 4-byte
    // boundaries. A reader that took rows as tightly packed would drift by 3 bytes a row.
    QImage img(7, 150, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            // The remainder keeps the value in a byte while neighbouring pixels still differ: x =
            // 6, y = 149 gives 1861, which becomes 69.
            const int v = (x * 37 + y * 11) % 256;
            switch (colours) {
                case Colours::many:
                    img.setPixel(x, y, qRgb(v, (y * 5) % 256, (x * 40 + 3) % 256));
                    break;
                case Colours::grey:
                    img.setPixel(x, y, qRgb(v, v, v));
                    break;
                case Colours::few:
                    // Seven columns times three values of y % 3 give the 21 colours, few enough
                    // for an 8-bit index. No channel leaves its range: red ends at 240, green at
                    // 75, blue at 200.
                    img.setPixel(x, y, qRgb(x * 40, 255 - x * 30, (y % 3) * 100));
                    break;
            }
        }
    }
    return img;
}

TEST(MeasureImageDecoding, EveryPixelFormatGivesTheSameColours) {
    struct Case {
        QImage::Format format;
        Colours colours;
    };
    // Each format with colours it holds exactly: a palette of 21, greys in one byte.
    const std::vector<Case> cases = {
        {QImage::Format_RGB32, Colours::many},
        {QImage::Format_ARGB32, Colours::many},
        {QImage::Format_ARGB32_Premultiplied, Colours::many},
        {QImage::Format_RGBA8888, Colours::many},
        {QImage::Format_RGBX8888, Colours::many},
        {QImage::Format_RGB888, Colours::many},
        {QImage::Format_BGR888, Colours::many},
        {QImage::Format_RGBA64, Colours::many},
        {QImage::Format_Indexed8, Colours::few},
        {QImage::Format_Grayscale8, Colours::grey},
    };
    // Each converted image is compared with the source it came from, so a format that rounded its
    // colours would fail here even if it were read correctly.
    for (const auto& c : cases) {
        const QImage source = colourful(c.colours);
        const QImage converted = source.convertToFormat(c.format);
        const PixelBuffer pixels = pixelsOf(converted);
        ASSERT_EQ(pixels.width(), source.width()) << c.format;
        ASSERT_EQ(pixels.height(), source.height()) << c.format;
        ASSERT_TRUE(pixels.isValid()) << c.format;
        // Mismatches are counted, so a broken format reports one number instead of up to 1050
        // failures.
        int wrong = 0;
        for (int y = 0; y < source.height(); ++y) {
            for (int x = 0; x < source.width(); ++x) {
                wrong += colourText(pixels, x, y) != hex(source.pixel(x, y));
            }
        }
        EXPECT_EQ(wrong, 0) << "format " << c.format;
    }
    // A null image must give an invalid buffer.
    EXPECT_FALSE(pixelsOf(QImage()).isValid());
}

// 80 × 60 grey with a #3d7be0 box of 40 × 30 whose top-left pixel is (20, 10).
test::TestImage boxImage() {
    test::TestImage img(80, 60, 200);
    for (int y = 10; y < 40; ++y) {
        // Both loops stop before their end value: x runs from 20 to 59 and y from 10 to 39, which
        // gives the 40 × 30 box.
        for (int x = 20; x < 60; ++x) {
            img.set(x, y, 0x3d, 0x7b, 0xe0);
        }
    }
    return img;
}

// GoogleTest builds a new fixture for each test, so every test has its own directory, and the
// files go when the test ends.
class DecodedFiles : public testing::Test {
  protected:
    test::TempDir dir;

    // The format is passed explicitly, so the name needs no extension. Quality 100 keeps the JPEG
    // close to its source. A failed save is reported but the path is still returned.
    std::string save(const QImage& image, const char* name, const char* format) {
        std::string path = dir.path(name);
        EXPECT_TRUE(image.save(QString::fromStdString(path), format, 100)) << name;
        return path;
    }
    // Gives the reason for a refusal. A file that decodes gives "decoded" instead, which matches
    // no expected reason and so fails the comparison.
    std::string error(const std::string& path) {
        auto decoded = decodeImageFile(path);
        const auto* reason = std::get_if<std::string>(&decoded);
        return reason ? *reason : "decoded";
    }
};

TEST_F(DecodedFiles, LosslessFilesGiveBackEveryPixel) {
    const test::TestImage img = boxImage();
    for (const char* format : {"png", "bmp"}) {
        auto decoded = decodeImageFile(save(test::qimageOf(img), format, format));
        // The streamed text is evaluated only when the assertion fails, that is, when there is a
        // reason to get. On a decoded image this std::get would throw.
        ASSERT_TRUE(std::holds_alternative<PixelBuffer>(decoded)) << std::get<std::string>(decoded);
        const PixelBuffer& pixels = std::get<PixelBuffer>(decoded);
        const PixelBuffer expected = test::bufferOf(img);
        ASSERT_EQ(pixels.width(), 80);
        ASSERT_EQ(pixels.height(), 60);
        int wrong = 0;
        for (int y = 0; y < 60; ++y) {
            for (int x = 0; x < 80; ++x) {
                wrong += colourText(pixels, x, y) != colourText(expected, x, y);
            }
        }
        EXPECT_EQ(wrong, 0) << format;
        // The scan starts inside the box and must stop at its exact sides, x 20 to 60 and y 10 to
        // 40.
        EXPECT_EQ(scanEdges(pixels, 30, 20, 0.1, 1), Rect(20, 10, 40, 30)) << format;
    }
}

TEST_F(DecodedFiles, JpegAndGifDecode) {
    auto jpeg = decodeImageFile(save(test::qimageOf(boxImage()), "box.jpg", "jpeg"));
    ASSERT_TRUE(std::holds_alternative<PixelBuffer>(jpeg)) << std::get<std::string>(jpeg);
    const PixelBuffer& box = std::get<PixelBuffer>(jpeg);
    EXPECT_EQ(box.width(), 80);
    EXPECT_EQ(box.height(), 60);
    // Lossy, but the inside of the box keeps its colour within a few steps.
    const std::uint8_t* p = box.pixel(40, 25);
    // The buffer may store blue or red first; this puts the bytes in red, green, blue order to
    // match the constant below.
    const std::uint8_t found[3] = {box.blueFirst() ? p[2] : p[0], p[1], box.blueFirst() ? p[0] : p[2]};
    const std::uint8_t blue[3] = {0x3d, 0x7b, 0xe0};
    EXPECT_LT(colorDifference(found, blue), 8 / 255.0) << colourText(box, 40, 25);

    const std::string gifPath = dir.path("tiny.gif");
    test::writeFile(gifPath, test::tinyGif());
    auto gif = decodeImageFile(gifPath);
    ASSERT_TRUE(std::holds_alternative<PixelBuffer>(gif)) << std::get<std::string>(gif);
    const PixelBuffer& pixels = std::get<PixelBuffer>(gif);
    EXPECT_EQ(colourText(pixels, 0, 0), "#ff0000");
    EXPECT_EQ(colourText(pixels, 1, 1), "#0000ff");
}

TEST_F(DecodedFiles, FilesCutShortAreRefused) {
    const QImage box = test::qimageOf(boxImage());
    struct Case {
        std::string name;
        std::string bytes;
    };
    std::vector<Case> cases;
    for (const char* format : {"png", "jpeg", "bmp"}) {
        const std::string whole = test::readFile(save(box, format, format));
        cases.push_back({std::string(format) + " half", whole.substr(0, whole.size() / 2)});
        // The harder case: the PNG has all its pixel data and lacks only the last byte of its end
        // chunk, yet it must be refused like a file cut in half.
        cases.push_back({std::string(format) + " less one byte", whole.substr(0, whole.size() - 1)});
    }
    const std::string gif = test::tinyGif();
    // Of 43 bytes, this keeps 21 and the next case 42.
    cases.push_back({"gif half", gif.substr(0, gif.size() / 2)});
    cases.push_back({"gif less one byte", gif.substr(0, gif.size() - 1)});
    for (const auto& c : cases) {
        // The name has no extension, so only the bytes can tell the format. Each case overwrites
        // the one before, and opening the file for writing empties it first.
        const std::string path = dir.path("cut");
        test::writeFile(path, c.bytes);
        EXPECT_EQ(error(path), "truncated: the file ends before its image does") << c.name;
    }
}

TEST_F(DecodedFiles, OversizedImagesAreRefusedFromTheirHeader) {
    struct Case {
        std::string png;
        std::string reason;
    };
    // These files carry no pixels, so the refusal has to come before any are read. At 8 bits a
    // channel, 16384 × 16384 × 4 bytes is exactly 1024 MiB; at 16 bits it is 8 bytes a pixel and
    // 2048 MiB.
    const std::vector<Case> cases = {
        {test::pngHeaderOnly(20000, 20000),
         "image of 20000 × 20000 px is larger than the limit of 16384 × 16384 px"},
        {test::pngHeaderOnly(16385, 16384),
         "image of 16385 × 16384 px is larger than the limit of 16384 × 16384 px"},
        // Beyond what the PNG decoder itself reads.
        {test::pngHeaderOnly(2147483647, 2147483647), "cannot decode the image: Unable to read image data"},
        // 16 bits a channel: within the pixel limit, twice the memory.
        {test::pngHeaderOnly(16384, 16384, 16, 6),
         "image of 16384 × 16384 px needs 2048 MiB to decode, more than the limit of 1024 MiB"},
    };
    for (const auto& c : cases) {
        const std::string path = dir.path("large.png");
        test::writeFile(path, c.png);
        EXPECT_EQ(error(path), c.reason);
    }
}

TEST_F(DecodedFiles, WhatIsNoImageSaysWhy) {
    // The name claims PNG but the content decides.
    const std::string text = dir.path("notes.png");
    test::writeFile(text, "10 20\n");
    EXPECT_EQ(error(text), "not a PNG, JPEG, BMP or GIF image");
    EXPECT_EQ(error(dir.path()), "is a directory");
    EXPECT_EQ(error(dir.path("missing.png")), "cannot open: No such file or directory");
    // It exists and can be opened, so only a check of the file's type tells it apart.
    EXPECT_EQ(error("/dev/null"), "not a regular file");
    const std::string empty = dir.path("empty.png");
    test::writeFile(empty, "");
    // An empty file has no signature to recognise, so it gets the answer for foreign content, not
    // the one for a truncated file.
    EXPECT_EQ(error(empty), "not a PNG, JPEG, BMP or GIF image");
}

}  // namespace
