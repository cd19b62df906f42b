#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "core/Measurement.h"

namespace kalbex {

// What a key press means to the precision controls of a pass.
namespace keycommand {
// Change the colour tolerance by n hundredths (n = +1 or -1).
struct ToleranceStep {
    int n = 0;
    friend bool operator==(const ToleranceStep&, const ToleranceStep&) = default;
};
// Change the zoom level by one step (n = +1 or -1).
struct ZoomStep {
    int n = 0;
    friend bool operator==(const ZoomStep&, const ZoomStep&) = default;
};
// Move by whole backing pixels; dy = +1 is up.
struct ArrowStep {
    int dx = 0;
    int dy = 0;
    friend bool operator==(const ArrowStep&, const ArrowStep&) = default;
};
enum class SpecialKey { space, returnKey, escape, pasteImage, deleteImage, ignoredKey };
// A reserved key.
struct Special {
    SpecialKey key = SpecialKey::ignoredKey;
    friend bool operator==(const Special&, const Special&) = default;
};
// Not a precision key: the overlay goes on to shortcut matching.
struct None {
    friend bool operator==(const None&, const None&) = default;
};
}  // namespace keycommand

using KeyCommand = std::variant<keycommand::None, keycommand::ToleranceStep, keycommand::ZoomStep,
                                keycommand::ArrowStep, keycommand::Special>;

// characters: the text the key produced, if any. Shift plays no part, so a "+" that needs Shift
// still counts as typed without modifiers.
KeyCommand decodeKey(std::uint16_t keyCode, std::optional<std::string_view> characters, bool ctrl, bool super,
                     bool alt, Tool tool);

// The same with the modifier bits of a key event.
KeyCommand decodeKey(std::uint16_t keyCode, std::optional<std::string_view> characters,
                     std::uint32_t modifierFlags, Tool tool);

}  // namespace kalbex
