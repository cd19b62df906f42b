#include "core/KeyTable.h"

#include <gtest/gtest.h>

#include <set>

namespace kalbex {
namespace {

// Codes from linux/input-event-codes.h: the table must agree with the kernel's, not with itself.
TEST(KeyTable, EvdevCodesMapToTheirAnsiKeysBothWays) {
    struct Case {
        std::uint32_t evdev;
        std::uint16_t virtualKey;
    };
    const Case cases[] = {
        {30, 0x00},   // KEY_A
        {32, 0x02},   // KEY_D
        {1, 0x35},    // KEY_ESC
        {57, 0x31},   // KEY_SPACE
        {28, 0x24},   // KEY_ENTER
        {14, 0x33},   // KEY_BACKSPACE
        {103, 0x7E},  // KEY_UP
        {105, 0x7B},  // KEY_LEFT
        {59, 0x7A},   // KEY_F1
        {96, 0x4C},   // KEY_KPENTER
        {29, 0x37},   // KEY_LEFTCTRL
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keytable::virtualKeyFromEvdev(c.evdev), c.virtualKey) << c.evdev;
        EXPECT_EQ(keytable::evdevFromVirtualKey(c.virtualKey), c.evdev) << c.virtualKey;
        // X11 and xkbcommon report the same keys 8 higher.
        EXPECT_EQ(keytable::virtualKey(c.evdev + 8), c.virtualKey) << c.evdev;
        EXPECT_EQ(keytable::xkbKeycode(c.virtualKey), c.evdev + 8) << c.virtualKey;
    }
}

TEST(KeyTable, IsOneToOneAndLeavesUnknownCodesAbsent) {
    std::set<std::uint16_t> seen;
    for (std::uint32_t code = 0; code < 512; ++code) {
        if (auto v = keytable::virtualKeyFromEvdev(code)) {
            EXPECT_TRUE(seen.insert(*v).second) << "virtual key " << *v << " twice";
            EXPECT_EQ(keytable::evdevFromVirtualKey(*v), code);
        }
    }
    EXPECT_EQ(seen.size(), 100u);
    EXPECT_FALSE(keytable::virtualKeyFromEvdev(0));    // KEY_RESERVED
    EXPECT_FALSE(keytable::virtualKeyFromEvdev(110));  // KEY_INSERT has no ANSI key
    for (std::uint32_t below = 0; below < 8; ++below) {
        EXPECT_FALSE(keytable::virtualKey(below)) << below;
    }
}

}  // namespace
}  // namespace kalbex
