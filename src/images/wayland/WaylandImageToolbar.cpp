/*
 * Puts the image toolbar widget into a floating panel and shows that panel through a panel
 * surface, which finds its layer with the function the caller gives. Signals of the controller
 * mark the surface as changed when the items, the selection, the message or the visibility change.
 * The origin is kept here, so that a move by some distance can be turned into a new place for the
 * surface.
 */
#include "images/wayland/WaylandImageToolbar.h"

#include <QPainter>
#include <cmath>

#include "images/ImageOverlayController.h"
#include "images/ImagePlacement.h"
#include "images/qt/ImageOverlayControls.h"
#include "panels/qt/FloatingPanel.h"
#include "platform/wayland/WaylandConnection.h"

namespace kalbex {

namespace {

constexpr int inset = 8;
constexpr double cornerRadius = 22;

}  // namespace

// Holds the toolbar, which draws and animates itself: the panel is always revealed.
class WaylandImageToolbar::Panel : public FloatingPanel {
  public:
    Panel(StandardPresentationAnimator& animator, std::function<bool()> reduceMotion)
        : FloatingPanel(QSize(int(imageToolbarSize.width), int(imageToolbarSize.height)), animator,
                        {[](const Rect& frame) {
                             // Only its size matters off screen.
                             return QRect(int(std::lround(frame.minX())), int(std::lround(-frame.maxY())),
                                          int(std::lround(frame.width)), int(std::lround(frame.height)));
                         },
                         [] { return true; }, std::move(reduceMotion)}) {
        setWindowTitle(QStringLiteral("Kalbex image toolbar"));
        setReveal(1);
    }

  protected:
    void paintContent(QPainter&) override {}
    // The glass is smaller than the panel by the inset on each side: a panel 200 wide has glass
    // 184 wide.
    QRectF glassRect() const override { return QRectF(rect()).adjusted(inset, inset, -inset, -inset); }
    double glassRadius() const override { return cornerRadius; }
};

WaylandImageToolbar::WaylandImageToolbar(WaylandConnection& connection, ImageOverlayController& controller,
                                         StandardPresentationAnimator& animator,
                                         std::function<bool()> reduceMotion, WaylandOverlayAt layerAt)
    : controller_(controller), panel_(std::make_unique<Panel>(animator, reduceMotion)) {
    // The panel is the widget's Qt parent and deletes it, so toolbar_ is a plain pointer that
    // lives as long as panel_.
    toolbar_ =
        new ImageOverlayToolbar(controller, {&animator, reduceMotion, [] { return true; }}, panel_.get());
    toolbar_->setGeometry(panel_->rect());
    surface_ = std::make_unique<WaylandPanelSurface>(
        connection, [&connection] { return connection.subcompositor(); }, *panel_, std::move(layerAt));
    // Drawn off screen, the toolbar is drawn again for a while after each change of what it shows.
    auto changed = [this] { surface_->changed(); };
    // The destructor disconnects by index, so the order of this list and the order there must stay
    // the same.
    connections_ = {controller_.itemsChanged.connect(changed), controller_.selectedIDChanged.connect(changed),
                    controller_.messageChanged.connect(changed),
                    controller_.presentation().visibleChanged.connect(changed)};
}

WaylandImageToolbar::~WaylandImageToolbar() {
    controller_.itemsChanged.disconnect(connections_[0]);
    controller_.selectedIDChanged.disconnect(connections_[1]);
    controller_.messageChanged.disconnect(connections_[2]);
    controller_.presentation().visibleChanged.disconnect(connections_[3]);
    // The handlers use surface_, so they are disconnected before it goes. It also goes before the
    // owner is told, and before the panel it was built on.
    surface_.reset();
    if (gone_) {
        gone_();
    }
}

void WaylandImageToolbar::setOrigin(Point origin) {
    origin_ = origin;
    surface_->place(Rect(origin, imageToolbarSize));
}

void WaylandImageToolbar::moveBy(double dx, double dy) {
    // An origin of (100, 50) moved by (5, -3) becomes (105, 47); setOrigin stores it, so further
    // moves add up.
    setOrigin({origin_.x + dx, origin_.y + dy});
}

void WaylandImageToolbar::setIgnoresMouse(bool ignores) {
    surface_->setAcceptsMouse(!ignores);
    surface_->changed();
}

void WaylandImageToolbar::orderFront() {
    toolbar_->controls().refresh();
    surface_->orderFront();
}

void WaylandImageToolbar::orderOut() {
    surface_->orderOut();
}

}  // namespace kalbex
