#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <optional>

namespace kalbex {

// Whether the desktop asks for reduced motion, from its settings daemon's XSETTINGS
// ("Gtk/EnableAnimations" off); off where no daemon runs. Read again at most once a second, so
// asking during an animation costs nothing. Main thread only.
class X11ReduceMotion {
  public:
    explicit X11ReduceMotion(xcb_connection_t* connection);
    bool reduceMotion();

  private:
    bool read();

    xcb_connection_t* connection_;
    std::optional<std::chrono::steady_clock::time_point> readAt_;
    bool value_ = false;
};

}  // namespace kalbex
