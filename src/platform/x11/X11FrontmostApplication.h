#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/Services.h"

struct xcb_connection_t;

namespace kalbex {

class X11DesktopEnvironment;

// The frontmost application on X11: the active window (_NET_ACTIVE_WINDOW), recognised by its
// WM_CLASS and title, with the process id from _NET_WM_PID. While a pass holds the focus the window
// active before it counts. What the window is called (its identifier) is for `recognise` to say.
class X11FrontmostApplication final : public FrontmostApplicationProviding {
  public:
    using Recognition = std::function<std::optional<std::string>(const ActiveWindowFacts&)>;
    X11FrontmostApplication(const X11DesktopEnvironment& desktop, Recognition recognise);
    std::optional<FrontmostApplication> frontmostApplication() const override;

  private:
    std::optional<std::uint32_t> activeWindow() const;

    const X11DesktopEnvironment& desktop_;
    Recognition recognise_;
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint32_t activeAtom_ = 0;
    std::uint32_t pidAtom_ = 0;
    std::uint32_t nameAtom_ = 0;
    std::uint32_t utf8Atom_ = 0;
};

}  // namespace kalbex
