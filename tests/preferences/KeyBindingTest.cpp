/*
 * Checks how actions and key bindings behave: the raw text of an action, the default shortcut
 * table, the two ways a binding is displayed, hot key masks, recorded labels and the search for
 * the action that a key press triggers. Most tests walk a table of inputs and expected results
 * through one free function. The search test starts from a copy of the default table and edits it
 * to create clashes. No file or Preferences object is involved.
 */
#include <gtest/gtest.h>

#include "core/Keys.h"
#include "preferences/KeyBinding.h"

using namespace kalbex;

namespace {

constexpr std::uint32_t shift = modifier::shift;
// The names follow the glyphs that displayText prints, the values follow the Linux keys. So
// command is modifier::ctrl and shows as ⌘ or Ctrl, and control is modifier::super and shows as ⌃
// or Super.
constexpr std::uint32_t control = modifier::super;
constexpr std::uint32_t option = modifier::alt;
constexpr std::uint32_t command = modifier::ctrl;
// A bit outside the four modifiers; display, masks, recording and matching must all ignore it.
constexpr std::uint32_t capsLock = 0x10000;

}  // namespace

TEST(Action, RawTextsRoundTripAndTitles) {
    for (Action action : allActions) {
        EXPECT_EQ(actionFromRaw(rawValue(action)), action) << rawValue(action);
    }
    EXPECT_EQ(rawValue(Action::delete_), "delete");
    EXPECT_EQ(title(Action::activate), "Activate measurement");
    EXPECT_EQ(title(Action::imageOverlay), "Image overlay");
    EXPECT_EQ(title(Action::horizontalGuide), "Horizontal guide");
    EXPECT_EQ(title(Action::verticalGuide), "Vertical guide");
    EXPECT_EQ(title(Action::delete_), "Delete");
    // The lookup is case-sensitive: "Delete" is the title, while the raw text is "delete".
    EXPECT_EQ(actionFromRaw("Delete"), std::nullopt);
    EXPECT_EQ(actionFromRaw(""), std::nullopt);
}

TEST(KeyBinding, DefaultBindingsAndHowTheyAreShown) {
    struct Case {
        const char* action;
        KeyBinding binding;
        const char* glyphs;
        const char* linux;
    } cases[] = {
        {"activate", {2, shift | command, "D"}, "⇧⌘D", "Ctrl+Shift+D"},
        {"zoom", {6, 0, "Z"}, "Z", "Z"},
        {"distance", {2, 0, "D"}, "D", "D"},
        {"area", {0, 0, "A"}, "A", "A"},
        {"horizontalGuide", {4, 0, "H"}, "H", "H"},
        {"verticalGuide", {9, 0, "V"}, "V", "V"},
        {"crosshair", {7, 0, "X"}, "X", "X"},
        {"pin", {35, 0, "P"}, "P", "P"},
        {"copy", {8, command, "C"}, "⌘C", "Ctrl+C"},
        {"clear", {51, command, "⌫"}, "⌘⌫", "Ctrl+⌫"},
        {"delete", {51, 0, "⌫"}, "⌫", "⌫"},
        {"dismiss", {53, 0, "Esc"}, "Esc", "Esc"},
    };
    const Shortcuts& defaults = defaultShortcuts();
    // Equal sizes together with a successful lookup of each row mean that the table holds these
    // actions and no others.
    EXPECT_EQ(defaults.size(), std::size(cases));
    EXPECT_FALSE(defaults.contains("imageOverlay"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        auto it = defaults.find(c.action);
        // A fatal check, because the lines below dereference the iterator.
        ASSERT_NE(it, defaults.end());
        EXPECT_EQ(it->second, c.binding);
        EXPECT_EQ(displayText(it->second), c.glyphs);
        EXPECT_EQ(linuxDisplayText(it->second), c.linux);
    }
}

// The two texts use different orders. Glyphs run ⌃⌥⇧⌘, words run Ctrl, Alt, Shift, Super, so
// control with shift gives "⌃⇧K" but "Shift+Super+K".
TEST(KeyBinding, DisplayTextOrdersModifiersAndIgnoresOtherBits) {
    struct Case {
        std::uint32_t modifiers;
        const char* glyphs;
        const char* linux;
    } cases[] = {
        {control | option | shift | command, "⌃⌥⇧⌘K", "Ctrl+Alt+Shift+Super+K"},
        {control, "⌃K", "Super+K"},
        {option, "⌥K", "Alt+K"},
        {option | command, "⌥⌘K", "Ctrl+Alt+K"},
        {control | shift, "⌃⇧K", "Shift+Super+K"},
        {capsLock | 0x800000, "K", "K"},
    };
    for (const auto& c : cases) {
        KeyBinding binding{40, c.modifiers, "K"};
        EXPECT_EQ(displayText(binding), c.glyphs) << std::hex << c.modifiers;
        EXPECT_EQ(linuxDisplayText(binding), c.linux) << std::hex << c.modifiers;
    }
}

// Each modifier maps to one bit and combinations are their union: 0x100 + 0x200 + 0x800 + 0x1000 =
// 0x1B00 for all four.
TEST(KeyBinding, HotKeyModifiers) {
    struct Case {
        std::uint32_t modifiers;
        std::uint32_t mask;
    } cases[] = {
        {0, 0},
        {command, 0x100},
        {shift, 0x200},
        {option, 0x800},
        {control, 0x1000},
        {shift | command, 0x300},
        {control | option | shift | command, 0x1B00},
        {capsLock | 0x800000, 0},  // bits that are not one of the four modifiers
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hotKeyModifiers(c.modifiers), c.mask) << std::hex << c.modifiers;
    }
}

