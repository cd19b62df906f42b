/*
 * Translates key codes and modifier masks between X and the program's own forms, with static
 * functions that keep no state. Key codes go through the shared key table; modifiers are mapped
 * bit by bit, so a bit without a counterpart is dropped.
 */
#include "platform/x11/X11KeyTable.h"

#include "core/KeyTable.h"
#include "core/Keys.h"

namespace kalbex {

std::optional<std::uint16_t> X11KeyTable::virtualKey(std::uint32_t xKeycode) {
    return keytable::virtualKey(xKeycode);
}

std::optional<std::uint8_t> X11KeyTable::xKeycode(std::uint16_t virtualKey) {
    auto code = keytable::xkbKeycode(virtualKey);
    // The result has eight bits, so a larger code must be refused: the cast would turn 264 into 8,
    // a different key.
    if (!code || *code > 255) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(*code);
}

// For example, 0x47 (Shift, Lock, Control, Mod4) gives shift, ctrl and super.
std::uint32_t X11KeyTable::flagsFromState(std::uint16_t xState) {
    std::uint32_t flags = 0;
    if (xState & xShift) {
        flags |= modifier::shift;
    }
    if (xState & xControl) {
        flags |= modifier::ctrl;
    }
    if (xState & xMod1) {
        flags |= modifier::alt;
    }
    if (xState & xMod4) {
        flags |= modifier::super;
    }
    return flags;
}

std::uint16_t X11KeyTable::stateFromFlags(std::uint32_t flags) {
    std::uint16_t state = 0;
    if (flags & modifier::shift) {
        state |= xShift;
    }
    if (flags & modifier::ctrl) {
        state |= xControl;
    }
    if (flags & modifier::alt) {
        state |= xMod1;
    }
    if (flags & modifier::super) {
        state |= xMod4;
    }
    return state;
}

std::uint16_t X11KeyTable::stateFromHotKey(std::uint32_t hotKeyModifiers) {
    std::uint16_t state = 0;
    if (hotKeyModifiers & hotKeyModifier::shift) {
        state |= xShift;
    }
    if (hotKeyModifiers & hotKeyModifier::ctrl) {
        state |= xControl;
    }
    if (hotKeyModifiers & hotKeyModifier::alt) {
        state |= xMod1;
    }
    if (hotKeyModifiers & hotKeyModifier::super) {
        state |= xMod4;
    }
    return state;
}

// States that differ only in Lock give the same mask: 0x5 and 0x7 both become shift and ctrl.
std::uint32_t X11KeyTable::hotKeyFromState(std::uint16_t xState) {
    std::uint32_t mask = 0;
    if (xState & xShift) {
        mask |= hotKeyModifier::shift;
    }
    if (xState & xControl) {
        mask |= hotKeyModifier::ctrl;
    }
    if (xState & xMod1) {
        mask |= hotKeyModifier::alt;
    }
    if (xState & xMod4) {
        mask |= hotKeyModifier::super;
    }
    return mask;
}

}  // namespace kalbex
