#include "platform/x11/X11KeyTable.h"

#include <array>
#include <utility>

#include "core/Keys.h"

namespace kalbex {

namespace {

// (X keycode, ANSI virtual key code). X keycodes are evdev codes + 8.
constexpr std::array<std::pair<std::uint8_t, std::uint16_t>, 100> kTable{{
    // Letters.
    {38, 0x00},
    {56, 0x0B},
    {54, 0x08},
    {40, 0x02},
    {26, 0x0E},
    {41, 0x03},
    {42, 0x05},  // a b c d e f g
    {43, 0x04},
    {31, 0x22},
    {44, 0x26},
    {45, 0x28},
    {46, 0x25},
    {58, 0x2E},
    {57, 0x2D},  // h i j k l m n
    {32, 0x1F},
    {33, 0x23},
    {24, 0x0C},
    {27, 0x0F},
    {39, 0x01},
    {28, 0x11},
    {30, 0x20},  // o p q r s t u
    {55, 0x09},
    {25, 0x0D},
    {53, 0x07},
    {29, 0x10},
    {52, 0x06},  // v w x y z
    // Digits 1-9, 0.
    {10, 0x12},
    {11, 0x13},
    {12, 0x14},
    {13, 0x15},
    {14, 0x17},
    {15, 0x16},
    {16, 0x1A},
    {17, 0x1C},
    {18, 0x19},
    {19, 0x1D},
    // Punctuation: - = [ ] \ ; ' ` , . /
    {20, 0x1B},
    {21, 0x18},
    {34, 0x21},
    {35, 0x1E},
    {51, 0x2A},
    {47, 0x29},
    {48, 0x27},
    {49, 0x32},
    {59, 0x2B},
    {60, 0x2F},
    {61, 0x2C},
    // Space, Return, Tab, Delete (backspace), Escape, forward delete.
    {65, 0x31},
    {36, 0x24},
    {23, 0x30},
    {22, 0x33},
    {9, 0x35},
    {119, 0x75},
    // Arrows: left, right, down, up.
    {113, 0x7B},
    {114, 0x7C},
    {116, 0x7D},
    {111, 0x7E},
    // Home, End, Page Up, Page Down.
    {110, 0x73},
    {115, 0x77},
    {112, 0x74},
    {117, 0x79},
    // F1-F12.
    {67, 0x7A},
    {68, 0x78},
    {69, 0x63},
    {70, 0x76},
    {71, 0x60},
    {72, 0x61},
    {73, 0x62},
    {74, 0x64},
    {75, 0x65},
    {76, 0x6D},
    {95, 0x67},
    {96, 0x6F},
    // Keypad 0-9.
    {90, 0x52},
    {87, 0x53},
    {88, 0x54},
    {89, 0x55},
    {83, 0x56},
    {84, 0x57},
    {85, 0x58},
    {79, 0x59},
    {80, 0x5B},
    {81, 0x5C},
    // Keypad . * + - / Enter =, and NumLock in the place of Clear.
    {91, 0x41},
    {63, 0x43},
    {86, 0x45},
    {82, 0x4E},
    {106, 0x4B},
    {104, 0x4C},
    {125, 0x51},
    {77, 0x47},
    // Modifier keys: Ctrl (Command), Shift, CapsLock, Alt (Option), Super (Control), right-hand ones.
    {37, 0x37},
    {50, 0x38},
    {66, 0x39},
    {64, 0x3A},
    {133, 0x3B},
    {62, 0x3C},
    {108, 0x3D},
    {134, 0x3E},
    {105, 0x36},
}};

}  // namespace

std::optional<std::uint16_t> X11KeyTable::virtualKey(std::uint32_t xKeycode) {
    for (const auto& [x, v] : kTable) {
        if (x == xKeycode) {
            return v;
        }
    }
    return std::nullopt;
}

std::optional<std::uint8_t> X11KeyTable::xKeycode(std::uint16_t virtualKey) {
    for (const auto& [x, v] : kTable) {
        if (v == virtualKey) {
            return x;
        }
    }
    return std::nullopt;
}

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
