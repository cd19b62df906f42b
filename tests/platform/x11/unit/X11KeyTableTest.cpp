/*
 * Checks the key table in both directions: chosen pairs first, then a sweep over the 256 possible
 * keycodes, then the modifier masks. The sweep shows that the two lookups are inverse to each
 * other, while the chosen pairs show that they name the right keys, which a consistently swapped
 * table would not.
 */
#include "platform/x11/X11KeyTable.h"

#include <gtest/gtest.h>

#include <set>

#include "core/Keys.h"

namespace kalbex {
namespace {

TEST(X11KeyTable, MeasuredKeycodesMapToTheirAnsiKeys) {
    struct Case {
        std::uint8_t xKeycode;
        std::uint16_t virtualKey;
    };
    // The first pair has virtual key 0x00, a real key, so a lookup can't use 0 to say that a code
    // is unknown; it returns an empty optional.
    const Case cases[] = {
        {38, 0x00},  // a
        {40, 0x02},  // d
        {54, 0x08},  // c
        {55, key::v},        {113, key::leftArrow}, {114, key::rightArrow},
        {111, key::upArrow}, {116, key::downArrow}, {65, key::space},
        {9, key::escape},    {22, key::deleteKey},  {36, key::returnKey},
        {119, 0x75},  // forward delete
        {10, 0x12},   // 1
        {19, 0x1D},   // 0
        {67, 0x7A},   // F1
        {96, 0x6F},   // F12
        {90, 0x52},   // keypad 0
        {104, 0x4C},  // keypad Enter
    };
    for (const Case& c : cases) {
        // The cast prints the keycode as a number, as a std::uint8_t would be streamed as a
        // character.
        EXPECT_EQ(X11KeyTable::virtualKey(c.xKeycode), c.virtualKey) << int(c.xKeycode);
        EXPECT_EQ(X11KeyTable::xKeycode(c.virtualKey), c.xKeycode) << c.virtualKey;
    }
}

TEST(X11KeyTable, IsOneToOneAndLeavesUnknownCodesAbsent) {
    std::set<std::uint16_t> seen;
    int mapped = 0;
    for (int x = 0; x < 256; ++x) {
        auto v = X11KeyTable::virtualKey(x);
        if (!v) {
            continue;
        }
        ++mapped;
        // The insertion fails if an earlier keycode already gave the same virtual key.
        EXPECT_TRUE(seen.insert(*v).second) << "virtual key " << *v << " twice";
        EXPECT_EQ(X11KeyTable::xKeycode(*v), x);
    }
    // Notices a lost or added entry, which the round trips above would let pass. It has to change
    // whenever the table gains or loses a key.
    EXPECT_EQ(mapped, 100);
    EXPECT_FALSE(X11KeyTable::virtualKey(0));
    EXPECT_FALSE(X11KeyTable::virtualKey(118));  // Insert has no ANSI key
    EXPECT_FALSE(X11KeyTable::xKeycode(0x72));   // Help has no key here
}

TEST(X11KeyTable, ModifiersTranslateBothWays) {
    struct Case {
        std::uint16_t xState;
        std::uint32_t flags;
        std::uint32_t hotKey;
    };
    // The last row sets two modifiers at once, to show that the bits are translated separately and
    // combined.
    const Case cases[] = {
        {0, 0, 0},
        {X11KeyTable::xShift, modifier::shift, hotKeyModifier::shift},
        {X11KeyTable::xControl, modifier::ctrl, hotKeyModifier::ctrl},
        {X11KeyTable::xMod1, modifier::alt, hotKeyModifier::alt},
        {X11KeyTable::xMod4, modifier::super, hotKeyModifier::super},
        {X11KeyTable::xShift | X11KeyTable::xControl, modifier::shift | modifier::ctrl,
         hotKeyModifier::shift | hotKeyModifier::ctrl},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(X11KeyTable::flagsFromState(c.xState), c.flags);
        EXPECT_EQ(X11KeyTable::stateFromFlags(c.flags), c.xState);
        EXPECT_EQ(X11KeyTable::stateFromHotKey(c.hotKey), c.xState);
        EXPECT_EQ(X11KeyTable::hotKeyFromState(c.xState), c.hotKey);
    }
    // CapsLock and NumLock (Mod2) carry no modifier.
    EXPECT_EQ(X11KeyTable::flagsFromState(X11KeyTable::xLock | 0x10 | X11KeyTable::xShift), modifier::shift);
    // Checked in one direction only: lock bits are dropped on the way, so no flags could bring
    // them back.
    EXPECT_EQ(X11KeyTable::hotKeyFromState(X11KeyTable::xLock | 0x10), 0u);
}

}  // namespace
}  // namespace kalbex
