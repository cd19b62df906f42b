#pragma once

#include <cstdint>

namespace kalbex {

// Key codes are hardware positions of the ANSI keyboard, the same on every platform, so stored
// bindings travel between them; the platform layer translates its own codes to these.
namespace key {
inline constexpr std::uint16_t v = 9;
inline constexpr std::uint16_t returnKey = 36;
inline constexpr std::uint16_t space = 49;
inline constexpr std::uint16_t deleteKey = 51;  // backspace
inline constexpr std::uint16_t escape = 53;
inline constexpr std::uint16_t leftArrow = 123;
inline constexpr std::uint16_t rightArrow = 124;
inline constexpr std::uint16_t downArrow = 125;
inline constexpr std::uint16_t upArrow = 126;
}  // namespace key

// Modifier-flag bits of a key event. The bit values are those of the stored bindings, which other
// systems share: Ctrl has the bit of their Command key, Alt that of Option, Super that of Control.
namespace modifier {
inline constexpr std::uint32_t shift = 0x20000;
inline constexpr std::uint32_t super = 0x40000;
inline constexpr std::uint32_t alt = 0x80000;
inline constexpr std::uint32_t ctrl = 0x100000;
// The bits shortcut matching compares.
inline constexpr std::uint32_t matchMask = 0x1E0000;
}  // namespace modifier

// The modifier mask a global shortcut is registered with, as stored bindings have it; the shortcut
// service turns it into the X server's modifier masks.
namespace hotKeyModifier {
inline constexpr std::uint32_t ctrl = 0x100;
inline constexpr std::uint32_t shift = 0x200;
inline constexpr std::uint32_t alt = 0x800;
inline constexpr std::uint32_t super = 0x1000;
}  // namespace hotKeyModifier

}  // namespace kalbex
