#pragma once

// What the fuzz targets share: reading a fixed header off the input, small test images, and failing
// with a message that says which property broke.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <span>
#include <vector>

namespace kalbex::fuzz {

inline void require(bool condition, const char* broken) {
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", broken);
        std::abort();
    }
}

// Reads the input front to back; a read past its end gives 0, so every input is some case.
class Bytes {
  public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::int8_t signedByte() { return static_cast<std::int8_t>(byte()); }
    std::span<const std::uint8_t> rest() const {
        return at_ < size_ ? std::span<const std::uint8_t>(data_ + at_, size_ - at_)
                           : std::span<const std::uint8_t>();
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// An image of 1 to 48 pixels each way: the width and height bytes, eight RGB colours, then one byte a
// pixel, row by row. A pixel byte's low three bits pick its colour; the other five are added to every
// channel as noise and make up the alpha byte. When the input ends early its pixel bytes repeat from
// the first (an input without any gives colour 0 throughout), so a short input still draws shapes.
struct Image {
    int width = 1;
    int height = 1;
    std::vector<std::uint8_t> bytes;
};

inline Image readImage(Bytes& in) {
    Image image;
    image.width = 1 + in.byte() % 48;
    image.height = 1 + in.byte() % 48;
    std::uint8_t palette[8][3];
    for (auto& colour : palette) {
        for (auto& channel : colour) {
            channel = in.byte();
        }
    }
    const std::span<const std::uint8_t> pixels = in.rest();
    const std::size_t count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    image.bytes.resize(count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t p = pixels.empty() ? 0 : pixels[i % pixels.size()];
        const int noise = p >> 3;
        for (int c = 0; c < 3; ++c) {
            const int v = palette[p & 7][c] + noise;
            image.bytes[i * 4 + static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(v > 255 ? 255 : v);
        }
        image.bytes[i * 4 + 3] = static_cast<std::uint8_t>(noise * 8);
    }
    return image;
}

// A colour tolerance: odd values for the first eight codes, then every whole channel step k / 255
// exactly, where a strict comparison matters most.
inline double readTolerance(Bytes& in) {
    static constexpr double odd[] = {
        std::numeric_limits<double>::quiet_NaN(), -0.25, 0, 1, 60 / 255.0, 0.1, 0.02, 0.5};
    const std::uint8_t code = in.byte();
    return code < 8 ? odd[code] : (code - 8) / 255.0;
}

}  // namespace kalbex::fuzz
