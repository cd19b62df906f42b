/*
 * Decides which image formats are read and whether a file of such a format is whole, from a few of
 * its bytes and its size. Both functions compare the same lower-case names, so a format added to
 * the first needs a branch in the second, or its files all count as cut short.
 */
#include "measure/ImageFile.h"

#include <algorithm>
#include <array>

namespace kalbex::measure {

bool isAcceptedFormat(std::string_view format) {
    return format == "png" || format == "jpeg" || format == "bmp" || format == "gif";
}

bool endsComplete(std::string_view format, std::span<const std::uint8_t> head,
                  std::span<const std::uint8_t> tail, std::uint64_t size) {
    auto endsWith = [&](std::span<const std::uint8_t> ending) {
        // The size is compared first so that the subtraction stays within the tail.
        return tail.size() >= ending.size() &&
               std::equal(ending.begin(), ending.end(), tail.end() - ending.size());
    };
    if (format == "png") {
        static constexpr std::array<std::uint8_t, 12> endChunk = {0,   0,   0,    0,    'I',  'E',
                                                                  'N', 'D', 0xAE, 0x42, 0x60, 0x82};
        return endsWith(endChunk);
    }
    if (format == "jpeg") {
        static constexpr std::array<std::uint8_t, 2> endMarker = {0xFF, 0xD9};
        return endsWith(endMarker);
    }
    if (format == "gif") {
        static constexpr std::array<std::uint8_t, 1> trailer = {0x3B};
        return endsWith(trailer);
    }
    if (format == "bmp") {
        if (head.size() < 6) {
            return false;
        }
        // The file size the header declares; some writers leave it 0.
        std::uint64_t declared = std::uint64_t{head[2]} | std::uint64_t{head[3]} << 8 |
                                 std::uint64_t{head[4]} << 16 | std::uint64_t{head[5]} << 24;
        // The bytes 36 00 01 00 (hex) declare 0x10036, that is 65590 bytes. Extra bytes after the
        // image are accepted here, unlike with the endings above.
        return declared == 0 || size >= declared;
    }
    return false;
}

}  // namespace kalbex::measure
