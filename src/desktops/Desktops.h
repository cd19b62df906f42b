#pragma once

// The desktop families this build has. Each family's file defines its entry; a family the build
// leaves out is defined by a file of src/desktops/absent/ that answers none.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/MainQueue.h"
#include "platform/Platform.h"

namespace kalbex {

struct DesktopFamily {
    PlatformFamily family;
    // Why the family's desktop cannot be reached; absent when it can. Runs before Qt starts (Qt
    // aborts on a display it cannot open).
    std::function<std::optional<std::string>()> unreachable;
    // The display the program serves (an X display, a Wayland socket): one Kalbex runs per display.
    std::function<std::string()> displayName;
    // Tells Qt which of its platforms to start, before the application object exists.
    std::function<void()> prepareQt;
    // The platform, once Qt runs. `mainQueue` outlives it.
    std::function<std::unique_ptr<Platform>(MainQueue& mainQueue)> make;
};

std::optional<DesktopFamily> x11Desktop();
std::optional<DesktopFamily> waylandDesktop();

}  // namespace kalbex
