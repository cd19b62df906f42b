#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kalbex::measure {

// The largest image accepted: 16384 × 16384 pixels, 1 GiB as RGBA, in any shape.
inline constexpr int maxImageSide = 16384;
inline constexpr std::int64_t maxImagePixels = std::int64_t{maxImageSide} * maxImageSide;
// The most memory one decoded image may take, in MiB: the RGBA image above.
inline constexpr int maxDecodedMiB = 1024;

// The file formats read, as the decoder names them, and as a message names them.
inline constexpr std::string_view acceptedFormatsText = "PNG, JPEG, BMP or GIF";
bool isAcceptedFormat(std::string_view format);

// Whether a file of `format` ("png", "jpeg", "bmp", "gif") of `size` bytes ends the way a complete
// one does, from its first and last bytes (as many as the file has, up to 16 each). Decoders take a
// file cut short for a whole one and fill the rest with a colour; this tells them apart: PNG ends
// with its end chunk, JPEG with its end marker, GIF with its trailer, and a BMP is as long as its
// header says (when it says).
bool endsComplete(std::string_view format, std::span<const std::uint8_t> head,
                  std::span<const std::uint8_t> tail, std::uint64_t size);

}  // namespace kalbex::measure
