#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/Keys.h"

namespace kalbex {

// One key with modifiers. `key` and `modifiers` use the codes and bits of core/Keys.h.
struct KeyBinding {
    std::uint16_t key = 0;
    std::uint32_t modifiers = 0;
    std::string label;  // the key's own text without modifiers: "D", "⌫", "Esc"

    friend bool operator==(const KeyBinding&, const KeyBinding&) = default;
};

// Every command the user can trigger from the keyboard, in declaration order: earlier actions win
// conflicts and matches.
enum class Action {
    activate,
    imageOverlay,
    zoom,
    distance,
    area,
    horizontalGuide,
    verticalGuide,
    crosshair,
    pin,
    copy,
    clear,
    delete_,  // raw text "delete"
    dismiss,
};

inline constexpr std::array<Action, 13> allActions = {
    Action::activate,        Action::imageOverlay,  Action::zoom,      Action::distance, Action::area,
    Action::horizontalGuide, Action::verticalGuide, Action::crosshair, Action::pin,      Action::copy,
    Action::clear,           Action::delete_,       Action::dismiss,
};

std::string_view rawValue(Action action);
// Absent for any text that is not one of the raw values.
std::optional<Action> actionFromRaw(std::string_view raw);
// The name used in messages, e.g. "Horizontal guide".
std::string_view title(Action action);

// Bindings keyed by the raw text of their action.
using Shortcuts = std::map<std::string, KeyBinding, std::less<>>;

// The twelve bindings used when nothing is stored (`imageOverlay` has none).
const Shortcuts& defaultShortcuts();

// Glyph form: "⌃⌥⇧⌘" for Control, Option, Shift, Command, then the label ("⇧⌘D").
std::string displayText(const KeyBinding& binding);
// The form the Linux desktop shows: "Ctrl+Shift+D", "Ctrl+⌫", "Esc".
std::string linuxDisplayText(const KeyBinding& binding);

// The hot-key mask for modifier-flag bits; 0 when none of the four modifiers is set.
std::uint32_t hotKeyModifiers(std::uint32_t modifiers);

// The label of a binding recorded from a key press: fixed names for Escape, Delete, the arrows, Space
// and Return; otherwise the key's characters in upper case, or "Key <code>" when it produces none.
std::string recordLabel(std::uint16_t keyCode, std::string_view charactersIgnoringModifiers);

// The binding the shortcut recorder stores for a key press with the event's modifier flags.
KeyBinding recordBinding(std::uint16_t keyCode, std::string_view charactersIgnoringModifiers,
                         std::uint32_t modifierFlags);

// The first action, in declaration order, bound to this key press (flags are masked to the four
// modifiers before comparing).
std::optional<Action> actionMatching(const Shortcuts& shortcuts, std::uint16_t keyCode,
                                     std::uint32_t modifierFlags);

}  // namespace kalbex
