/*
 * Turns evdev key codes into Qt keys, text and modifiers by way of xkbcommon. A keymap comes in as
 * text or as a layout name, both ending in adopt(); updateModifiers() then moves the state that
 * modifiers() and translate() read. A second, fixed US keymap serves only position(), which names
 * a key by its place whatever the layout. Until a keymap is adopted, queries still answer, with
 * empty modifiers, no text and no repeat.
 */
#include "platform/wayland/XkbKeyboard.h"

#include <xkbcommon/xkbcommon.h>

#include <QChar>
#include <algorithm>

namespace kalbex {

namespace {

// X keycodes are evdev codes shifted by 8, in xkbcommon as in the X server.
constexpr std::uint32_t evdevOffset = 8;

struct KeysymKey {
    xkb_keysym_t keysym;
    int qtKey;
};

// Searched before the character rule in qtKey(), which gives 0 for keys such as Escape, whose
// character 0x1B is below the printable range. Both keypad and main variants are listed where they
// share a Qt key.
constexpr KeysymKey specialKeys[] = {
    {XKB_KEY_Escape, Qt::Key_Escape},
    {XKB_KEY_Tab, Qt::Key_Tab},
    {XKB_KEY_ISO_Left_Tab, Qt::Key_Backtab},
    {XKB_KEY_BackSpace, Qt::Key_Backspace},
    {XKB_KEY_Return, Qt::Key_Return},
    {XKB_KEY_KP_Enter, Qt::Key_Enter},
    {XKB_KEY_Insert, Qt::Key_Insert},
    {XKB_KEY_Delete, Qt::Key_Delete},
    {XKB_KEY_KP_Delete, Qt::Key_Delete},
    {XKB_KEY_Pause, Qt::Key_Pause},
    {XKB_KEY_Print, Qt::Key_Print},
    {XKB_KEY_Home, Qt::Key_Home},
    {XKB_KEY_End, Qt::Key_End},
    {XKB_KEY_Left, Qt::Key_Left},
    {XKB_KEY_Up, Qt::Key_Up},
    {XKB_KEY_Right, Qt::Key_Right},
    {XKB_KEY_Down, Qt::Key_Down},
    {XKB_KEY_KP_Left, Qt::Key_Left},
    {XKB_KEY_KP_Up, Qt::Key_Up},
    {XKB_KEY_KP_Right, Qt::Key_Right},
    {XKB_KEY_KP_Down, Qt::Key_Down},
    {XKB_KEY_Page_Up, Qt::Key_PageUp},
    {XKB_KEY_Page_Down, Qt::Key_PageDown},
    {XKB_KEY_Shift_L, Qt::Key_Shift},
    {XKB_KEY_Shift_R, Qt::Key_Shift},
    {XKB_KEY_Control_L, Qt::Key_Control},
    {XKB_KEY_Control_R, Qt::Key_Control},
    {XKB_KEY_Alt_L, Qt::Key_Alt},
    {XKB_KEY_Alt_R, Qt::Key_Alt},
    {XKB_KEY_Meta_L, Qt::Key_Meta},
    {XKB_KEY_Meta_R, Qt::Key_Meta},
    {XKB_KEY_Super_L, Qt::Key_Super_L},
    {XKB_KEY_Super_R, Qt::Key_Super_R},
    {XKB_KEY_ISO_Level3_Shift, Qt::Key_AltGr},
    {XKB_KEY_Caps_Lock, Qt::Key_CapsLock},
    {XKB_KEY_Num_Lock, Qt::Key_NumLock},
    {XKB_KEY_Menu, Qt::Key_Menu},
    {XKB_KEY_space, Qt::Key_Space},
};

}  // namespace

XkbKeyboard::XkbKeyboard() : context_(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {
    if (context_) {
        // Null fields leave the rules, model, variant and options to xkbcommon's defaults.
        const xkb_rule_names names{nullptr, nullptr, "us", nullptr, nullptr};
        us_ = xkb_keymap_new_from_names(context_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    }
}

XkbKeyboard::~XkbKeyboard() {
    // The unref calls ignore null, so this also holds when no keymap was set or the context
    // failed.
    xkb_state_unref(state_);
    xkb_keymap_unref(keymap_);
    xkb_keymap_unref(us_);
    xkb_context_unref(context_);
}

// Takes and returns xkb codes, with the offset of 8 included. The key's name is tried first: evdev
// code 30 is xkb code 38, named AC01, and stays 38 even where the layout puts Q there. Failing
// that it goes by symbol, and at last returns the code unchanged.
std::uint32_t XkbKeyboard::position(std::uint32_t xkbCode) const {
    if (!us_ || !keymap_) {
        return xkbCode;
    }
    if (const char* name = xkb_keymap_key_get_name(keymap_, xkbCode)) {
        const xkb_keycode_t named = xkb_keymap_key_by_name(us_, name);
        if (named != XKB_KEYCODE_INVALID) {
            return named;
        }
    }
    // A made-up key: where its first-level symbol is on a US keyboard.
    const xkb_keysym_t* syms = nullptr;
    if (xkb_keymap_key_get_syms_by_level(keymap_, xkbCode, 0, 0, &syms) < 1) {
        return xkbCode;
    }
    // Lowercased because the US keymap has small letters on its first level; a key that carries
    // only a capital A is still found at the A key.
    const xkb_keysym_t wanted = xkb_keysym_to_lower(syms[0]);
    for (xkb_keycode_t code = xkb_keymap_min_keycode(us_); code <= xkb_keymap_max_keycode(us_); ++code) {
        const xkb_keysym_t* us = nullptr;
        if (xkb_keymap_key_get_syms_by_level(us_, code, 0, 0, &us) > 0 && us[0] == wanted) {
            return code;
        }
    }
    return xkbCode;
}

// Takes over the caller's reference to the keymap. The new state starts with no modifiers and the
// first group until updateModifiers() is called. Both setters come here only after compiling
// succeeded, so a bad keymap leaves the old one working.
void XkbKeyboard::adopt(xkb_keymap* keymap) {
    xkb_state_unref(state_);
    xkb_keymap_unref(keymap_);
    keymap_ = keymap;
    state_ = xkb_state_new(keymap);
}

bool XkbKeyboard::setKeymap(const std::string& text) {
    if (!context_) {
        return false;
    }
    xkb_keymap* keymap = xkb_keymap_new_from_string(context_, text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                    XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) {
        return false;
    }
    adopt(keymap);
    return true;
}

bool XkbKeyboard::setLayout(const std::string& layout) {
    if (!context_) {
        return false;
    }
    const xkb_rule_names names{nullptr, nullptr, layout.c_str(), nullptr, nullptr};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) {
        return false;
    }
    adopt(keymap);
    return true;
}

void XkbKeyboard::updateModifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
                                  std::uint32_t group) {
    if (state_) {
        // The masks come ready-made from the compositor, so key presses are not fed to the state
        // here. The group goes in as the locked layout, with the depressed and latched ones zero,
        // so the effective layout is the group itself.
        xkb_state_update_mask(state_, depressed, latched, locked, 0, 0, group);
    }
}

Qt::KeyboardModifiers XkbKeyboard::modifiers() const {
    Qt::KeyboardModifiers m;
    if (!state_) {
        return m;
    }
    auto active = [this](const char* name) {
        // Compared with 0 because the call returns -1 for a modifier the keymap lacks, which would
        // otherwise count as active.
        return xkb_state_mod_name_is_active(state_, name, XKB_STATE_MODS_EFFECTIVE) > 0;
    };
    m.setFlag(Qt::ShiftModifier, active(XKB_MOD_NAME_SHIFT));
    m.setFlag(Qt::ControlModifier, active(XKB_MOD_NAME_CTRL));
    m.setFlag(Qt::AltModifier, active(XKB_MOD_NAME_ALT));
    m.setFlag(Qt::MetaModifier, active(XKB_MOD_NAME_LOGO));
    return m;
}

// Returns 0 for a keysym that is neither in the table, nor a function key, nor printable.
int XkbKeyboard::qtKey(std::uint32_t keysym) {
    for (const KeysymKey& k : specialKeys) {
        if (k.keysym == keysym) {
            return k.qtKey;
        }
    }
    if (keysym >= XKB_KEY_F1 && keysym <= XKB_KEY_F35) {
        // Both ranges run without gaps, so F5 is four past F1 in each.
        return Qt::Key_F1 + int(keysym - XKB_KEY_F1);
    }
    // Printable keys are their character, letters as capitals (Qt::Key_A is 'A').
    const std::uint32_t code = xkb_keysym_to_utf32(keysym);
    // The lower bound drops control characters and the 0 that stands for no character; 0x7F is the
    // delete character.
    if (code >= 0x20 && code != 0x7F) {
        const char32_t upper = QChar::toUpper(code);
        return int(upper);
    }
    return 0;
}

XkbKeyboard::Key XkbKeyboard::translate(std::uint32_t evdevCode) const {
    Key key;
    const xkb_keycode_t code = evdevCode + evdevOffset;
    // Set before the state is checked, so a key has its position even without a keymap. It is in
    // xkb numbering, not evdev.
    key.nativeScanCode = position(code);
    key.modifiers = modifiers();
    if (!state_) {
        return key;
    }
    // A key that yields several symbols at once gives no single one, so qtKey is 0 while the text
    // below can still be filled.
    key.qtKey = qtKey(xkb_state_key_get_one_sym(state_, code));
    char utf8[64];
    const int length = xkb_state_key_get_utf8(state_, code, utf8, sizeof utf8);
    if (length > 0) {
        // The returned length is what the text needs, not what was written: 70 bytes would leave
        // 63 and a terminator in the buffer, hence the limit.
        key.text = QString::fromUtf8(utf8, std::min<int>(length, int(sizeof utf8) - 1));
    }
    return key;
}

// Expects an evdev code, like translate(), and adds the offset itself. The keymap decides which
// keys repeat; modifiers typically do not.
bool XkbKeyboard::repeats(std::uint32_t evdevCode) const {
    return keymap_ && xkb_keymap_key_repeats(keymap_, evdevCode + evdevOffset) != 0;
}

}  // namespace kalbex
