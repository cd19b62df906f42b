// Built in place of the X11 family when the build leaves it out.

#include "desktops/Desktops.h"

namespace kalbex {

std::optional<DesktopFamily> x11Desktop() {
    return std::nullopt;
}

}  // namespace kalbex
