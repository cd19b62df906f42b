#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kalbex {

// What the window system tells about the active window.
struct ActiveWindowFacts {
    std::string instanceName;  // first part of WM_CLASS
    std::string className;     // second part of WM_CLASS
    std::string title;
};

// The identifier the design tool goes by (figmaBundleIdentifier) when the window is its desktop
// client ("figma-linux") or a browser showing it (the page title ends in "Figma"); absent otherwise.
std::optional<std::string> designToolIdentifier(const ActiveWindowFacts& window);

}  // namespace kalbex
