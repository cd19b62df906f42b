#pragma once

#include <cstdint>
#include <optional>

namespace kalbex {

// Translation between the keyboard's evdev codes (the Linux input layer's, the same under X11 and
// Wayland) and the ANSI virtual key codes bindings are stored with. The key codes X11 and xkbcommon
// report (Qt's nativeScanCode on both) are evdev codes + 8.
namespace keytable {

inline constexpr std::uint32_t xkbOffset = 8;

std::optional<std::uint16_t> virtualKeyFromEvdev(std::uint32_t evdevCode);
std::optional<std::uint16_t> evdevFromVirtualKey(std::uint16_t virtualKey);

// From an X11 or xkbcommon key code (evdev + 8), and back.
std::optional<std::uint16_t> virtualKey(std::uint32_t xkbKeycode);
std::optional<std::uint32_t> xkbKeycode(std::uint16_t virtualKey);

}  // namespace keytable
}  // namespace kalbex
