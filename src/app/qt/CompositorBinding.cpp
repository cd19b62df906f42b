/*
 * Writes the configuration line that binds a key to the activation command in sway, Hyprland or
 * river, and picks which compositors to show lines for. bindingLine hands over to one writer per
 * compositor, which joins the modifiers in that compositor's spelling to a key name from
 * keysymName. Where no name is found, sway and Hyprland fall back to a numeric xkb keycode, while
 * river gets no line. Nothing here keeps state, and environment variables are read through the
 * caller's callback.
 */
#include "app/qt/CompositorBinding.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "core/KeyTable.h"
#include "core/Keys.h"

namespace kalbex {

namespace {

// riverLine puts this between single quotes, so it must not contain one itself.
constexpr std::string_view command = "kalbex --activate";

// Keys whose keysym name does not follow from their label, by key code.
constexpr std::array<std::pair<std::uint16_t, std::string_view>, 45> namedKeys{{
    {key::returnKey, "Return"},
    {0x30, "Tab"},
    {key::space, "space"},
    {key::deleteKey, "BackSpace"},
    {key::escape, "Escape"},
    {0x75, "Delete"},
    {key::leftArrow, "Left"},
    {key::rightArrow, "Right"},
    {key::downArrow, "Down"},
    {key::upArrow, "Up"},
    {0x73, "Home"},
    {0x77, "End"},
    {0x74, "Prior"},
    {0x79, "Next"},
    {0x7A, "F1"},
    {0x78, "F2"},
    {0x63, "F3"},
    {0x76, "F4"},
    {0x60, "F5"},
    {0x61, "F6"},
    {0x62, "F7"},
    {0x64, "F8"},
    {0x65, "F9"},
    {0x6D, "F10"},
    {0x67, "F11"},
    {0x6F, "F12"},
    {0x52, "KP_0"},
    {0x53, "KP_1"},
    {0x54, "KP_2"},
    {0x55, "KP_3"},
    {0x56, "KP_4"},
    {0x57, "KP_5"},
    {0x58, "KP_6"},
    {0x59, "KP_7"},
    {0x5B, "KP_8"},
    {0x5C, "KP_9"},
    {0x41, "KP_Decimal"},
    {0x43, "KP_Multiply"},
    {0x45, "KP_Add"},
    {0x4E, "KP_Subtract"},
    {0x4B, "KP_Divide"},
    {0x4C, "KP_Enter"},
    {0x51, "KP_Equal"},
    {0x47, "Num_Lock"},
    {0x72, "Help"},
}};

// Punctuation labels and their keysym names.
constexpr std::array<std::pair<char, std::string_view>, 11> punctuation{{
    {'-', "minus"},
    {'=', "equal"},
    {'[', "bracketleft"},
    {']', "bracketright"},
    {'\\', "backslash"},
    {';', "semicolon"},
    {'\'', "apostrophe"},
    {'`', "grave"},
    {',', "comma"},
    {'.', "period"},
    {'/', "slash"},
}};

// The xkb keysym name of the binding's key; letters in upper case. Absent for a key known only by
// its position (a label of another script, "Key 10").
std::optional<std::string> keysymName(const KeyBinding& binding) {
    // The key code is tried before the label, so code 0x53 gives "KP_1" even if its label is just
    // "1".
    for (const auto& [code, name] : namedKeys) {
        if (code == binding.key) {
            return std::string(name);
        }
    }
    // The size counts bytes, so "Key 10" stops here, and so does a single non-ASCII letter in
    // UTF-8. An empty label stops here too, which keeps front() below valid.
    if (binding.label.size() != 1) {
        return std::nullopt;
    }
    const char c = binding.label.front();
    // The cast matters because std::isalnum and std::toupper are undefined for negative char
    // values. 'd' becomes "D" and '5' stays "5".
    if (std::isalnum(static_cast<unsigned char>(c))) {
        return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    for (const auto& [character, name] : punctuation) {
        if (character == c) {
            return std::string(name);
        }
    }
    return std::nullopt;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The modifiers in each compositor's words, Shift, Ctrl, Alt, Super in that order, each followed by
// `separator`.
std::string modifiers(std::uint32_t flags, std::array<std::string_view, 4> names,
                      std::string_view separator) {
    // The order must match that of `names`, since both are read with the same index. Shift and
    // Super with sway's words and "+" give "Shift+Mod4+", with the separator left at the end.
    const std::uint32_t bits[] = {modifier::shift, modifier::ctrl, modifier::alt, modifier::super};
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (flags & bits[i]) {
            text.append(names[i]);
            text.append(separator);
        }
    }
    return text;
}

// Shift and Ctrl with the label "D" give "bindsym Shift+Ctrl+d exec kalbex --activate". The
// separator that modifiers leaves at the end joins straight onto the key. Longer names such as
// "Return" keep their case, because keysym names are case-sensitive.
std::optional<std::string> swayLine(const KeyBinding& binding) {
    const std::string mods = modifiers(binding.modifiers, {"Shift", "Ctrl", "Alt", "Mod4"}, "+");
    if (auto name = keysymName(binding)) {
        // sway's own configuration writes letters in lower case ("bindsym $mod+d").
        const std::string key = name->size() == 1 ? lower(*name) : *name;
        return "bindsym " + mods + key + " exec " + std::string(command);
    }
    // Without a keysym name the key is bound by its position, which sway expects under bindcode
    // instead of bindsym.
    if (auto code = keytable::xkbKeycode(binding.key)) {
        return "bindcode " + mods + std::to_string(*code) + " exec " + std::string(command);
    }
    return std::nullopt;
}

std::optional<std::string> hyprlandLine(const KeyBinding& binding) {
    std::string mods = modifiers(binding.modifiers, {"SHIFT", "CTRL", "ALT", "SUPER"}, " ");
    // Drops the last space, as in "SHIFT CTRL ". The check is needed because pop_back on an empty
    // string is undefined; without modifiers the line starts "bind = , ".
    if (!mods.empty()) {
        mods.pop_back();
    }
    std::string key;
    if (auto name = keysymName(binding)) {
        key = *name;
    } else if (auto code = keytable::xkbKeycode(binding.key)) {
        key = "code:" + std::to_string(*code);
    } else {
        return std::nullopt;
    }
    return "bind = " + mods + ", " + key + ", exec, " + std::string(command);
}

std::optional<std::string> riverLine(const KeyBinding& binding) {
    // river maps keys by keysym name only.
    auto name = keysymName(binding);
    if (!name) {
        return std::nullopt;
    }
    std::string mods = modifiers(binding.modifiers, {"Shift", "Control", "Alt", "Super"}, "+");
    // riverctl takes the modifiers as a positional argument, so the word "None" has to fill the
    // place when there are none.
    if (mods.empty()) {
        mods = "None";
    } else {
        mods.pop_back();
    }
    // The quotes keep the command, which contains a space, together as one argument to spawn.
    return "riverctl map normal " + mods + " " + *name + " spawn '" + std::string(command) + "'";
}

// Whether a colon-separated XDG_CURRENT_DESKTOP names the desktop, in any case.
bool names(const std::string& desktops, std::string_view desktop) {
    const std::string all = lower(desktops);
    const std::string wanted = lower(std::string(desktop));
    std::size_t start = 0;
    // Compares whole entries, so "sway" is found in "a:sway" but not in "swayfx". For "a:sway" the
    // entries run from 0 to 1 and from 2 to 6. After the last entry, end is the text's size and
    // start moves past it, which ends the loop.
    while (start <= all.size()) {
        const std::size_t end = std::min(all.find(':', start), all.size());
        if (all.compare(start, end - start, wanted) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

}  // namespace

std::string compositorName(Compositor compositor) {
    switch (compositor) {
        case Compositor::sway:
            return "sway";
        case Compositor::hyprland:
            return "Hyprland";
        case Compositor::river:
            return "river";
    }
    return {};
}

std::vector<Compositor> compositorsToShow(
    const std::function<std::optional<std::string>(const std::string&)>& variable) {
    // A variable that is set but empty counts as unset.
    auto set = [&](const char* name) {
        const auto value = variable(name);
        return value && !value->empty();
    };
    const std::string desktops = variable("XDG_CURRENT_DESKTOP").value_or("");
    // The tests are independent, so more than one compositor can be listed, in the order of the
    // checks.
    std::vector<Compositor> found;
    if (set("SWAYSOCK") || names(desktops, "sway")) {
        found.push_back(Compositor::sway);
    }
    if (set("HYPRLAND_INSTANCE_SIGNATURE") || names(desktops, "Hyprland")) {
        found.push_back(Compositor::hyprland);
    }
    // Recognised by desktop name alone, unlike the two above, which also have a variable of their
    // own.
    if (names(desktops, "river")) {
        found.push_back(Compositor::river);
    }
    if (found.empty()) {
        return {Compositor::sway, Compositor::hyprland, Compositor::river};
    }
    return found;
}

std::optional<std::string> bindingLine(Compositor compositor, const KeyBinding& binding) {
    switch (compositor) {
        case Compositor::sway:
            return swayLine(binding);
        case Compositor::hyprland:
            return hyprlandLine(binding);
        case Compositor::river:
            return riverLine(binding);
    }
    // Reached only with a value outside the enum, as each enumerator returns above.
    return std::nullopt;
}

}  // namespace kalbex