// Some keys are named by key code whatever characters they deliver. Otherwise a printable
// character is shown in upper case, and a key without one falls back to its number, as in "Key
// 105".
TEST(KeyBinding, RecordLabel) {
    struct Case {
        std::uint16_t key;
        const char* characters;
        const char* label;
    } cases[] = {
        {49, " ", "Space"},
        {53, "\x1b", "Esc"},
        {51, "\x7f", "⌫"},
        {123, "", "←"},
        {124, "", "→"},
        {125, "", "↓"},
        {126, "", "↑"},
        {36, "\r", "Return"},
        {0, "a", "A"},
        {18, "1", "1"},
        {27, "-", "-"},
        {105, "", "Key 105"},
        {48, "\t", "Key 48"},  // a control character would be an
                               // invisible label
        {39, "ä", "Ä"},
        {41, "é", "É"},
        {13, "č", "Č"},
        {14, "ж", "Ж"},
        {15, "ё", "Ё"},
        {16, "λ", "Λ"},
        {34, "ı", "I"},  // dotless i of the Turkish layout
        {17, "ß", "ß"},  // has no single-letter upper case
    };
    for (const auto& c : cases) {
        EXPECT_EQ(recordLabel(c.key, c.characters), c.label) << c.key;
    }
}

TEST(KeyBinding, RecordedBindingKeepsOnlyTheFourModifiers) {
    // Caps Lock and the 0x100 bit are dropped and "d" becomes the label "D", so the stored binding
    // compares equal to one written by hand.
    EXPECT_EQ(recordBinding(2, "d", shift | command | capsLock | 0x100),
              (KeyBinding{2, shift | command, "D"}));
}

TEST(KeyBinding, MatchingPicksTheFirstActionInDeclarationOrder) {
    Shortcuts shortcuts = defaultShortcuts();
    EXPECT_EQ(actionMatching(shortcuts, 2, 0), Action::distance);
    EXPECT_EQ(actionMatching(shortcuts, 2, shift | command), Action::activate);
    EXPECT_EQ(actionMatching(shortcuts, 2, capsLock), Action::distance);
    EXPECT_EQ(actionMatching(shortcuts, 51, command), Action::clear);
    EXPECT_EQ(actionMatching(shortcuts, 51, 0), Action::delete_);
    EXPECT_EQ(actionMatching(shortcuts, 2, command), std::nullopt);
    EXPECT_EQ(actionMatching(shortcuts, 40, 0), std::nullopt);

    // Pin now clashes with distance on plain D, and distance still wins because it is declared
    // earlier.
    shortcuts["pin"] = {2, 0, "D"};
    EXPECT_EQ(actionMatching(shortcuts, 2, 0), Action::distance);
    // Zoom wins over distance although its name sorts after it, so the order of the actions
    // decides and not the order of the names.
    shortcuts["zoom"] = {2, 0, "D"};
    EXPECT_EQ(actionMatching(shortcuts, 2, 0), Action::zoom);
}
