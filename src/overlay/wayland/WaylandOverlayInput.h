#pragma once

#include <QObject>
#include <QPointF>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/wayland/WaylandOwned.h"
#include "platform/wayland/XkbKeyboard.h"

struct wl_keyboard;
struct wl_pointer;
struct wl_seat;
struct wl_surface;
struct wl_cursor_theme;

struct wl_pointer_listener;
struct wl_keyboard_listener;

namespace kalbex {

class WaylandConnection;
class OffscreenOverlay;

// The seat's pointer and keyboard over our overlay surfaces: positions in the surface's logical
// coordinates with their fractions (half points on a 2x output), buttons and wheel, and keys
// through the compositor's keymap with its repeat rate. Keys go to the overlay under the pointer,
// else to the one with the keyboard focus.
class WaylandOverlayInput {
  public:
    // The overlay shown by one of our surfaces; null for a surface that is not an overlay.
    using OverlayLookup = std::function<OffscreenOverlay*(wl_surface*)>;

    // A surface of ours that takes only the pointer (a floating panel); the keys stay with the overlays.
    class PointerTarget {
      public:
        virtual ~PointerTarget() = default;
        virtual void pointerEntered(QPointF at) = 0;
        virtual void pointerMoved(QPointF at, Qt::MouseButtons buttons) = 0;
        virtual void pointerButton(QPointF at, Qt::MouseButton button, bool pressed,
                                   Qt::MouseButtons buttons) = 0;
        virtual void pointerLeft() = 0;
    };
    using PointerTargetLookup = std::function<PointerTarget*(wl_surface*)>;

    WaylandOverlayInput(WaylandConnection& connection, OverlayLookup lookup);
    void setPointerTargets(PointerTargetLookup lookup) { pointerTargets_ = std::move(lookup); }
    ~WaylandOverlayInput();
    WaylandOverlayInput(const WaylandOverlayInput&) = delete;
    WaylandOverlayInput& operator=(const WaylandOverlayInput&) = delete;

    // Hides the pointer over our surfaces (the view draws its own crosshair) or shows it again.
    void setCursorHidden(bool hidden);
    // Hides the pointer over our surfaces while the screen is copied, whatever setCursorHidden said;
    // `entered` is told each time the pointer enters one of them meanwhile, after it was hidden.
    void hideCursorForCapture(std::function<void(wl_surface*)> entered);
    // Back to what setCursorHidden said, on the next turn of the loop: a pass that hides the pointer
    // says so before then, and the arrow does not flash.
    void endCaptureHiding();
    // The serial of the latest key press or button press: the clipboard names it when it takes the
    // selection.
    std::uint32_t lastInputSerial() const { return lastSerial_; }
    // The pointer's place on the overlay it is over, in that surface's logical coordinates.
    std::optional<std::pair<wl_surface*, QPointF>> pointerPosition() const;
    // An overlay surface goes away: input stops reaching it.
    void forget(wl_surface* surface);

  private:
    static const ::wl_pointer_listener pointerListener;
    static const ::wl_keyboard_listener keyboardListener;

    void capabilities();
    void applyCursor();
    void showArrow();
    OffscreenOverlay* keyTarget() const;
    PointerTarget* pointerTarget(wl_surface* surface) const;
    void sendKey(std::uint32_t evdevCode, bool pressed, bool autoRepeat);

    WaylandConnection& connection_;
    OverlayLookup lookup_;
    PointerTargetLookup pointerTargets_;
    std::size_t seatConnection_ = 0;
    wayland::Owned<wl_pointer> pointer_;
    wayland::Owned<wl_keyboard> keyboard_;
    XkbKeyboard xkb_;
    wl_surface* pointerSurface_ = nullptr;
    wl_surface* keyboardSurface_ = nullptr;
    QPointF position_;
    Qt::MouseButtons buttons_;
    std::uint32_t enterSerial_ = 0;
    std::uint32_t lastSerial_ = 0;
    bool cursorHidden_ = false;
    bool captureHiding_ = false;
    std::function<void(wl_surface*)> entered_;
    // The arrow shown again where a pass does not hide it, once the pointer was hidden for the copy.
    wl_cursor_theme* cursorTheme_ = nullptr;
    wayland::Owned<wl_surface> cursorSurface_;
    QObject context_;
    std::uint32_t repeatKey_ = 0;
    int repeatRate_ = 25;    // per second
    int repeatDelay_ = 600;  // ms
    QTimer repeat_;
};

}  // namespace kalbex
