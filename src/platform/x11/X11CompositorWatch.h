#pragma once

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <functional>

namespace kalbex {

// Tells when a compositing manager starts or stops (crash, restart, switched off by the user):
// translucent windows turn black the moment it goes, so the overlays must change form at once.
// Watches the owner of the screen's compositing-manager selection through XFixes.
class X11CompositorWatch : public QAbstractNativeEventFilter {
  public:
    // `changed` runs on the main thread with whether a compositor runs now, only on a change.
    explicit X11CompositorWatch(std::function<void(bool running)> changed);
    ~X11CompositorWatch() override;
    X11CompositorWatch(const X11CompositorWatch&) = delete;
    X11CompositorWatch& operator=(const X11CompositorWatch&) = delete;

    bool running() const { return running_; }
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  private:
    std::function<void(bool)> changed_;
    xcb_connection_t* connection_ = nullptr;
    xcb_atom_t selection_ = XCB_NONE;
    std::uint8_t selectionNotify_ = 0;
    bool watching_ = false;
    bool running_ = false;
};

}  // namespace kalbex
