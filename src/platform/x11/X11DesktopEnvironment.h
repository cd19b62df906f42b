#pragma once

#include <cstdint>
#include <optional>

#include "platform/Services.h"

struct xcb_connection_t;

namespace kalbex {

// The desktop around a pass on X11 (EWMH): the previously active window is read from
// _NET_ACTIVE_WINDOW and given back with an activation request to the window manager; the pointer
// is hidden with XFixes. Off X11 (another Qt platform) screen capture is not possible and the
// other operations do nothing.
class X11DesktopEnvironment : public DesktopEnvironment {
  public:
    X11DesktopEnvironment();
    ~X11DesktopEnvironment() override;
    X11DesktopEnvironment(const X11DesktopEnvironment&) = delete;
    X11DesktopEnvironment& operator=(const X11DesktopEnvironment&) = delete;

    // True on an X11 session: X has no capture permission to ask for.
    bool hasScreenCapturePermission() const override;
    void requestScreenCapturePermission() override;
    void rememberFrontmostApplication() override;
    void restorePreviousApplication() override;
    // Activates the visible window of this program under the pointer (or the first visible one).
    void activateApplication() override;
    void setCursorHidden(bool hidden) override;
    Point mouseLocation() const override;

    // Whether the keyboard focus is now on another program's window. Our own windows coming and
    // going (overlays replaced, a menu closed) leave it on the root or on nothing, which is no switch.
    bool focusOnAnotherProgram() const;

    // The window remembered by rememberFrontmostApplication, absent when none.
    std::optional<std::uint32_t> previousWindow() const { return previous_; }

  private:
    std::uint32_t activeWindow() const;

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint32_t activeAtom_ = 0;
    std::optional<std::uint32_t> previous_;
    bool cursorHidden_ = false;
    bool xfixesReady_ = false;
};

}  // namespace kalbex
