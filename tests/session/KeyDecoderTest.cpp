/*
 * Feeds key presses to decodeKey and compares the commands that come back. A table covers the
 * overload that takes the three modifiers as separate flags, one row for each combination of tool,
 * key, text and modifiers. A second test covers the overload that takes a modifier bit mask and
 * checks which bit plays which role. The PrintTo functions make a failed comparison readable.
 */
#include "session/KeyDecoder.h"

#include <gtest/gtest.h>

#include <ostream>

#include "core/Keys.h"

namespace kalbex {
namespace keycommand {

// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads have to stand in the
// namespace of the command types; in the anonymous namespace below they would not be found.
void PrintTo(const None&, std::ostream* os) {
    *os << "none";
}
void PrintTo(const ToleranceStep& c, std::ostream* os) {
    *os << "toleranceStep(" << c.n << ")";
}
void PrintTo(const ZoomStep& c, std::ostream* os) {
    *os << "zoomStep(" << c.n << ")";
}
void PrintTo(const ArrowStep& c, std::ostream* os) {
    *os << "arrowStep(" << c.dx << ", " << c.dy << ")";
}
void PrintTo(const Special& c, std::ostream* os) {
    *os << "special(" << static_cast<int>(c.key) << ")";
}

}  // namespace keycommand

namespace {

using keycommand::ArrowStep;
using keycommand::None;
using keycommand::Special;
using keycommand::SpecialKey;
using keycommand::ToleranceStep;
using keycommand::ZoomStep;

// Key positions without a role of their own here: "=" / "+", "-" and "a".
constexpr std::uint16_t equalsKey = 24;
constexpr std::uint16_t minusKey = 27;
constexpr std::uint16_t aKey = 0;

// Bits for the table's mods column, not the modifier:: masks. The enum is unscoped so that cmd |
// opt converts to the int in Case.
enum Mods { plain = 0, cmd = 1, ctrl = 2, opt = 4 };

struct Case {
    Tool tool;
    std::uint16_t keyCode;
    const char* characters;  // null: the key produced no text
    int mods;
    KeyCommand expected;
};

// The same key is listed under several tools because the tool decides its meaning: "+" without
// modifiers is ToleranceStep{1} for distance, ZoomStep{1} for zoom and None for the crosshair.
// Positive steps in ArrowStep point right and up.
const Case cases[] = {
    // Tolerance with the distance and area tools, only without modifiers.
    {Tool::distance, equalsKey, "=", plain, ToleranceStep{1}},
    {Tool::distance, equalsKey, "+", plain, ToleranceStep{1}},
    {Tool::area, minusKey, "-", plain, ToleranceStep{-1}},
    {Tool::area, minusKey, "\u2212", plain, ToleranceStep{-1}},
    {Tool::distance, minusKey, "-", cmd, None{}},
    {Tool::distance, equalsKey, "+", ctrl, None{}},
    {Tool::area, equalsKey, "+", opt, None{}},
    {Tool::distance, aKey, "a", plain, None{}},
    // Zoom level with the zoom tool; Return and Space are swallowed.
    {Tool::zoom, equalsKey, "+", plain, ZoomStep{1}},
    {Tool::zoom, minusKey, "-", plain, ZoomStep{-1}},
    {Tool::zoom, equalsKey, "+", cmd, None{}},
    {Tool::zoom, key::returnKey, "\r", plain, Special{SpecialKey::ignoredKey}},
    {Tool::zoom, key::space, " ", plain, Special{SpecialKey::ignoredKey}},
    {Tool::zoom, key::escape, nullptr, plain, Special{SpecialKey::escape}},
    {Tool::zoom, key::deleteKey, nullptr, plain, None{}},
    // Arrows with every tool and any modifier.
    {Tool::area, key::upArrow, nullptr, plain, ArrowStep{0, 1}},
    {Tool::distance, key::downArrow, nullptr, cmd | opt, ArrowStep{0, -1}},
    {Tool::crosshair, key::leftArrow, nullptr, plain, ArrowStep{-1, 0}},
    {Tool::zoom, key::rightArrow, nullptr, ctrl, ArrowStep{1, 0}},
    {Tool::horizontalGuide, key::upArrow, nullptr, plain, ArrowStep{0, 1}},
    {Tool::imageOverlay, key::leftArrow, nullptr, cmd, ArrowStep{-1, 0}},
    // Image overlays: Delete and Command-V, only for that tool.
    {Tool::imageOverlay, key::deleteKey, nullptr, plain, Special{SpecialKey::deleteImage}},
    {Tool::imageOverlay, key::deleteKey, nullptr, cmd, Special{SpecialKey::deleteImage}},
    {Tool::imageOverlay, key::v, "v", plain, None{}},
    {Tool::imageOverlay, key::v, "v", cmd, Special{SpecialKey::pasteImage}},
    {Tool::imageOverlay, key::escape, nullptr, plain, Special{SpecialKey::escape}},
    {Tool::imageOverlay, key::space, " ", plain, Special{SpecialKey::space}},
    {Tool::imageOverlay, equalsKey, "+", plain, None{}},
    {Tool::distance, key::deleteKey, nullptr, plain, None{}},
    {Tool::area, key::v, "v", cmd, None{}},
    // "+" and "-" mean nothing to the crosshair and guide tools.
    {Tool::crosshair, equalsKey, "+", plain, None{}},
    {Tool::verticalGuide, minusKey, "-", plain, None{}},
    // Reserved keys of the other tools.
    {Tool::distance, key::escape, nullptr, plain, Special{SpecialKey::escape}},
    {Tool::crosshair, key::space, " ", plain, Special{SpecialKey::space}},
    {Tool::horizontalGuide, key::returnKey, "\r", cmd, Special{SpecialKey::returnKey}},
};

TEST(KeyDecoderTest, DecodesEachToolAndModifierCase) {
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << rawValue(c.tool) << " key " << c.keyCode << " mods " << c.mods);
        std::optional<std::string_view> characters;
        // A string_view must not be built from a null pointer, so a null text stays nullopt, which
        // is not the same as an empty text.
        if (c.characters) {
            characters = c.characters;
        }
        // The flags go in as Command, Control, Option; all three are bool, so a wrong order would
        // still compile.
        EXPECT_EQ(decodeKey(c.keyCode, characters, (c.mods & cmd) != 0, (c.mods & ctrl) != 0,
                            (c.mods & opt) != 0, c.tool),
                  c.expected);
    }
}

// Ctrl plays the Command role here: Ctrl-V pastes an image and Super-V does not. Ctrl, Super and
// Alt each block the tolerance step, while Shift changes nothing, which matters because many
// layouts need Shift to type "+".
TEST(KeyDecoderTest, ModifierBitsMapToTheirRolesAndShiftIsIgnored) {
    EXPECT_EQ(decodeKey(equalsKey, "+", modifier::shift, Tool::distance), KeyCommand{ToleranceStep{1}});
    EXPECT_EQ(decodeKey(equalsKey, "+", modifier::shift, Tool::zoom), KeyCommand{ZoomStep{1}});
    for (std::uint32_t bit : {modifier::ctrl, modifier::super, modifier::alt}) {
        EXPECT_EQ(decodeKey(equalsKey, "+", bit | modifier::shift, Tool::distance), KeyCommand{None{}});
    }
    EXPECT_EQ(decodeKey(key::v, "v", modifier::ctrl, Tool::imageOverlay),
              KeyCommand{Special{SpecialKey::pasteImage}});
    EXPECT_EQ(decodeKey(key::v, "v", modifier::super, Tool::imageOverlay), KeyCommand{None{}});
}

}  // namespace
}  // namespace kalbex
