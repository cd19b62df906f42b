#pragma once

#include <QByteArray>
#include <QIODevice>
#include <cstdint>

#include "images/OverlayImageReading.h"

namespace kalbex {

// Decodes one image (PNG, JPEG, WebP, BMP, the first frame of a GIF, SVG at its natural size) while
// never allocating more than `byteLimit` bytes of pixels: the size the file declares is checked
// before any decoding, by our own reading of the header and again by Qt's allocation limit. A file
// that is no image, is cut short, declares too large a size or has no pixels is unreadable.
class BoundedImageDecoder {
  public:
    explicit BoundedImageDecoder(std::uint64_t byteLimit) : byteLimit_(byteLimit) {}

    // The limit for the screens Qt knows now: an image of twice the width and height of the largest
    // display, and at least a 3840 × 2160 one.
    static std::uint64_t limitForScreens();

    ImageRead decode(QIODevice& device, const QByteArray& format = {}) const;
    ImageRead decode(const QByteArray& data, const QByteArray& format = {}) const;

  private:
    std::uint64_t byteLimit_;
};

}  // namespace kalbex
