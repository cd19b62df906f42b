#pragma once

#include <QString>
#include <Qt>
#include <cstdint>
#include <string>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace kalbex {

// A Wayland keyboard's keys as Qt's key events carry them: the compositor's keymap (xkbcommon), its
// modifier state, and for each evdev key code the Qt key, modifiers, text and the X keycode
// (evdev + 8) that the overlay's key table reads as the native scan code.
//
// Key bindings name key positions. A keyboard's keymap names its keys by position (AC01, ...):
// those give the keycode of that position. A virtual keyboard's keymap (a typing tool's) makes up
// its own keycodes and names: its keys are placed where their unshifted symbol sits on a US layout.
class XkbKeyboard {
  public:
    struct Key {
        int qtKey = 0;
        Qt::KeyboardModifiers modifiers;
        std::uint32_t nativeScanCode = 0;
        QString text;
    };

    XkbKeyboard();
    ~XkbKeyboard();
    XkbKeyboard(const XkbKeyboard&) = delete;
    XkbKeyboard& operator=(const XkbKeyboard&) = delete;

    // The keymap in the text format wl_keyboard.keymap sends; false (the old one kept) when it
    // cannot be read.
    bool setKeymap(const std::string& text);
    // A keymap from rule names ("us", "de"), as a compositor would compile it.
    bool setLayout(const std::string& layout);
    bool hasKeymap() const { return state_ != nullptr; }

    void updateModifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
                         std::uint32_t group);
    Qt::KeyboardModifiers modifiers() const;

    Key translate(std::uint32_t evdevCode) const;
    // Whether holding the key repeats it (the keymap says; modifiers never do).
    bool repeats(std::uint32_t evdevCode) const;

    // The Qt key of an X keysym; 0 for none.
    static int qtKey(std::uint32_t keysym);

  private:
    void adopt(xkb_keymap* keymap);
    std::uint32_t position(std::uint32_t xkbCode) const;

    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
    xkb_keymap* us_ = nullptr;
};

}  // namespace kalbex
