#pragma once

#include <QAbstractNativeEventFilter>
#include <cstdint>
#include <map>
#include <vector>

namespace kalbex {

// Lets the pointer through a window of ours, or takes it for that window, without changing the
// window itself. A compositing manager repaints all of a window whose input region changes (for a
// display-sized overlay, tens of milliseconds of the X server's time at every pass): instead the
// window lets the pointer through for good, and while it should take the pointer an input-only
// window of the same area lies right above it, which compositors do not draw. Pointer events on
// that window reach Qt as the window's own.
class X11PointerCatcher : public QAbstractNativeEventFilter {
  public:
    // Installs itself on the application; removes itself and its windows when destroyed.
    X11PointerCatcher();
    ~X11PointerCatcher() override;
    X11PointerCatcher(const X11PointerCatcher&) = delete;
    X11PointerCatcher& operator=(const X11PointerCatcher&) = delete;

    // `window` lets the pointer through (true) or takes it (false).
    void setPassThrough(std::uint32_t window, bool passThrough);
    // The window went away.
    void forget(std::uint32_t window);
    // `bottomToTop` with the input-only window of each window that takes the pointer right above it.
    std::vector<std::uint32_t> withCatchers(const std::vector<std::uint32_t>& bottomToTop) const;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  private:
    struct Catcher {
        std::uint32_t window = 0;  // input-only; 0 until first needed
        bool shown = false;
    };
    std::map<std::uint32_t, Catcher> catchers_;  // by the window they catch for
};

}  // namespace kalbex
