#pragma once

// Where the desktop's compositor owns the global keys (wlroots), the user binds the activation
// shortcut there, to `kalbex --activate`. This writes that line in the compositor's own
// configuration language. Plain C++: no Qt.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "preferences/KeyBinding.h"

namespace kalbex {

enum class Compositor { sway, hyprland, river };

// "sway", "Hyprland", "river": the names the compositors go by.
std::string compositorName(Compositor compositor);

// The compositors whose line is worth showing, told by the variables each sets in the programs it
// starts (SWAYSOCK, HYPRLAND_INSTANCE_SIGNATURE, XDG_CURRENT_DESKTOP); all of them, sway first, when
// none is recognised. `variable` answers absent for an unset variable.
std::vector<Compositor> compositorsToShow(
    const std::function<std::optional<std::string>(const std::string&)>& variable);

// The configuration line that runs `kalbex --activate` on `binding` ("bindsym Shift+Ctrl+d exec
// kalbex --activate" for sway); absent when the compositor has no way to name the binding's key.
std::optional<std::string> bindingLine(Compositor compositor, const KeyBinding& binding);

}  // namespace kalbex
