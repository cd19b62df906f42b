#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace kalbex {

// The pixel size an image file declares before any of its pixels: read from the first bytes of a
// PNG, GIF, BMP, JPEG or WebP file, so that a decoder is never asked for an image too large to hold.
struct ImageHeader {
    enum class Format { png, gif, bmp, jpeg, webp };
    Format format;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Absent when the bytes are none of these formats or end before the size (a JPEG's size may come
// after long metadata).
std::optional<ImageHeader> readImageHeader(std::span<const std::uint8_t> bytes);

// Whether decoding an image of this size into 4 bytes a pixel stays within `byteLimit`.
bool fitsDecodeLimit(std::uint64_t width, std::uint64_t height, std::uint64_t byteLimit);

}  // namespace kalbex
