// Built in place of the Wayland family when the build leaves it out.

#include "desktops/Desktops.h"

namespace kalbex {

std::optional<DesktopFamily> waylandDesktop() {
    return std::nullopt;
}

}  // namespace kalbex
