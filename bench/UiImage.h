#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kalbex::bench {

// An RGBA image to draw benchmark scenes into.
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

// A desktop at 2x: a sidebar, a toolbar, list rows with separators and text, buttons and a panel
// with a soft shadow, all on a flat background. The same scene for the same size every time.
Image makeUiImage(int width, int height);

}  // namespace kalbex::bench
