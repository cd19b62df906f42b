#pragma once

#include <QAbstractNativeEventFilter>
#include <QPoint>
#include <QPointF>
#include <cstdint>
#include <deque>
#include <optional>

#include "core/Geometry.h"

namespace kalbex {

// The pointer at the resolution of a physical pixel. Qt hands widgets whole logical positions, so
// on a 2x screen every odd pixel, and on fractional scales every few pixels, would be out of reach.
// This filter reads the physical root position off the X events (core and XInput 2) before Qt
// rounds them.
class X11PointerTracker : public QAbstractNativeEventFilter {
  public:
    // Installs itself on the application; removes itself when destroyed.
    X11PointerTracker();
    ~X11PointerTracker() override;
    X11PointerTracker(const X11PointerTracker&) = delete;
    X11PointerTracker& operator=(const X11PointerTracker&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // The global point of the last pointer event when it is the one Qt reports at `qtGlobal` (its
    // rounded logical position, within a logical unit); absent otherwise, e.g. when Qt still
    // delivers an older event or nothing was seen yet.
    std::optional<Point> pointAt(QPointF qtGlobal) const;

    // We are about to warp the pointer there. The motion the warp causes arrives after the
    // controller has already moved on, possibly after further steps: it is swallowed instead of
    // taking the pointer back.
    void expectWarp(QPoint physical);

  private:
    // Whether a motion to this physical position is the echo of one of our warps.
    bool isWarpEcho(QPoint physical);

    std::optional<std::uint8_t> inputOpcode_;
    std::optional<QPoint> last_;
    std::deque<QPoint> warps_;
};

}  // namespace kalbex
