#pragma once

#include <QAbstractNativeEventFilter>
#include <QPoint>
#include <QPointF>
#include <cstdint>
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

    // The same for a physical root position, as the events carry it; exposed for tests.
    void record(QPoint physical) { last_ = physical; }

  private:
    std::optional<std::uint8_t> inputOpcode_;
    std::optional<QPoint> last_;
};

}  // namespace kalbex
