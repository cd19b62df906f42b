/*
 * Builds the first bytes of image files by hand and checks what readImageHeader makes of them.
 * Small helpers join numbers and letters into byte vectors. One table pairs such headers with the
 * format and size they declare, another holds bytes that must give no header. The last test checks
 * fitsDecodeLimit, which weighs a declared size against a limit in bytes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "images/ImageHeader.h"

namespace kalbex {
namespace {

std::vector<std::uint8_t> bytes(std::initializer_list<int> values) {
    return {values.begin(), values.end()};
}

std::vector<std::uint8_t> text(const std::string& s) {
    return {s.begin(), s.end()};
}

// The left side is taken by value, so a chain of pluses appends to temporaries and leaves a named
// operand such as pngSignature unchanged.
std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<std::uint8_t> pngSignature = bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});

// 100000 = 0x000186A0.
const std::vector<std::uint8_t> pngBomb = pngSignature + bytes({0, 0, 0, 13}) + text("IHDR") +
                                          bytes({0, 1, 0x86, 0xA0, 0, 1, 0x86, 0xA0, 8, 6, 0, 0, 0});

TEST(ImageHeader, ReadsTheDeclaredSizeOfEachFormat) {
    using F = ImageHeader::Format;
    // The byte order differs by format. GIF is little-endian, so 0x20, 0x03 is 0x0320 = 800, while
    // JPEG is big-endian with the height first. The top-down BMP stores its height as -10, which
    // must read as 10. Extended WebP stores each side less one in three bytes: 0x000EFF = 3839
    // gives 3840. Lossless WebP packs the same into 14 bits a side: 0x11C063 holds 99 and 71, so
    // 100 by 72.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
        F format;
        std::uint32_t width, height;
    } cases[] = {
        {"png", pngBomb, F::png, 100000, 100000},
        {"gif", text("GIF89a") + bytes({0x20, 0x03, 0x58, 0x02}), F::gif, 800, 600},
        {"bmp, bottom-up",
         text("BM") + std::vector<std::uint8_t>(12) +
             bytes({40, 0, 0, 0, 0x80, 0x07, 0, 0, 0x38, 0x04, 0, 0}),
         F::bmp, 1920, 1080},
        {"bmp, top-down",
         text("BM") + std::vector<std::uint8_t>(12) +
             bytes({40, 0, 0, 0, 10, 0, 0, 0, 0xF6, 0xFF, 0xFF, 0xFF}),
         F::bmp, 10, 10},
        {"bmp, OS/2", text("BM") + std::vector<std::uint8_t>(12) + bytes({12, 0, 0, 0, 3, 0, 4, 0}), F::bmp,
         3, 4},
        // An APP0 segment and a fill byte before the baseline frame header.
        {"jpeg",
         bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0, 0xFF, 0xFF, 0xC0, 0, 17, 8, 0x02, 0x1C, 0x03, 0x20}),
         F::jpeg, 800, 540},
        {"jpeg, progressive", bytes({0xFF, 0xD8, 0xFF, 0xC2, 0, 17, 8, 0, 1, 0, 2}), F::jpeg, 2, 1},
        {"webp, extended",
         text("RIFF") + bytes({0, 0, 0, 0}) + text("WEBPVP8X") + std::vector<std::uint8_t>(8) +
             bytes({0xFF, 0x0E, 0, 0x6F, 0x08, 0}),
         F::webp, 3840, 2160},
        {"webp, lossless",
         text("RIFF") + bytes({0, 0, 0, 0}) + text("WEBPVP8L") + bytes({0, 0, 0, 0, 0x2F}) +
             bytes({0x63, 0xC0, 0x11, 0}),
         F::webp, 100, 72},
        {"webp, lossy",
         text("RIFF") + bytes({0, 0, 0, 0}) + text("WEBPVP8 ") + std::vector<std::uint8_t>(10) +
             bytes({0x90, 0x01, 0xC8, 0x00}),
         F::webp, 400, 200},
    };
    for (const Case& c : cases) {
        auto header = readImageHeader(c.data);
        // Must be fatal, as the checks below dereference the header.
        ASSERT_TRUE(header) << c.name;
        EXPECT_EQ(header->format, c.format) << c.name;
        EXPECT_EQ(header->width, c.width) << c.name;
        EXPECT_EQ(header->height, c.height) << c.name;
    }
}

TEST(ImageHeader, AnswersNothingForOtherOrCutBytes) {
    // The PNG cut to 20 bytes still has its width, at offsets 16 to 19, but not its height, which
    // starts at 20.
    const std::vector<std::uint8_t> cases[] = {
        {},
        text("this is no image"),
        std::vector<std::uint8_t>(pngBomb.begin(), pngBomb.begin() + 20),
        pngSignature + bytes({0, 0, 0, 13}) + text("IDAT") + std::vector<std::uint8_t>(8),
        text("GIF89a") + bytes({1}),
        text("BM") + std::vector<std::uint8_t>(12) + bytes({20, 0, 0, 0}) + std::vector<std::uint8_t>(8),
        // A scan with no frame header before it, a segment running past the end, a zero length.
        bytes({0xFF, 0xD8, 0xFF, 0xDA, 0, 2}),
        bytes({0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xF0, 0, 0}),
        bytes({0xFF, 0xD8, 0xFF, 0xE1, 0, 0, 0, 0}),
        text("RIFF") + bytes({0, 0, 0, 0}) + text("WEBPVP8X") + bytes({0}),
    };
    for (const auto& data : cases) {
        EXPECT_FALSE(readImageHeader(data)) << data.size() << " bytes";
    }
}

TEST(ImageHeader, DecodeLimitCountsFourBytesAPixelWithoutOverflow) {
    EXPECT_TRUE(fitsDecodeLimit(3840, 2160, 3840ull * 2160 * 4));
    EXPECT_FALSE(fitsDecodeLimit(3840, 2161, 3840ull * 2160 * 4));
    EXPECT_FALSE(fitsDecodeLimit(100000, 100000, 1ull << 30));
    // The true size is just under 2^66 bytes. Multiplied in 64 bits it would wrap to 2^64 - 2^35 +
    // 4, which is within this limit, so a product that wraps would wrongly pass.
    EXPECT_FALSE(fitsDecodeLimit(0xFFFFFFFF, 0xFFFFFFFF, ~0ull));
    EXPECT_TRUE(fitsDecodeLimit(0, 5, 0));
}

}  // namespace
}  // namespace kalbex
