#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "core/PixelStoragePool.h"
#include "core/Worker.h"
#include "platform/Services.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandDisplays.h"

namespace kalbex {

// Still images of every display through wlr-screencopy: one capture_output per output, without the
// pointer, into shared memory of this process that is kept for the next capture. The requests go out
// on the main thread; the frames arrive on an event queue of the capture's own, which its reader
// thread reads and dispatches, so the main loop neither waits for the compositor nor takes the
// frames' events. Conversion threads turn the pixels into R, G, B, 255 a pixel, rows top-down (like
// every capture), a display on each, and post the completion to the main queue, which must outlive
// the capture; the connection must outlive it too.
//
// The compositor copies what it shows, our own surfaces included: capture before overlays are shown.
// Destroying the capture stops and joins a capture in flight, whose completion then never runs.
class WaylandCapture : public ScreenCapturing {
  public:
    WaylandCapture(WaylandConnection& connection, const WaylandDisplays& displays, MainQueue& mainQueue);
    ~WaylandCapture() override;

    void capture(std::function<void(Result<std::vector<CapturedDisplay>>)> completion) override;

    // Called on the main thread with the images of every capture that succeeded, before its
    // completion.
    void onCaptured(std::function<void(const std::vector<CapturedDisplay>&)> observer);

    // How long a capture waits for the compositor before it fails.
    void setTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }

    // A frame in one of the wl_shm formats ARGB8888, XRGB8888, ABGR8888 or XBGR8888, `stride` bytes a
    // row, bottom row first when `yInverted`, of an output with this wl_output_transform: as the output
    // shows it, R, G, B, 255 a pixel, rows top-down, no padding.
    static PixelBuffer convertFrame(const std::uint8_t* data, int width, int height, int stride,
                                    std::uint32_t format, bool yInverted, int transform,
                                    PixelStoragePool& pool);

    // The shared memory kept between captures (defined with the capture's frame handling).
    class ShmCache;

  private:
    WaylandConnection& connection_;
    const WaylandDisplays& displays_;
    std::shared_ptr<PixelStoragePool> pool_;
    std::shared_ptr<ShmCache> shm_;
    std::function<void(const std::vector<CapturedDisplay>&)> captured_;
    std::chrono::milliseconds timeout_{5000};
    // Joined before the pool and the shared memory go: the reader first, since it hands frames to
    // the conversion.
    Worker conversion_;
    Worker reader_;
};

}  // namespace kalbex
