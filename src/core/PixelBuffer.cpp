/*
 * Checks and reads an image held as shared, constant bytes. colorDifference and luminance first
 * ask isValid, which hands the size and bytes to pixelsValid, and then clamp the coordinates
 * before pixel() forms an address. The byte order matters to luminance, but not to the colour
 * difference, which takes the largest channel gap.
 */
#include "core/PixelBuffer.h"

#include <algorithm>

namespace kalbex {

// Divides exactly as colorDifference does, so rounding cannot make the two disagree. For t = 0.1,
// 25 / 255 is about 0.098 and 26 / 255 about 0.102, so the answer is 26.
int strictDifferenceThreshold(double t) {
    for (int k = 0; k <= 255; ++k) {
        if (k / 255.0 > t) {
            return k;
        }
    }
    return 256;
}

bool pixelsValid(int width, int height, std::span<const std::uint8_t> bytes) {
    if (width < 1 || height < 1) {
        return false;
    }
    // Dividing avoids the overflow that width * height * 4 could have. For 2 × 2 pixels, 15 bytes
    // give 15 / 4 / 2 = 1, less than 2 rows.
    return bytes.size() / 4 / static_cast<std::size_t>(width) >= static_cast<std::size_t>(height);
}

PixelBuffer::PixelBuffer(int width, int height, std::vector<std::uint8_t> bytes, bool blueFirst)
    : PixelBuffer(width, height, std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)),
                  blueFirst) {}

PixelBuffer::PixelBuffer(int width, int height, std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                         bool blueFirst)
    : width_(width), height_(height), bytes_(std::move(bytes)), blueFirst_(blueFirst) {}

bool PixelBuffer::isValid() const {
    return bytes_ && pixelsValid(width_, height_, *bytes_);
}

double PixelBuffer::colorDifference(int x0, int y0, int x1, int y1) const {
    if (!isValid()) {
        return 0;
    }
    auto cx = [this](int x) { return std::clamp(x, 0, width_ - 1); };
    auto cy = [this](int y) { return std::clamp(y, 0, height_ - 1); };
    return kalbex::colorDifference(pixel(cx(x0), cy(y0)), pixel(cx(x1), cy(y1)));
}

double PixelBuffer::luminance(int x, int y) const {
    if (!isValid()) {
        return 0;
    }
    const std::uint8_t* p = pixel(std::clamp(x, 0, width_ - 1), std::clamp(y, 0, height_ - 1));
    double r = blueFirst_ ? p[2] : p[0];
    double g = p[1];
    double b = blueFirst_ ? p[0] : p[2];
    return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255.0;
}

bool operator==(const PixelBuffer& a, const PixelBuffer& b) {
    if (a.width_ != b.width_ || a.height_ != b.height_ || a.blueFirst_ != b.blueFirst_) {
        return false;
    }
    auto ab = a.bytes();
    auto bb = b.bytes();
    return a.bytes_ == b.bytes_ || std::equal(ab.begin(), ab.end(), bb.begin(), bb.end());
}

}  // namespace kalbex
