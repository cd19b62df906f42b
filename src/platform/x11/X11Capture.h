#pragma once

#include <cstdint>
#include <memory>
#include <set>

#include "platform/Services.h"

namespace kalbex {

// Still images of every display from the X server. While no window of ours is mapped the root is
// read as it is on screen; otherwise the screen is rebuilt from the other windows with XComposite
// so that our overlays and panels never appear. Reads use XShm when the server offers it.
//
// Windows of ours are those whose _NET_WM_PID is this process and those added with addOwnWindow
// (a window-manager frame counts as ours when a window inside it is). The capture keeps its own
// X connection; the pixel conversion runs on a background thread and the completion is posted to
// the main queue, which must outlive every capture in flight.
class X11Capture : public ScreenCapturing {
  public:
    X11Capture(const DisplayDiscovering& displays, MainQueue& mainQueue);
    ~X11Capture() override;

    void capture(std::function<void(Result<std::vector<CapturedDisplay>>)> completion) override;

    void addOwnWindow(std::uint32_t window);
    void removeOwnWindow(std::uint32_t window);

  private:
    struct State;
    const DisplayDiscovering& displays_;
    MainQueue& mainQueue_;
    std::unique_ptr<State> state_;
};

}  // namespace kalbex
