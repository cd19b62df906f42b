// The line that binds the activation shortcut in a wlroots compositor's configuration, and which
// compositors' lines are shown.

#include <gtest/gtest.h>

#include <map>

#include "app/qt/CompositorBinding.h"
#include "core/Keys.h"

namespace kalbex {
namespace {

// Fills the fields by position, in the order key, modifiers, label, and keeps the table rows below
// short.
KeyBinding binding(std::uint16_t key, std::uint32_t modifiers, std::string label) {
    return {key, modifiers, std::move(label)};
}

// Runs one stored combination through bindingLine for the three compositors and compares whole
// lines, so that modifier names, their order, separators and the spelling of the key are all
// pinned. For example Shift and Ctrl join with "+" for sway and river but with a space for
// Hyprland, and a missing modifier becomes "None" for river and an empty field for Hyprland.
TEST(CompositorBinding, EachCompositorWritesTheStoredCombinationInItsOwnWords) {
    using namespace modifier;
    // Taken from the program's own table, so a changed default shows up as a failure in the first
    // row.
    const KeyBinding defaultActivate = defaultShortcuts().at("activate");
    struct Case {
        const char* name;
        KeyBinding binding;
        const char* sway;
        const char* hyprland;
        // Null means that river is expected to have no line for this key.
        const char* river;
    } cases[] = {
        {"the default", defaultActivate, "bindsym Shift+Ctrl+d exec kalbex --activate",
         "bind = SHIFT CTRL, D, exec, kalbex --activate",
         "riverctl map normal Shift+Control D spawn 'kalbex --activate'"},
        {"every modifier, in one order whatever the bits", binding(0x02, super | alt | ctrl | shift, "D"),
         "bindsym Shift+Ctrl+Alt+Mod4+d exec kalbex --activate",
         "bind = SHIFT CTRL ALT SUPER, D, exec, kalbex --activate",
         "riverctl map normal Shift+Control+Alt+Super D spawn 'kalbex --activate'"},
        {"no modifier", binding(0x6F, 0, "F12"), "bindsym F12 exec kalbex --activate",
         "bind = , F12, exec, kalbex --activate", "riverctl map normal None F12 spawn 'kalbex --activate'"},
        // The label is a glyph or a short name: the key code names these.
        {"space", binding(key::space, super, "Space"), "bindsym Mod4+space exec kalbex --activate",
         "bind = SUPER, space, exec, kalbex --activate",
         "riverctl map normal Super space spawn 'kalbex --activate'"},
        {"backspace", binding(key::deleteKey, ctrl, "⌫"), "bindsym Ctrl+BackSpace exec kalbex --activate",
         "bind = CTRL, BackSpace, exec, kalbex --activate",
         "riverctl map normal Control BackSpace spawn 'kalbex --activate'"},
        {"an arrow", binding(key::leftArrow, alt, "←"), "bindsym Alt+Left exec kalbex --activate",
         "bind = ALT, Left, exec, kalbex --activate",
         "riverctl map normal Alt Left spawn 'kalbex --activate'"},
        {"a keypad key", binding(0x4C, ctrl, "Key 76"), "bindsym Ctrl+KP_Enter exec kalbex --activate",
         "bind = CTRL, KP_Enter, exec, kalbex --activate",
         "riverctl map normal Control KP_Enter spawn 'kalbex --activate'"},
        {"a digit", binding(0x12, alt, "1"), "bindsym Alt+1 exec kalbex --activate",
         "bind = ALT, 1, exec, kalbex --activate", "riverctl map normal Alt 1 spawn 'kalbex --activate'"},
        // Punctuation goes by its keysym name: the character itself is no name in a configuration.
        {"punctuation", binding(0x2C, ctrl | shift, "/"), "bindsym Shift+Ctrl+slash exec kalbex --activate",
         "bind = SHIFT CTRL, slash, exec, kalbex --activate",
         "riverctl map normal Shift+Control slash spawn 'kalbex --activate'"},
        // A key whose character has no keysym name here: sway and Hyprland bind its position (the xkb
        // key code, evdev 39 + 8); river binds names only.
        {"a letter of another layout", binding(0x29, ctrl, "Ö"), "bindcode Ctrl+47 exec kalbex --activate",
         "bind = CTRL, code:47, exec, kalbex --activate", nullptr},
    };
    for (const Case& c : cases) {
        // Adds the row's name to a failure message, which would otherwise point at the same line
        // for each row.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bindingLine(Compositor::sway, c.binding), c.sway);
        EXPECT_EQ(bindingLine(Compositor::hyprland, c.binding), c.hyprland);
        // The null case needs its own branch: comparing a string with a null character pointer is
        // undefined.
        if (c.river) {
            EXPECT_EQ(bindingLine(Compositor::river, c.binding), c.river);
        } else {
            EXPECT_EQ(bindingLine(Compositor::river, c.binding), std::nullopt);
        }
    }
    // A key the program cannot place at all has no line anywhere.
    const KeyBinding unknown = binding(0xFF, ctrl, "Key 255");
    // Stricter than the last row of the table: there sway and Hyprland could fall back to the
    // key's position, while this key yields no line for them either.
    for (Compositor compositor : {Compositor::sway, Compositor::hyprland, Compositor::river}) {
        EXPECT_EQ(bindingLine(compositor, unknown), std::nullopt) << compositorName(compositor);
    }
}

// Checks which variables identify a compositor and what happens when none does. A match narrows
// the list, two matches keep both, and no match gives the full list. Desktop names are compared as
// whole entries of a colon-separated list without regard to case: "wlroots:SWAY" counts,
// "riverside" does not.
TEST(CompositorBinding, TheCompositorsVariablesChooseTheLinesAndNoneShowsAllSwayFirst) {
    using Environment = std::map<std::string, std::string>;
    // The order matters, since vectors compare element by element: sway comes first in the
    // fallback.
    const std::vector<Compositor> all = {Compositor::sway, Compositor::hyprland, Compositor::river};
    struct Case {
        const char* name;
        // The row's own variables replace those of the process, so the result does not depend on
        // the desktop the test runs under.
        Environment environment;
        std::vector<Compositor> expected;
    } cases[] = {
        {"sway's IPC socket", {{"SWAYSOCK", "/run/user/1000/sway-ipc.sock"}}, {Compositor::sway}},
        {"Hyprland's instance", {{"HYPRLAND_INSTANCE_SIGNATURE", "abc_123"}}, {Compositor::hyprland}},
        {"river named as the desktop", {{"XDG_CURRENT_DESKTOP", "river"}}, {Compositor::river}},
        {"a desktop list naming sway in another case",
         {{"XDG_CURRENT_DESKTOP", "wlroots:SWAY"}},
         {Compositor::sway}},
        {"a desktop whose name only contains river", {{"XDG_CURRENT_DESKTOP", "riverside"}}, all},
        {"a set but empty variable", {{"SWAYSOCK", ""}}, all},
        {"nothing known", {{"XDG_CURRENT_DESKTOP", "labwc:wlroots"}}, all},
        {"nothing at all", {}, all},
        {"Hyprland started from sway: both",
         {{"SWAYSOCK", "/run/sway.sock"}, {"HYPRLAND_INSTANCE_SIGNATURE", "x"}},
         {Compositor::sway, Compositor::hyprland}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Keeps a missing variable (nullopt) apart from one that is set but empty, which arrives
        // as an empty string. The row with an empty SWAYSOCK relies on this difference to show
        // that an empty value does not count as a match.
        EXPECT_EQ(compositorsToShow([&](const std::string& name) -> std::optional<std::string> {
                      auto it = c.environment.find(name);
                      return it == c.environment.end() ? std::nullopt : std::optional(it->second);
                  }),
                  c.expected);
    }
}

}  // namespace
}  // namespace kalbex
