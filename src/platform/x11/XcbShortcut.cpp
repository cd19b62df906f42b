/*
 * Grabs a key combination on the root window and runs an action when it is pressed.
 * registerHotKey() grabs the lock variants and stores what nativeEventFilter() compares events
 * with; unregister() releases the grabs and clears that state. The grabs are made on Qt's
 * connection because the server reports grabbed keys to the client that made the grab, and the
 * filter sees only what Qt receives.
 */
#include "platform/x11/XcbShortcut.h"

#include <xcb/xcb.h>

#include <QCoreApplication>

#include "platform/x11/X11KeyTable.h"
#include "platform/x11/XcbSupport.h"

namespace kalbex {

namespace {

constexpr xcb_keysym_t numLockKeysym = 0xFF7F;
// The modifiers a combination is made of; locks are matched by the grab variants instead.
constexpr std::uint16_t comboMask =
    X11KeyTable::xShift | X11KeyTable::xControl | X11KeyTable::xMod1 | X11KeyTable::xMod4;

}  // namespace

XcbShortcut::XcbShortcut() {
    connection_ = xcb::qtConnection();
    if (connection_) {
        root_ = xcb::rootOf(connection_);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
}

XcbShortcut::~XcbShortcut() {
    unregister();
    // The application object may already be gone, and then there is no filter list to leave.
    if (connection_ && QCoreApplication::instance()) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

// The modifier bit NumLock is mapped to, read from the server's modifier mapping.
std::uint16_t XcbShortcut::numLockMask() const {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    auto keyboardCookie = xcb_get_keyboard_mapping(connection_, setup->min_keycode,
                                                   setup->max_keycode - setup->min_keycode + 1);
    auto modifierCookie = xcb_get_modifier_mapping(connection_);
    auto keyboard = xcb::own(xcb_get_keyboard_mapping_reply(connection_, keyboardCookie, nullptr));
    auto modifiers = xcb::own(xcb_get_modifier_mapping_reply(connection_, modifierCookie, nullptr));
    std::uint16_t mask = 0;
    if (keyboard && modifiers) {
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(keyboard.get());
        int perKey = keyboard->keysyms_per_keycode;
        // The reply is a flat table with perKey entries for each keycode: 1736 entries at 7 per
        // key are 248 keys. The fallback to 1 avoids a division by zero.
        int keys = xcb_get_keyboard_mapping_keysyms_length(keyboard.get()) / (perKey ? perKey : 1);
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(modifiers.get());
        int perModifier = modifiers->keycodes_per_modifier;
        // The mapping has eight rows in the order of the state bits, Shift, Lock, Control, Mod1 to
        // Mod5. NumLock found in row 4 (Mod2) gives 1 << 4 = 0x10.
        for (int m = 0; m < 8 && !mask; ++m) {
            for (int i = 0; i < perModifier && !mask; ++i) {
                xcb_keycode_t code = codes[m * perModifier + i];
                int index = code - setup->min_keycode;
                // Keycode 0 marks an unused slot in a row.
                if (code == 0 || index < 0 || index >= keys) {
                    continue;
                }
                for (int s = 0; s < perKey; ++s) {
                    if (syms[index * perKey + s] == numLockKeysym) {
                        mask = static_cast<std::uint16_t>(1u << m);
                        break;
                    }
                }
            }
        }
    }
    return mask;
}

bool XcbShortcut::registerHotKey(std::uint16_t keyCode, std::uint32_t modifiers,
                                 std::function<void()> action) {
    // The previous shortcut goes first, so after a failure none is registered.
    unregister();
    auto keycode = X11KeyTable::xKeycode(keyCode);
    if (!connection_ || !keycode) {
        return false;
    }
    std::uint16_t combo = X11KeyTable::stateFromHotKey(modifiers);
    std::uint16_t numLock = numLockMask();
    // A grab matches the modifier state exactly, so each lock state needs its own. Control+Shift
    // (0x05) with CapsLock 0x02 and NumLock 0x10 gives 0x05, 0x07, 0x15 and 0x17.
    std::vector<std::uint16_t> states{combo, static_cast<std::uint16_t>(combo | X11KeyTable::xLock)};
    if (numLock) {
        states.push_back(combo | numLock);
        states.push_back(combo | numLock | X11KeyTable::xLock);
    }
    std::vector<xcb_void_cookie_t> cookies;
    for (std::uint16_t state : states) {
        cookies.push_back(xcb_grab_key_checked(connection_, 1, root_, state, *keycode, XCB_GRAB_MODE_ASYNC,
                                               XCB_GRAB_MODE_ASYNC));
    }
    bool refused = false;
    for (auto cookie : cookies) {
        // succeeded() stands first so that it runs for every cookie, even after a refusal.
        refused = !xcb::succeeded(connection_, cookie) || refused;
    }
    if (refused) {
        // Another client holds one of the variants: take back the ones we got.
        ungrab(*keycode, states);
        return false;
    }
    keycode_ = keycode;
    modifiers_ = combo;
    grabbed_ = std::move(states);
    action_ = std::move(action);
    return true;
}

// Ungrabbing a state this client does not hold has no effect, so the full list can be passed after
// a partial success.
void XcbShortcut::ungrab(std::uint8_t keycode, const std::vector<std::uint16_t>& states) {
    for (std::uint16_t state : states) {
        xcb_ungrab_key(connection_, keycode, root_, state);
    }
    xcb_flush(connection_);
}

void XcbShortcut::unregister() {
    if (connection_ && keycode_ && !grabbed_.empty()) {
        ungrab(*keycode_, grabbed_);
    }
    keycode_.reset();
    grabbed_.clear();
    modifiers_ = 0;
    action_ = nullptr;
    held_ = false;
    releasedAt_.reset();
}

bool XcbShortcut::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (!keycode_ || eventType != "xcb_generic_event_t") {
        return false;
    }
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The top bit only marks events sent by another client, so it is masked off before the type is
    // compared.
    std::uint8_t type = event->response_type & 0x7F;
    if (type == XCB_KEY_RELEASE) {
        // Wherever the release goes (a window of ours may hold the keyboard by now), the hold ends.
        auto* release = reinterpret_cast<xcb_key_release_event_t*>(event);
        if (release->detail == *keycode_) {
            held_ = false;
            releasedAt_ = release->time;
        }
        return false;
    }
    if (type != XCB_KEY_PRESS) {
        return false;
    }
    auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
    // comboMask drops the lock bits, so a press through any of the grabbed variants matches.
    if (press->detail != *keycode_ || press->event != root_ || (press->state & comboMask) != modifiers_) {
        return false;
    }
    // The server repeats a held key as further presses, or as a release and a press at the same
    // moment: only the first press of a hold runs the action.
    bool repeat = held_ || releasedAt_ == press->time;
    held_ = true;
    if (!repeat) {
        // The action runs from a copy, because it may call unregister() or registerHotKey(), which
        // replace action_ while it runs.
        if (auto action = action_) {
            action();
        }
    }
    return true;
}

}  // namespace kalbex
