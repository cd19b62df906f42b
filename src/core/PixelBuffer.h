#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace kalbex {

// Largest of the three channel differences over 255. The fourth byte is never read.
inline double colorDifference(const std::uint8_t* a, const std::uint8_t* b) {
    int d0 = a[0] > b[0] ? a[0] - b[0] : b[0] - a[0];
    int d1 = a[1] > b[1] ? a[1] - b[1] : b[1] - a[1];
    int d2 = a[2] > b[2] ? a[2] - b[2] : b[2] - a[2];
    int d = d0 > d1 ? d0 : d1;
    return (d > d2 ? d : d2) / 255.0;
}

// Smallest whole channel difference k with k / 255 > t: comparing whole differences against it
// gives exactly the answers of colorDifference(a, b) > t. 256 when no difference exceeds t.
int strictDifferenceThreshold(double t);

// One captured image: 4 bytes a pixel, rows top to bottom, no padding. The bytes are immutable and
// shared, so copying a buffer never copies pixels.
class PixelBuffer {
  public:
    PixelBuffer() = default;
    PixelBuffer(int width, int height, std::vector<std::uint8_t> bytes, bool blueFirst = false);
    PixelBuffer(int width, int height, std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                bool blueFirst = false);

    int width() const { return width_; }
    int height() const { return height_; }
    std::span<const std::uint8_t> bytes() const {
        return bytes_ ? std::span<const std::uint8_t>(*bytes_) : std::span<const std::uint8_t>();
    }
    const std::shared_ptr<const std::vector<std::uint8_t>>& sharedBytes() const { return bytes_; }
    bool blueFirst() const { return blueFirst_; }
    void setBlueFirst(bool blueFirst) { blueFirst_ = blueFirst; }

    // At least one pixel and enough bytes for every pixel; readings of an invalid buffer give
    // neutral answers instead of reading outside the bytes.
    bool isValid() const;

    // Pointer to the 4 bytes of pixel (x, y); the caller keeps x and y inside the image.
    const std::uint8_t* pixel(int x, int y) const {
        return bytes_->data() + (static_cast<std::size_t>(y) * width_ + x) * 4;
    }

    double colorDifference(int x0, int y0, int x1, int y1) const;

    // Rec. 709 luma of the pixel nearest (x, y) in [0, 1]; 0 for an invalid buffer.
    double luminance(int x, int y) const;

    // Same size, byte order and bytes (by value, not by sharing).
    friend bool operator==(const PixelBuffer& a, const PixelBuffer& b);

  private:
    int width_ = 0;
    int height_ = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
    bool blueFirst_ = false;
};

// True when (width, height, bytes) describe at least one pixel and hold every byte of it.
bool pixelsValid(int width, int height, std::span<const std::uint8_t> bytes);

}  // namespace kalbex
