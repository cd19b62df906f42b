#include "overlay/wayland/WaylandOverlayPresenter.h"

#include <QTimer>
#include <algorithm>

#include "controller/AppController.h"
#include "overlay/wayland/WaylandOverlayInput.h"
#include "overlay/wayland/WaylandOverlaySurface.h"
#include "platform/qt/QtCoordinates.h"
#include "platform/wayland/WaylandConnection.h"

namespace kalbex {

WaylandOverlayPresenter::WaylandOverlayPresenter(WaylandConnection& connection, OutputLookup outputs,
                                                 KeyTranslator virtualKey)
    : connection_(connection), outputs_(std::move(outputs)), virtualKey_(std::move(virtualKey)) {
    input_ = std::make_unique<WaylandOverlayInput>(connection, [this](wl_surface* s) { return overlayOf(s); });
}

WaylandOverlayPresenter::~WaylandOverlayPresenter() {
    surfaces_.clear();
    buried_.clear();
    input_.reset();
}

OffscreenOverlay* WaylandOverlayPresenter::overlayOf(wl_surface* surface) const {
    for (const auto& s : surfaces_) {
        if (s->surface() == surface) {
            return &s->overlay();
        }
    }
    return nullptr;
}

void WaylandOverlayPresenter::bury(std::unique_ptr<WaylandOverlaySurface> surface) {
    input_->forget(surface->surface());
    buried_.push_back(std::move(surface));
    QTimer::singleShot(0, &context_, [this] { buried_.clear(); });
}

void WaylandOverlayPresenter::present(const std::vector<DisplayGeometry>& displays, AppController& controller) {
    mainThread_.check("WaylandOverlayPresenter::present");
    const bool sameController = controller_.lock().get() == &controller;
    controller_ = controller.weak_from_this();
    std::vector<std::unique_ptr<WaylandOverlaySurface>> previous = std::exchange(surfaces_, {});
    for (const DisplayGeometry& display : displays) {
        auto reusable = std::find_if(previous.begin(), previous.end(), [&](const auto& s) {
            return sameController && !s->closed() && s->geometry() == display;
        });
        if (reusable != previous.end()) {
            surfaces_.push_back(std::move(*reusable));
            previous.erase(reusable);
            surfaces_.back()->overlay().view().restart();
            continue;
        }
        wl_output* output = outputs_ ? outputs_(display) : nullptr;
        if (!output) {
            continue;  // the output went meanwhile: the next change of displays brings a new list
        }
        OverlayViewHost host{{}, virtualKey_, {}, [this] { return reduceMotion_ && reduceMotion_(); }};
        const QPointF origin = QtCoordinates::current().toQt(display.frame).topLeft();
        surfaces_.push_back(std::make_unique<WaylandOverlaySurface>(connection_, output, display, controller_,
                                                                    std::move(host), origin));
    }
    for (auto& gone : previous) {
        bury(std::move(gone));
    }
    const MeasurementSession& session = controller.session();
    setInteractive((session.active() || controller.activating()) && session.tool() != Tool::imageOverlay);
}

bool WaylandOverlayPresenter::passRunning() const {
    auto controller = controller_.lock();
    return controller && (controller->session().active() || controller->activating());
}

void WaylandOverlayPresenter::setInteractive(bool interactive) {
    mainThread_.check("WaylandOverlayPresenter::setInteractive");
    interactive_ = interactive;
    applyInput();
}

void WaylandOverlayPresenter::applyInput() {
    // A pass that lets the pointer through (the image tool) keeps the keys, so Escape still ends it.
    const bool keys = interactive_ || passRunning();
    for (const auto& s : surfaces_) {
        s->setInput(interactive_, keys);
    }
}

void WaylandOverlayPresenter::refresh() {
    mainThread_.check("WaylandOverlayPresenter::refresh");
    applyInput();
    for (const auto& s : surfaces_) {
        s->overlay().view().redraw();
    }
}

void WaylandOverlayPresenter::displayNow() {
    mainThread_.check("WaylandOverlayPresenter::displayNow");
    for (const auto& s : surfaces_) {
        s->overlay().view().redraw();
        s->paintNow();
    }
}

void WaylandOverlayPresenter::focusWindow(Point) {
    // Every overlay takes the keys during a pass and they go to the one under the pointer.
}

std::optional<Point> WaylandOverlayPresenter::pointerLocation() const {
    auto at = input_->pointerPosition();
    if (!at) {
        return std::nullopt;
    }
    for (const auto& s : surfaces_) {
        if (s->surface() == at->first) {
            const Rect& f = s->geometry().frame;
            return Point{f.minX() + at->second.x(), f.maxY() - at->second.y()};
        }
    }
    return std::nullopt;
}

}  // namespace kalbex
