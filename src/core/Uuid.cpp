/*
 * Draws identifiers from the system's random device, four bytes to a word, and writes them as 36
 * characters of uppercase hexadecimal and dashes.
 */
#include "core/Uuid.h"

#include <random>

namespace kalbex {

Uuid Uuid::random() {
    std::random_device device;
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        std::uint32_t word = device();
        for (std::size_t k = 0; k < 4; ++k) {
            bytes[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
        }
    }
    // Six bits are fixed for version and variant, leaving 122 random ones: 0xAB in byte 6 becomes
    // 0x4B, and 0xFF in byte 8 becomes 0xBF.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return Uuid(bytes);
}

std::string Uuid::toString() const {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            s += '-';
        }
        s += hex[bytes_[i] >> 4];
        s += hex[bytes_[i] & 0xF];
    }
    return s;
}

}  // namespace kalbex
