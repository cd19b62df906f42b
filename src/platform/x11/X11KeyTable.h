#pragma once

#include <cstdint>
#include <optional>

namespace kalbex {

// Translation between X keycodes (evdev scan code + 8, what QKeyEvent::nativeScanCode() reports)
// and the ANSI virtual key codes bindings are stored with, and between X modifier state and the
// modifier bits of the logic (modifier:: and hotKeyModifier:: of core/Keys.h).
class X11KeyTable {
  public:
    // X modifier masks (core protocol state bits).
    static constexpr std::uint16_t xShift = 0x1;
    static constexpr std::uint16_t xLock = 0x2;
    static constexpr std::uint16_t xControl = 0x4;
    static constexpr std::uint16_t xMod1 = 0x8;   // Alt
    static constexpr std::uint16_t xMod4 = 0x40;  // Super

    static std::optional<std::uint16_t> virtualKey(std::uint32_t xKeycode);
    static std::optional<std::uint8_t> xKeycode(std::uint16_t virtualKey);

    // X key-event state -> modifier-flag bits, and back. Lock and NumLock carry no flag.
    static std::uint32_t flagsFromState(std::uint16_t xState);
    static std::uint16_t stateFromFlags(std::uint32_t flags);

    // Hot-key mask -> X modifier mask, and back.
    static std::uint16_t stateFromHotKey(std::uint32_t hotKeyModifiers);
    static std::uint32_t hotKeyFromState(std::uint16_t xState);
};

}  // namespace kalbex
