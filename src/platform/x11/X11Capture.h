#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/Worker.h"
#include "platform/Services.h"
#include "platform/x11/X11CompositeCanvas.h"
#include "platform/x11/X11OwnWindows.h"
#include "platform/x11/X11ScreenReader.h"
#include "platform/x11/XcbSupport.h"

namespace kalbex {

// Still images of every display from the X server. While no window of ours is mapped the root is
// read as it is on screen; otherwise the screen is rebuilt from the other windows with XComposite
// so that our overlays and panels never appear. Reads use XShm when the server offers it.
//
// Windows of ours are those whose _NET_WM_PID is this process and those added with addOwnWindow
// (a window-manager frame counts as ours when a window inside it is). The capture keeps its own
// X connection, opened at the first capture or preparation; the pixel conversion runs on worker
// threads of its own, a display on each, and the completion is posted to the main queue, which must
// outlive the capture.
// Destroying the capture waits for a conversion in flight, whose completion then never runs.
class X11Capture : public ScreenCapturing {
  public:
    X11Capture(const DisplayDiscovering& displays, MainQueue& mainQueue);
    ~X11Capture() override;

    void capture(std::function<void(Result<std::vector<CapturedDisplay>>)> completion) override;

    // Sets up now what the next capture of the current displays needs, so that it costs what later
    // ones do: the connection, the rebuilt screen's pixmap, the shared memory and the pixel storage,
    // sized for these displays (memory of other sizes goes). The screen is read once and converted
    // on the worker into storage that goes back idle; nothing is reported. Call it again when the
    // displays changed.
    void prepare();

    // Called on the main thread with the images of every capture that succeeded, before its
    // completion: the live capture of the pass starts from them.
    void onCaptured(std::function<void(const std::vector<CapturedDisplay>&)> observer);

    void addOwnWindow(std::uint32_t window);
    void removeOwnWindow(std::uint32_t window);
    // A window of ours that shows nothing now lets the root be read as it is (see X11OwnWindows).
    void setBlankOwnWindow(std::uint32_t window, bool blank);

  private:
    // What the first capture sets up on its connection.
    struct Connected {
        xcb::SharedConnection connection;
        xcb_screen_t* screen = nullptr;
        std::unique_ptr<X11CompositeCanvas> canvas;
        std::unique_ptr<X11ScreenReader> reader;
    };

    bool connect();
    std::optional<std::vector<X11ScreenReader::Area>> areas();

    const DisplayDiscovering& displays_;
    MainQueue& mainQueue_;
    X11OwnWindows ownWindows_;
    std::unique_ptr<Connected> connected_;
    bool triedToConnect_ = false;
    std::string connectFailure_;
    std::function<void(const std::vector<CapturedDisplay>&)> captured_;
    // Last: joined before the reader and the connection go.
    Worker conversion_;
};

}  // namespace kalbex
