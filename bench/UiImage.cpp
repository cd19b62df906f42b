/*
 * Paints a synthetic desktop from back to front, so each later shape covers what lies beneath it.
 * The main regions scale with the image, while text, buttons and spacing mostly keep fixed pixel
 * sizes. One random engine runs through the whole scene, so adding or moving a random draw changes
 * everything random after it.
 */
#include "UiImage.h"

#include <random>

namespace kalbex::bench {

namespace {

// A text line of glyph-like strokes: short dark bars and dots with gaps between words.
void text(Image& img, std::mt19937& rng, int x, int y, int length, int glyphHeight) {
    // Both ends are included, so u(0, 1) is a coin toss.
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
            // At a glyph height of 24 this advances 16 pixels, while strokes reach at most 12, so
            // neighbouring glyphs never touch.
            x += glyphHeight * 2 / 3;
        }
        x += glyphHeight;
    }
}

}  // namespace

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
    // The distributions need sidebar <= width - 200 and toolbar <= height - 80, which sets a
    // minimum image size.
    for (int n = 0; n < 30; ++n) {
        img.frame(u(sidebar, width - 200), u(toolbar, height - 80), 160, 56, 190, 255);
    }
    for (int x = 20; x < width - 100; x += 120) {
        img.frame(x, toolbar / 4, 88, toolbar / 2, 200, 250);
    }
    // A floating panel with a shadow fading over 24 pixels.
    int px = width * 6 / 10, py = height / 5, pw = width / 4, ph = height / 2;
    // Largest first: each smaller, darker fill leaves a ring of the last one visible, from 246
    // outside to 223 at the panel. The shift of 8 makes the shadow reach 16 pixels above the panel
    // and 32 below.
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

}  // namespace kalbex::bench
