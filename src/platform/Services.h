#pragma once

// The program's own service interfaces: everything the controller needs from the desktop, in plain
// C++. Every operation is called on the main thread; an asynchronous operation takes a completion
// that is always invoked on the main thread, later or at once. A failure is a result, never an
// exception.

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "core/DisplayGeometry.h"
#include "core/Geometry.h"
#include "core/MainQueue.h"
#include "core/Measurement.h"

namespace kalbex {

// Why an operation failed, for diagnostics; the user sees the controller's fixed messages.
struct Failure {
    std::string reason;
    friend bool operator==(const Failure&, const Failure&) = default;
};

// Either a value or the failure that took its place.
template <typename T>
struct Result {
    std::optional<T> value;
    std::optional<Failure> failure;

    static Result success(T v) { return {std::move(v), std::nullopt}; }
    static Result failed(std::string reason) { return {std::nullopt, Failure{std::move(reason)}}; }
    bool ok() const { return value.has_value(); }
};

class ScreenCapturing {
  public:
    virtual ~ScreenCapturing() = default;
    // One image per display known to both discovery and the capture source, in discovery order.
    // Our own overlays are never in the images.
    virtual void capture(std::function<void(Result<std::vector<CapturedDisplay>>)> completion) = 0;
};

class DisplayDiscovering {
  public:
    virtual ~DisplayDiscovering() = default;
    // The current displays in screen order, primary first.
    virtual std::vector<DisplayGeometry> displays() const = 0;
    // Calls `changed` on the main thread whenever the display configuration changes; replaces any
    // earlier callback.
    virtual void onConfigurationChanged(std::function<void()> changed) = 0;
};

class LiveScreenCapturing {
  public:
    virtual ~LiveScreenCapturing() = default;
    // Stops what ran before and starts one stream per display. The completion reports whether the
    // start worked; afterwards onFrame and onFailure (with the reason the streams stopped) run on the
    // main thread until stop().
    virtual void start(std::vector<DisplayGeometry> displays, std::function<void(CapturedDisplay)> onFrame,
                       std::function<void(Failure)> onFailure,
                       std::function<void(std::optional<Failure>)> completion) = 0;
    // Stops every stream; no callback runs afterwards.
    virtual void stop() = 0;
    // Whether frames follow the screen at all; where they do not, a pass shows the copy it began with.
    virtual bool live() const { return true; }
};

// Result of a detection: a pixel rectangle, absent when the work found nothing.
using DetectionResult = std::optional<Rect>;

class DetectionRunning {
  public:
    virtual ~DetectionRunning() = default;
    // Runs `work` on a background thread with the caller's stop token and hands its result to the
    // completion on the main thread. The caller checks its own cancellation in the completion.
    virtual void run(std::function<DetectionResult(std::stop_token)> work, std::stop_token token,
                     std::function<void(DetectionResult)> completion) = 0;
};

class AlignmentFeedbackProviding {
  public:
    virtual ~AlignmentFeedbackProviding() = default;
    virtual void performAlignment() = 0;
};

class ClipboardWriting {
  public:
    virtual ~ClipboardWriting() = default;
    virtual void writeText(const std::string& text) = 0;
};

class CursorMoving {
  public:
    virtual ~CursorMoving() = default;
    // Moves the system pointer to a global point without generating events of its own.
    virtual void moveTo(Point point) = 0;
};

// The design-canvas mapping of this pass (absent when none applies) and the status line for it.
struct FigmaContextResult {
    std::optional<CanvasTransform> transform;
    std::string status;
    friend bool operator==(const FigmaContextResult&, const FigmaContextResult&) = default;
};

class FigmaContextProviding {
  public:
    virtual ~FigmaContextProviding() = default;
    // Never fails: every problem is an absent transform and a status text. Background reads stop
    // when `token` is stopped.
    virtual void context(std::vector<CapturedDisplay> captures, std::stop_token token,
                         std::function<void(FigmaContextResult)> completion) = 0;
};

class ShortcutRegistering {
  public:
    virtual ~ShortcutRegistering() = default;
    // Replaces any earlier registration; true when the system accepted the combination. `action`
    // runs on the main thread at every press anywhere on the desktop.
    virtual bool registerHotKey(std::uint16_t keyCode, std::uint32_t modifiers,
                                std::function<void()> action) = 0;
    virtual void unregister() = 0;
    // False where the desktop keeps the global keys to itself and its own binding starts a pass:
    // the user then binds the shortcut there, and the settings show how instead of a recorder.
    virtual bool registersItself() const { return true; }
};

class DesktopEnvironment {
  public:
    virtual ~DesktopEnvironment() = default;
    virtual bool hasScreenCapturePermission() const = 0;
    virtual void requestScreenCapturePermission() = 0;
    virtual void rememberFrontmostApplication() = 0;
    virtual void restorePreviousApplication() = 0;
    virtual void activateApplication() = 0;
    virtual void setCursorHidden(bool hidden) = 0;
    virtual Point mouseLocation() const = 0;
};

class SoftwareUpdating {
  public:
    virtual ~SoftwareUpdating() = default;
    virtual bool canCheckForUpdates() const = 0;
    virtual void checkForUpdates() = 0;
};

// What the controller and the overlays ask of the reference-image overlays.
class ImageOverlayControlling {
  public:
    virtual ~ImageOverlayControlling() = default;
    // Interactive images and their toolbar while the image tool is active in a pass; click-through
    // otherwise. Switching it on while already on deselects.
    virtual void setEditing(bool editing) = 0;
    // Removes the selected image, if any.
    virtual void deleteSelected() = 0;
    // Adds the clipboard image, or tells the user there is none.
    virtual void pasteImage() = 0;
};

// What the window system tells about the active window.
struct ActiveWindowFacts {
    std::string instanceName;  // first part of WM_CLASS
    std::string className;     // second part of WM_CLASS
    std::string title;
};

struct FrontmostApplication {
    std::optional<std::string> bundleIdentifier;
    int processID = 0;  // 0 where the desktop does not tell it (Wayland)
    // Where no process id is told: the window's title, by which its application is found in the
    // accessibility tree, and a number that stays with the window while it exists.
    std::string windowTitle;
    std::uint64_t window = 0;
    friend bool operator==(const FrontmostApplication&, const FrontmostApplication&) = default;
};

class FrontmostApplicationProviding {
  public:
    virtual ~FrontmostApplicationProviding() = default;
    // The application whose window is active now; absent when there is none. Main thread.
    virtual std::optional<FrontmostApplication> frontmostApplication() const = 0;
};

}  // namespace kalbex
