#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/Geometry.h"
#include "images/OverlayImageReading.h"

namespace kalbex {

class ImageOverlayController;

// A screen as the image windows see it, in global points.
struct ImageScreen {
    Rect frame;
    Rect visibleFrame;  // without the desktop's panels
};

// What an image's view tells the controller. The callbacks hold the controller weakly.
struct ImageViewCallbacks {
    std::function<void()> select;     // a press on the image
    std::function<void()> dragEnded;  // the release (or a cancelled drag)
    std::function<void()> moved;      // the window moved
};

// The floating window of one reference image.
class OverlayImageWindow {
  public:
    virtual ~OverlayImageWindow() = default;
    virtual Rect frame() const = 0;
    virtual void setOpacity(double alpha) = 0;
    // Pointer events pass through to what lies below while set.
    virtual void setIgnoresMouse(bool ignores) = 0;
    // Shows the window in front without activating the program.
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
    virtual bool isDragging() const = 0;
    // Ends a drag as a release would (press feedback off, dragEnded called), with the arrow pointer.
    virtual void cancelDrag() = 0;
};

// The floating toolbar window of the images.
class ImageToolbarWindow {
  public:
    virtual ~ImageToolbarWindow() = default;
    // The image window it is attached to (it moves with it), or none.
    virtual const OverlayImageWindow* parent() const = 0;
    virtual void attach(OverlayImageWindow& parent) = 0;
    virtual void detachFromImage() = 0;
    virtual void setOrigin(Point origin) = 0;
    virtual void setIgnoresMouse(bool ignores) = 0;
    // Shows it in front without activating the program, laid out and drawn at once.
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
};

// The window system as the image overlays use it. Main thread only.
class ImageOverlayWindowing {
  public:
    virtual ~ImageOverlayWindowing() = default;
    // In the system's order; the first is the primary screen.
    virtual std::vector<ImageScreen> screens() const = 0;
    virtual std::optional<Point> pointer() const = 0;
    virtual bool reduceMotion() const = 0;
    virtual std::unique_ptr<OverlayImageWindow> makeImageWindow(std::shared_ptr<const OverlayImage> image,
                                                                Rect frame, bool ignoresMouse,
                                                                ImageViewCallbacks callbacks) = 0;
    virtual std::unique_ptr<ImageToolbarWindow> makeToolbar(ImageOverlayController& controller) = 0;
};

}  // namespace kalbex
