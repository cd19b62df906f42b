/*
 * Holds a tightly packed RGBA buffer, four bytes a pixel and no row padding, that the drawing
 * methods reach through one address calculation; they change the colour bytes and leave alpha as
 * constructed.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kalbex::test {

// A small RGBA image to draw detector fixtures into, pixel by pixel.
struct TestImage {
    int width;
    int height;
    std::vector<std::uint8_t> bytes;

    TestImage(int w, int h, std::uint8_t grey = 255)
        : width(w), height(h), bytes(std::size_t(w) * h * 4, grey) {}

    // Nothing checks the range: x and y must lie inside the image.
    std::uint8_t* at(int x, int y) { return &bytes[(std::size_t(y) * width + x) * 4]; }
    void set(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        std::uint8_t* p = at(x, y);
        p[0] = r;
        p[1] = g;
        p[2] = b;
    }
    void grey(int x, int y, std::uint8_t v) { set(x, y, v, v, v); }
    void column(int x, std::uint8_t v) {
        for (int y = 0; y < height; ++y) {
            grey(x, y, v);
        }
    }
};

}  // namespace kalbex::test
