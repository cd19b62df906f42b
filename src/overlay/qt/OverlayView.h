#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "controller/OverlayViewPorts.h"
#include "controller/ZoomLensShowing.h"
#include "core/DisplayGeometry.h"
#include "core/PixelBuffer.h"
#include "core/ThreadAffinity.h"
#include "overlay/ContextMenu.h"
#include "overlay/DownscaledPixels.h"
#include "overlay/DrawingPass.h"
#include "overlay/qt/DimensionLabelView.h"
#include "overlay/qt/RepaintTracker.h"

class QMenu;

namespace kalbex {

class InlineMenu;
class OverlayView;
class ZoomLensView;

// How a view shows its context menu.
enum class MenuStyle {
    // A popup window of its own (a QMenu).
    popup,
    // Drawn inside the view (an `InlineMenu`): for a host above whose surface no window of Qt's can be
    // placed.
    inView,
};

// What a view asks of whoever presents it.
struct OverlayViewHost {
    // Gives the view's window the keyboard (a grab, taken from the other overlays) and brings it to
    // the front.
    std::function<void(OverlayView&)> takeKeyboard;
    // The platform's native scan code of a key as the logic's key code; absent for keys it does not
    // know (they can still be decoded by their characters, but match no binding).
    std::function<std::optional<std::uint16_t>(std::uint32_t nativeScanCode)> virtualKey;
    // The pointer's global point at the resolution of a physical pixel, for an event Qt reports at
    // this (rounded, logical) global position; absent when the platform cannot tell.
    std::function<std::optional<Point>(QPointF qtGlobal)> precisePointer;
    // Whether the desktop asks for reduced motion.
    std::function<bool()> reduceMotion = {};
    // Set when no Qt window shows the view (a surface of our own does): told every region of the
    // view, its labels, lens and menu included, that must be painted again.
    std::function<void(const QRegion&)> damaged = {};
    // Set when the view is painted into a buffer that the compositor shrinks onto a fractionally
    // scaled output: where the buffer's pixels show, so that hairlines keep one physical pixel.
    // Answers null while the buffer maps one to one.
    std::function<const DownscaledBuffer*()> downscaled = {};
    MenuStyle menuStyle = MenuStyle::popup;
};

// The measuring surface of one display: hands its pointer and key events to the controller, shows
// the context menu when told, and paints the drawing pass of the overlay model with its dimension
// labels. Holds the controller's view port weakly and does nothing once it is gone. Main thread only.
class OverlayView : public QWidget {
  public:
    OverlayView(const DisplayGeometry& geometry, std::weak_ptr<OverlayViewPort> controller,
                OverlayViewHost host, QWidget* parent = nullptr);
    ~OverlayView() override;

    const DisplayGeometry& geometry() const { return geometry_; }

    // Closes what the previous pass left open: the context menu.
    void restart();

    // Draws the current state: repaints only where the old or the new drawing is, and nothing when
    // the drawing stayed the same.
    void redraw();

    // Without a compositor transparent pixels show black: the view then paints the pass's capture (or
    // the last one it painted) as an opaque background.
    void setFrozenBackground(bool frozen);
    bool frozenBackground() const { return frozenBackground_; }

    // What the current drawing shows apart from its translucent fills (outlines, lines, handles and
    // labels), as rectangles of the window's physical pixels; empty when nothing is drawn.
    std::vector<QRect> drawnPixels();
    // Whether the last paint drew nothing at all: no primitive and no label, lens or menu.
    bool showsNothing() const;

    // The label pool and the latest pass.
    const std::vector<DimensionLabelView*>& dimensionLabels() const { return dimensionLabels_; }
    const OverlayDrawing& lastDrawing() const { return drawing_; }
    ZoomLensView* zoomLensView() const { return lensView_; }
    // The context menu while it is open.
    QMenu* contextMenu() const { return menu_; }
    // The context menu drawn inside the view (`MenuStyle::inView`) while it is open: it then takes the
    // pointer and the keys.
    InlineMenu* inlineMenu() const;

    // The global point of a position in the view, snapped to the display's pixel grid.
    Point globalPoint(const QMouseEvent& event) const;

    // The text assistive technology reads as the view's value.
    QString accessibilityValue() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

  private:
    // Does what the controller left to the view after a pointer event.
    void follow(const OverlayPointerReply& reply, const QMouseEvent& event);
    void showContextMenu(const ContextTargets& targets, QPoint screenPosition, QPoint viewPosition);
    void popupMenu(const std::vector<ContextMenuItem>& items, QPoint screenPosition);
    void showInlineMenu(const std::vector<ContextMenuItem>& items, QPoint viewPosition);
    // What a menu item does when it is picked.
    std::function<void()> command(const ContextMenuItem& item) const;
    void computeDrawing(const OverlayScene& scene);
    void updateZoomLens(ZoomLensSource& source);
    void placeLabels();
    const QImage* background(const OverlayScene& scene);
    std::optional<std::uint16_t> virtualKey(std::uint32_t nativeScanCode) const;
    // QWidget::update, also told to the host that paints the view without a window.
    void invalidate(const QRegion& region);
    // Runs `change` and, for a host that paints the view without a window, reports where children
    // moved, appeared or went.
    template <typename Change>
    void trackingChildren(Change change);

    ThreadAffinity mainThread_;
    DisplayGeometry geometry_;
    std::weak_ptr<OverlayViewPort> controller_;
    OverlayViewHost host_;
    ZoomLensView* lensView_ = nullptr;
    std::unique_ptr<ZoomLensShowing> zoomLens_;
    std::vector<DimensionLabelView*> dimensionLabels_;
    OverlayDrawing drawing_;
    RepaintTracker repaints_;
    QtTextMeasuring measuring_;
    QMenu* menu_ = nullptr;
    InlineMenu* inlineMenu_ = nullptr;
    bool frozenBackground_ = false;
    bool painting_ = false;
    PixelBuffer frozenPixels_;
    // The capture whose changes are already asked to be repainted.
    std::weak_ptr<const std::vector<std::uint8_t>> scheduledPixels_;
    QImage frozenImage_;
};

}  // namespace kalbex
