/*
 * Test helper that paints flat rectangles into an in-memory picture and hands it over as a
 * PixelBuffer. Tests draw with fill and outline in whole pixels; buffer then copies the picture
 * into four bytes per pixel, so later drawing doesn't alter a buffer already taken. Drawing isn't
 * clipped, so each rectangle has to lie inside the image.
 */
#pragma once

// Synthetic screenshots with the design tool's blue selection outline drawn on them.

#include <cstdint>
#include <vector>

#include "core/PixelBuffer.h"

namespace kalbex::testing {

struct Rgb {
    std::uint8_t r, g, b;
};

inline constexpr Rgb outlineBlue{13, 153, 255};
inline constexpr Rgb canvasWhite{245, 245, 245};
inline constexpr Rgb layerGrey{120, 120, 120};

class TestImage {
  public:
    TestImage(int width, int height, Rgb background = canvasWhite)
        : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height, background) {}

    void fill(int x, int y, int w, int h, Rgb colour) {
        for (int row = y; row < y + h; ++row) {
            for (int column = x; column < x + w; ++column) {
                pixels_[static_cast<std::size_t>(row) * width_ + column] = colour;
            }
        }
    }

    // Lines of `thickness` pixels just outside the interior (x, y, w, h).
    void outline(int x, int y, int w, int h, int thickness = 2, Rgb colour = outlineBlue) {
        fill(x - thickness, y - thickness, w + 2 * thickness, thickness, colour);
        fill(x - thickness, y + h, w + 2 * thickness, thickness, colour);
        fill(x - thickness, y, thickness, h, colour);
        fill(x + w, y, thickness, h, colour);
    }

    // The fourth byte of each pixel keeps its initial 255. The flag also goes to PixelBuffer, so
    // the declared byte order matches the bytes.
    PixelBuffer buffer(bool blueFirst = false) const {
        std::vector<std::uint8_t> bytes(pixels_.size() * 4, 255);
        for (std::size_t i = 0; i < pixels_.size(); ++i) {
            const Rgb& p = pixels_[i];
            bytes[i * 4] = blueFirst ? p.b : p.r;
            bytes[i * 4 + 1] = p.g;
            bytes[i * 4 + 2] = blueFirst ? p.r : p.b;
        }
        return PixelBuffer(width_, height_, std::move(bytes), blueFirst);
    }

  private:
    int width_;
    int height_;
    std::vector<Rgb> pixels_;
};

}  // namespace kalbex::testing
