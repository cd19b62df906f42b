#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Services.h"

namespace kalbex {

// The identifier the design tool goes by (figmaBundleIdentifier) when the window is its desktop
// client ("figma-linux") or a browser showing it (the page title ends in "Figma"); absent otherwise.
std::optional<std::string> designToolIdentifier(const ActiveWindowFacts& window);

}  // namespace kalbex
