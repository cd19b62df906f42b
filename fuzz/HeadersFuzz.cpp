// The image header reading (images/ImageHeader.h) on any bytes: it reads nothing past them (the
// sanitizer watches), an answer stays the same when more bytes follow (the size comes from the bytes
// it was read from, whatever the rest of the file holds), and the decode limit agrees with the
// product computed in 128 bits.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "FuzzInput.h"
#include "images/ImageHeader.h"

using namespace kalbex;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const auto header = readImageHeader(bytes);

    std::vector<std::uint8_t> longer(bytes.begin(), bytes.end());
    longer.resize(size + 64, 0xFF);
    const auto again = readImageHeader(longer);
    if (header) {
        require(again.has_value(), "more bytes lost the header");
        require(again->format == header->format && again->width == header->width &&
                    again->height == header->height,
                "more bytes changed the header");
        const std::uint64_t limit =
            size < 8 ? 0 : std::uint64_t(data[0]) << 56 | std::uint64_t(data[size - 1]) << 24;
        using Wide = unsigned __int128;
        const Wide bytesNeeded = Wide(header->width) * header->height * 4;
        const bool fits = header->width == 0 || header->height == 0 || bytesNeeded <= Wide(limit);
        require(fitsDecodeLimit(header->width, header->height, limit) == fits, "decode limit disagrees");
    }
    return 0;
}
