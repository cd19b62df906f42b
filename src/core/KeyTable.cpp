#include "core/KeyTable.h"

#include <array>
#include <utility>

namespace kalbex::keytable {

namespace {

// (evdev code, ANSI virtual key code).
constexpr std::array<std::pair<std::uint16_t, std::uint16_t>, 100> kTable{{
    // Letters.
    {30, 0x00},
    {48, 0x0B},
    {46, 0x08},
    {32, 0x02},
    {18, 0x0E},
    {33, 0x03},
    {34, 0x05},  // a b c d e f g
    {35, 0x04},
    {23, 0x22},
    {36, 0x26},
    {37, 0x28},
    {38, 0x25},
    {50, 0x2E},
    {49, 0x2D},  // h i j k l m n
    {24, 0x1F},
    {25, 0x23},
    {16, 0x0C},
    {19, 0x0F},
    {31, 0x01},
    {20, 0x11},
    {22, 0x20},  // o p q r s t u
    {47, 0x09},
    {17, 0x0D},
    {45, 0x07},
    {21, 0x10},
    {44, 0x06},  // v w x y z
    // Digits 1-9, 0.
    {2, 0x12},
    {3, 0x13},
    {4, 0x14},
    {5, 0x15},
    {6, 0x17},
    {7, 0x16},
    {8, 0x1A},
    {9, 0x1C},
    {10, 0x19},
    {11, 0x1D},
    // Punctuation: - = [ ] \ ; ' ` , . /
    {12, 0x1B},
    {13, 0x18},
    {26, 0x21},
    {27, 0x1E},
    {43, 0x2A},
    {39, 0x29},
    {40, 0x27},
    {41, 0x32},
    {51, 0x2B},
    {52, 0x2F},
    {53, 0x2C},
    // Space, Return, Tab, Delete (backspace), Escape, forward delete.
    {57, 0x31},
    {28, 0x24},
    {15, 0x30},
    {14, 0x33},
    {1, 0x35},
    {111, 0x75},
    // Arrows: left, right, down, up.
    {105, 0x7B},
    {106, 0x7C},
    {108, 0x7D},
    {103, 0x7E},
    // Home, End, Page Up, Page Down.
    {102, 0x73},
    {107, 0x77},
    {104, 0x74},
    {109, 0x79},
    // F1-F12.
    {59, 0x7A},
    {60, 0x78},
    {61, 0x63},
    {62, 0x76},
    {63, 0x60},
    {64, 0x61},
    {65, 0x62},
    {66, 0x64},
    {67, 0x65},
    {68, 0x6D},
    {87, 0x67},
    {88, 0x6F},
    // Keypad 0-9.
    {82, 0x52},
    {79, 0x53},
    {80, 0x54},
    {81, 0x55},
    {75, 0x56},
    {76, 0x57},
    {77, 0x58},
    {71, 0x59},
    {72, 0x5B},
    {73, 0x5C},
    // Keypad . * + - / Enter =, and NumLock in the place of Clear.
    {83, 0x41},
    {55, 0x43},
    {78, 0x45},
    {74, 0x4E},
    {98, 0x4B},
    {96, 0x4C},
    {117, 0x51},
    {69, 0x47},
    // Modifier keys: Ctrl (Command), Shift, CapsLock, Alt (Option), Super (Control), right-hand ones.
    {29, 0x37},
    {42, 0x38},
    {58, 0x39},
    {56, 0x3A},
    {125, 0x3B},
    {54, 0x3C},
    {100, 0x3D},
    {126, 0x3E},
    {97, 0x36},
}};

}  // namespace

std::optional<std::uint16_t> virtualKeyFromEvdev(std::uint32_t evdevCode) {
    for (const auto& [code, v] : kTable) {
        if (code == evdevCode) {
            return v;
        }
    }
    return std::nullopt;
}

std::optional<std::uint16_t> evdevFromVirtualKey(std::uint16_t virtualKey) {
    for (const auto& [code, v] : kTable) {
        if (v == virtualKey) {
            return code;
        }
    }
    return std::nullopt;
}

std::optional<std::uint16_t> virtualKey(std::uint32_t xkbKeycode) {
    if (xkbKeycode < xkbOffset) {
        return std::nullopt;
    }
    return virtualKeyFromEvdev(xkbKeycode - xkbOffset);
}

std::optional<std::uint32_t> xkbKeycode(std::uint16_t virtualKey) {
    auto code = evdevFromVirtualKey(virtualKey);
    if (!code) {
        return std::nullopt;
    }
    return *code + xkbOffset;
}

}  // namespace kalbex::keytable
