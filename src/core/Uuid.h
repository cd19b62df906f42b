/*
 * A 16-byte value type whose comparisons go byte by byte from the first, with a hash so that it
 * can be a key in unordered containers.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace kalbex {

// A random 128-bit identifier (version 4 layout).
class Uuid {
  public:
    Uuid() = default;  // the all-zero identifier; real ones come from random()
    explicit Uuid(std::array<std::uint8_t, 16> bytes) : bytes_(bytes) {}

    static Uuid random();

    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }
    std::string toString() const;

    friend bool operator==(const Uuid&, const Uuid&) = default;
    friend auto operator<=>(const Uuid&, const Uuid&) = default;

  private:
    std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace kalbex

template <>
struct std::hash<kalbex::Uuid> {
    std::size_t operator()(const kalbex::Uuid& u) const noexcept {
        std::size_t h = 0;
        // Multiplying before adding makes the position of a byte count; overflow wraps, as
        // unsigned arithmetic does. Equal identifiers give equal hashes, as unordered containers
        // require.
        for (auto b : u.bytes()) {
            h = h * 131 + b;
        }
        return h;
    }
};
