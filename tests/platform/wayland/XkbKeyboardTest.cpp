// Keys of a Wayland keyboard as the overlay view reads them: Qt key, text, modifiers and the X
// keycode of the key's position, for a real keyboard's keymap and for a typing tool's made-up one.

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

#include "platform/wayland/XkbKeyboard.h"

namespace kalbex {
namespace {

// Modifier bits of the standard keymaps' real modifiers.
constexpr std::uint32_t shift = 1u << 0;
constexpr std::uint32_t control = 1u << 2;
constexpr std::uint32_t alt = 1u << 3;

struct Case {
    const char* what;
    std::uint32_t evdev;
    std::uint32_t depressed;
    int qtKey;
    QString text;
    std::uint32_t xKeycode;
    Qt::KeyboardModifiers modifiers;
};

void check(XkbKeyboard& keyboard, const Case& c) {
    SCOPED_TRACE(c.what);
    keyboard.updateModifiers(c.depressed, 0, 0, 0);
    const XkbKeyboard::Key key = keyboard.translate(c.evdev);
    EXPECT_EQ(key.qtKey, c.qtKey);
    EXPECT_EQ(key.text, c.text);
    EXPECT_EQ(key.nativeScanCode, c.xKeycode);
    EXPECT_EQ(key.modifiers, c.modifiers);
}

TEST(XkbKeyboard, AKeyboardsKeysCarryTheirTextModifiersAndPosition) {
    XkbKeyboard us;
    ASSERT_TRUE(us.setLayout("us"));
    const Case cases[] = {
        {"a", KEY_A, 0, Qt::Key_A, "a", 38, {}},
        {"Ctrl+C", KEY_C, control, Qt::Key_C, "\x03", 54, Qt::ControlModifier},
        {"Shift+1", KEY_1, shift, Qt::Key_Exclam, "!", 10, Qt::ShiftModifier},
        {"Alt+Left", KEY_LEFT, alt, Qt::Key_Left, "", 113, Qt::AltModifier},
        {"Escape", KEY_ESC, 0, Qt::Key_Escape, "\x1b", 9, {}},
        {"Shift alone", KEY_LEFTSHIFT, 0, Qt::Key_Shift, "", 50, {}},
    };
    for (const Case& c : cases) {
        check(us, c);
    }
    EXPECT_TRUE(us.repeats(KEY_A));
    EXPECT_FALSE(us.repeats(KEY_LEFTSHIFT));

    // Bindings name positions, as on X11: the German Z sits where the US Y does.
    XkbKeyboard de;
    ASSERT_TRUE(de.setLayout("de"));
    check(de, {"German z", KEY_Y, 0, Qt::Key_Z, "z", 29, {}});
}

// A typing tool's keymap numbers its keys from 9 up and names them K1, K2, ...: each is placed
// where its symbol sits on a US keyboard, so that Ctrl+C and Escape reach their bindings.
TEST(XkbKeyboard, AMadeUpKeymapsKeysArePlacedByTheirSymbol) {
    XkbKeyboard keyboard;
    ASSERT_TRUE(keyboard.setKeymap(R"km(xkb_keymap {
        xkb_keycodes "(unnamed)" { minimum = 8; maximum = 11; <K1> = 9; <K2> = 10; };
        xkb_types "(unnamed)" { include "complete" };
        xkb_compatibility "(unnamed)" { include "complete" };
        xkb_symbols "(unnamed)" { key <K1> { [ c ] }; key <K2> { [ Escape ] }; };
    };)km"));
    const Case cases[] = {
        {"Ctrl+C", 1, control, Qt::Key_C, "\x03", 54, Qt::ControlModifier},
        {"Escape", 2, 0, Qt::Key_Escape, "\x1b", 9, {}},
    };
    for (const Case& c : cases) {
        check(keyboard, c);
    }
    EXPECT_FALSE(keyboard.setKeymap("not a keymap"));
    check(keyboard, {"the old keymap stays", 2, 0, Qt::Key_Escape, "\x1b", 9, {}});
}

}  // namespace
}  // namespace kalbex
