#pragma once

#include <string>
#include <variant>

#include "core/PixelBuffer.h"

class QImage;

namespace kalbex::measure {

// The pixels of `image` as the measurements read them, 4 bytes a pixel: red first, or blue first
// when the image already holds them so. A null image gives an empty buffer.
PixelBuffer pixelsOf(const QImage& image);

// The image in the file at `path`, or why there is none (the rest of a one-line message). Only
// regular files in the accepted formats are read; an image larger than maxImagePixels, one that
// would take more than maxDecodedMiB to decode, and a file that ends before its image does are
// refused before decoding. Whatever the decoders print meanwhile is dropped. Needs no
// QGuiApplication and no display.
std::variant<PixelBuffer, std::string> decodeImageFile(const std::string& path);

}  // namespace kalbex::measure
