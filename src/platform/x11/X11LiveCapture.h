#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/Services.h"
#include "platform/x11/X11OwnWindows.h"

namespace kalbex {

// New frames of the displays of a pass while the screen changes. A thread of its own, on an X
// connection of its own, follows every top-level window that is not ours: its content (a DAMAGE
// object each) and its coming, going, moving and restacking (SubstructureNotify on the root). A
// display where something changed is read again (rebuilt without our windows while one of ours is
// shown, as the still capture does), at most 30 times a second and never while its previous frame
// is still on its way to the main thread (FrameDeliveryGate); changes made meanwhile go into the
// next frame. While nothing changes the thread sleeps in poll() and nothing runs.
//
// Windows of ours are those whose _NET_WM_PID is this process, those added with addOwnWindow and
// window-manager frames around one of them. The callbacks run on the main thread through the main
// queue, which must outlive the capture; after stop() none runs. Destroying the capture joins its
// threads.
class X11LiveCapture : public LiveScreenCapturing {
  public:
    explicit X11LiveCapture(MainQueue& mainQueue);
    ~X11LiveCapture() override;
    X11LiveCapture(const X11LiveCapture&) = delete;
    X11LiveCapture& operator=(const X11LiveCapture&) = delete;

    void start(std::vector<DisplayGeometry> displays, std::function<void(CapturedDisplay)> onFrame,
               std::function<void(Failure)> onFailure,
               std::function<void(std::optional<Failure>)> completion) override;
    void stop() override;

    // The images the pass began with (the still capture). A stream compares what the displays show
    // when it starts with them and hands on at once what changed meanwhile.
    void setStillImages(std::vector<CapturedDisplay> images);

    // Any thread.
    void addOwnWindow(std::uint32_t window);
    void removeOwnWindow(std::uint32_t window);

  private:
    struct Callbacks;
    struct Stream;
    class Follower;

    MainQueue& mainQueue_;
    // Shared with the threads, which may still run for a moment after the stop they were told.
    std::shared_ptr<X11OwnWindows> ownWindows_ = std::make_shared<X11OwnWindows>();
    std::shared_ptr<Callbacks> callbacks_;
    std::shared_ptr<Stream> stream_;
    std::vector<CapturedDisplay> stillImages_;
    // The running thread and those told to stop, joined at the next start and at the end.
    std::vector<std::jthread> threads_;
};

}  // namespace kalbex
