#include "overlay/wayland/WaylandOverlayPresenter.h"

#include <QTimer>
#include <algorithm>

#include "controller/AppController.h"
#include "overlay/wayland/WaylandOverlayInput.h"
#include "overlay/wayland/WaylandOverlaySurface.h"
#include "overlay/wayland/WaylandPanels.h"
#include "platform/qt/QtCoordinates.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandShmBuffer.h"

namespace kalbex {

WaylandOverlayPresenter::WaylandOverlayPresenter(WaylandConnection& connection, OutputLookup outputs,
                                                 KeyTranslator virtualKey)
    : connection_(connection),
      outputs_(std::move(outputs)),
      virtualKey_(std::move(virtualKey)),
      pool_(std::make_shared<std::vector<std::unique_ptr<WaylandShmBuffer>>>()) {
    input_ =
        std::make_unique<WaylandOverlayInput>(connection, [this](wl_surface* s) { return overlayOf(s); });
    auto overlayAt = [this](const Rect& frame) -> std::optional<std::pair<wl_surface*, DisplayGeometry>> {
        const Point centre{frame.minX() + frame.width / 2, frame.minY() + frame.height / 2};
        for (const auto& s : surfaces_) {
            if (!s->closed() && s->geometry().contains(centre)) {
                return std::pair{s->surface(), s->geometry()};
            }
        }
        return std::nullopt;
    };
    panels_ = std::make_unique<WaylandPanels>(connection, overlayAt,
                                              [this] { return reduceMotion_ && reduceMotion_(); });
    input_->setPointerTargets([this](wl_surface* s) { return panels_->targetOf(s); });
}

WaylandOverlayPresenter::~WaylandOverlayPresenter() {
    panels_.reset();
    surfaces_.clear();
    buried_.clear();
    pool_->clear();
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

void WaylandOverlayPresenter::present(const std::vector<DisplayGeometry>& displays,
                                      AppController& controller) {
    mainThread_.check("WaylandOverlayPresenter::present");
    const bool sameController = controller_.lock().get() == &controller;
    controller_ = controller.weak_from_this();
    std::vector<std::unique_ptr<WaylandOverlaySurface>> previous = std::exchange(surfaces_, {});
    bool made = false;
    for (const DisplayGeometry& display : displays) {
        // Only a pass's own overlays are kept (the displays changed during it).
        auto reusable = std::find_if(previous.begin(), previous.end(), [&](const auto& s) {
            return sameController && !s->closed() && s->takesPointer() && s->geometry() == display;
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
                                                                    std::move(host), origin, pool_));
        made = true;
    }
    if (made) {
        // The panels go onto the new overlays before the old ones go.
        panels_->raise();
    }
    for (auto& gone : previous) {
        bury(std::move(gone));
    }
    const MeasurementSession& session = controller.session();
    setInteractive((session.active() || controller.activating()) && session.tool() != Tool::imageOverlay);
}

void WaylandOverlayPresenter::withdrawPassiveOverlays() {
    mainThread_.check("WaylandOverlayPresenter::withdrawPassiveOverlays");
    std::vector<std::unique_ptr<WaylandOverlaySurface>> kept;
    for (auto& s : surfaces_) {
        if (s->takesPointer()) {
            kept.push_back(std::move(s));
        } else {
            bury(std::move(s));
        }
    }
    surfaces_ = std::move(kept);
    // Destroyed now, not on the next turn: the copy is asked for right after this.
    buried_.clear();
    connection_.flush();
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
    if (auto controller = controller_.lock()) {
        panels_->refresh(*controller);
    }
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

std::optional<Rect> WaylandOverlayPresenter::displayUnderPointer(AppController& controller) const {
    const Point at = pointerLocation().value_or(controller.session().cursor());
    for (const auto& s : surfaces_) {
        if (s->geometry().contains(at)) {
            return s->geometry().frame;
        }
    }
    if (!surfaces_.empty()) {
        return surfaces_.front()->geometry().frame;
    }
    return std::nullopt;
}

void WaylandOverlayPresenter::onDisplayUnderPointer(AppController& controller, int& request,
                                                    std::function<void(AppController&, const Rect&)> show,
                                                    int tries) {
    // A pass's fresh overlays learn where the pointer is when the compositor enters one, a moment
    // after they are made; until then the session's cursor may be on another display.
    const int current = request;
    auto weak = controller.weak_from_this();
    if (!pointerLocation() && tries > 0) {
        QTimer::singleShot(10, &context_,
                           [this, weak, &request, current, show = std::move(show), tries]() mutable {
                               auto c = weak.lock();
                               if (c && request == current) {
                                   onDisplayUnderPointer(*c, request, std::move(show), tries - 1);
                               }
                           });
        return;
    }
    if (auto display = displayUnderPointer(controller)) {
        show(controller, *display);
    }
}

void WaylandOverlayPresenter::showPalette(AppController& controller) {
    mainThread_.check("WaylandOverlayPresenter::showPalette");
    ++paletteRequest_;
    onDisplayUnderPointer(controller, paletteRequest_, [this](AppController& c, const Rect& display) {
        panels_->showPalette(c, display);
    });
}

void WaylandOverlayPresenter::showTolerancePanel(AppController& controller) {
    mainThread_.check("WaylandOverlayPresenter::showTolerancePanel");
    ++toleranceRequest_;
    onDisplayUnderPointer(controller, toleranceRequest_, [this](AppController& c, const Rect& display) {
        panels_->showTolerancePanel(c, display);
    });
}

void WaylandOverlayPresenter::hidePalette() {
    ++paletteRequest_;
    panels_->hidePalette();
}

void WaylandOverlayPresenter::hideTolerancePanel() {
    ++toleranceRequest_;
    panels_->hideTolerancePanel();
}

void WaylandOverlayPresenter::setPaletteSuppressed(bool suppressed) {
    panels_->setPaletteSuppressed(suppressed);
}

Rect WaylandOverlayPresenter::paletteFrame() const {
    return panels_->paletteFrame();
}

}  // namespace kalbex
