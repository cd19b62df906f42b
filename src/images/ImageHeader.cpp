/*
 * Recognizes an image format by its leading bytes and reads the declared width and height straight
 * from the header, decoding nothing. readImageHeader picks the format; JPEG and WebP have
 * functions of their own, because where their size lies depends on the content. The byte readers
 * check no bounds, so each branch compares the length first. Sizes are returned as declared, zero
 * included, and fitsDecodeLimit judges them separately.
 */
#include "images/ImageHeader.h"

#include <cstring>

namespace kalbex {

namespace {

std::uint32_t be16(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 8 | p[1];
}
// Each byte is widened before the shift: as a plain int, a first byte of 0x80 or more would be
// shifted into the sign bit.
std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
std::uint32_t le16(const std::uint8_t* p) {
    return std::uint32_t(p[1]) << 8 | p[0];
}
std::uint32_t le24(const std::uint8_t* p) {
    return std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

// Data that ends before the text does is simply no match, so callers may test any offset without a
// check of their own.
bool startsWith(std::span<const std::uint8_t> b, const char* text, std::size_t at = 0) {
    const std::size_t n = std::strlen(text);
    return b.size() >= at + n && std::memcmp(b.data() + at, text, n) == 0;
}

// Walks from segment to segment, starting after the two opening bytes. A segment at 2 with length
// 16 puts the next marker at 2 + 2 + 16 = 20.
std::optional<ImageHeader> jpeg(std::span<const std::uint8_t> b) {
    std::size_t at = 2;
    while (at + 4 <= b.size()) {
        if (b[at] != 0xFF) {
            return std::nullopt;
        }
        const std::uint8_t marker = b[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        // Markers without a length.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) {  // end of image, start of scan: no frame header came
            return std::nullopt;
        }
        const std::uint32_t length = be16(&b[at + 2]);
        // The length counts its own two bytes, so a smaller value is malformed.
        if (length < 2) {
            return std::nullopt;
        }
        // C4, C8 and CC lie within the range of frame markers but do not start a frame.
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (at + 9 > b.size()) {
                return std::nullopt;
            }
            // The height comes before the width here; the last byte read is at + 8.
            return ImageHeader{ImageHeader::Format::jpeg, be16(&b[at + 7]), be16(&b[at + 5])};
        }
        at += 2 + length;
    }
    return std::nullopt;
}

std::optional<ImageHeader> webp(std::span<const std::uint8_t> b) {
    // The size takes the low 14 bits of each field; the upper two hold a scaling hint.
    if (startsWith(b, "VP8 ", 12) && b.size() >= 30) {
        return ImageHeader{ImageHeader::Format::webp, le16(&b[26]) & 0x3FFF, le16(&b[28]) & 0x3FFF};
    }
    if (startsWith(b, "VP8L", 12) && b.size() >= 25) {
        // Both sizes are packed as 14 bits each and stored less one: 99 means 100 pixels.
        const std::uint32_t bits = le32(&b[21]);
        return ImageHeader{ImageHeader::Format::webp, (bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1};
    }
    if (startsWith(b, "VP8X", 12) && b.size() >= 30) {
        return ImageHeader{ImageHeader::Format::webp, le24(&b[24]) + 1, le24(&b[27]) + 1};
    }
    return std::nullopt;
}

}  // namespace

std::optional<ImageHeader> readImageHeader(std::span<const std::uint8_t> b) {
    if (startsWith(b, "\x89PNG\r\n\x1a\n")) {
        if (b.size() < 24 || !startsWith(b, "IHDR", 12)) {
            return std::nullopt;
        }
        return ImageHeader{ImageHeader::Format::png, be32(&b[16]), be32(&b[20])};
    }
    if (startsWith(b, "GIF87a") || startsWith(b, "GIF89a")) {
        if (b.size() < 10) {
            return std::nullopt;
        }
        return ImageHeader{ImageHeader::Format::gif, le16(&b[6]), le16(&b[8])};
    }
    if (startsWith(b, "BM")) {
        if (b.size() < 18) {
            return std::nullopt;
        }
        const std::uint32_t info = le32(&b[14]);
        if (info == 12 && b.size() >= 22) {
            return ImageHeader{ImageHeader::Format::bmp, le16(&b[18]), le16(&b[20])};
        }
        if (info >= 40 && b.size() >= 26) {
            // A negative height is a top-down image of that many rows.
            const auto height = static_cast<std::int32_t>(le32(&b[22]));
            const auto width = static_cast<std::int32_t>(le32(&b[18]));
            // Negated as unsigned, because the lowest value has no positive int32 counterpart:
            // -2147483648 gives 2147483648.
            const auto magnitude = [](std::int32_t v) {
                return v < 0 ? std::uint32_t(0) - std::uint32_t(v) : std::uint32_t(v);
            };
            return ImageHeader{ImageHeader::Format::bmp, magnitude(width), magnitude(height)};
        }
        return std::nullopt;
    }
    if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) {
        return jpeg(b);
    }
    if (startsWith(b, "RIFF") && startsWith(b, "WEBP", 8)) {
        return webp(b);
    }
    return std::nullopt;
}

bool fitsDecodeLimit(std::uint64_t width, std::uint64_t height, std::uint64_t byteLimit) {
    // Divided rather than multiplied, so that no size can wrap around.
    if (width == 0 || height == 0) {
        return true;  // nothing to allocate; the image is refused later for its size
    }
    // With a limit of 1000000 and a height of 500 this allows 1000000 / 4 / 500 = 500 pixels of
    // width; 501 is refused.
    return width <= byteLimit / 4 / height;
}

}  // namespace kalbex
