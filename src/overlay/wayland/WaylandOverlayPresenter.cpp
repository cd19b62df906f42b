#include "overlay/wayland/WaylandOverlayPresenter.h"

#include <QTimer>
#include <algorithm>

#include "overlay/qt/FloatingPanels.h"
#include "overlay/wayland/WaylandOverlayInput.h"
#include "overlay/wayland/WaylandOverlaySurface.h"
#include "overlay/wayland/WaylandPanelHost.h"
#include "platform/qt/QtCoordinates.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandShmBuffer.h"

namespace kalbex {

WaylandOverlayPresenter::WaylandOverlayPresenter(WaylandConnection& connection, WaylandOverlayRoleMaking role,
                                                 OutputLookup outputs, KeyTranslator virtualKey)
    : connection_(connection),
      role_(std::move(role)),
      outputs_(std::move(outputs)),
      virtualKey_(std::move(virtualKey)),
      pool_(std::make_shared<std::vector<std::unique_ptr<WaylandShmBuffer>>>()) {
    input_ =
        std::make_unique<WaylandOverlayInput>(connection, [this](wl_surface* s) { return overlayOf(s); });
    for (QTimer* t : {&noPointer_, &notShown_}) {
        t->setSingleShot(true);
        QObject::connect(t, &QTimer::timeout, &context_, [this] { captureReady(); });
    }
    auto overlayAt = [this](const Rect& frame) -> std::optional<std::pair<wl_surface*, DisplayGeometry>> {
        const Point centre{frame.minX() + frame.width / 2, frame.minY() + frame.height / 2};
        for (const auto& s : surfaces_) {
            if (!s->closed() && s->geometry().contains(centre)) {
                return std::pair{s->surface(), s->geometry()};
            }
        }
        return std::nullopt;
    };
    panelHost_ = std::make_unique<WaylandPanelHost>(connection, overlayAt);
    panels_ =
        std::make_unique<FloatingPanels>(*panelHost_, [this] { return reduceMotion_ && reduceMotion_(); });
    input_->setPointerTargets([this](wl_surface* s) -> WaylandOverlayInput::PointerTarget* {
        if (auto* panel = panelHost_->targetOf(s)) {
            return panel;
        }
        return morePointerTargets_ ? morePointerTargets_(s) : nullptr;
    });
}

WaylandOverlayPresenter::~WaylandOverlayPresenter() {
    panels_.reset();
    panelHost_.reset();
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
                                      PresenterPort& controller) {
    mainThread_.check("WaylandOverlayPresenter::present");
    const bool sameController = controller_.lock().get() == &controller;
    controller_ = controller.weakPresenterPort();
    std::vector<std::unique_ptr<WaylandOverlaySurface>> previous = std::exchange(surfaces_, {});
    for (const DisplayGeometry& display : displays) {
        // Only a pass's own overlays are kept (the displays changed during it), and those shown
        // blank for its copy.
        auto reusable = std::find_if(previous.begin(), previous.end(), [&](const auto& s) {
            return sameController && !s->closed() && s->takesPointer() && s->geometry() == display;
        });
        if (reusable != previous.end()) {
            surfaces_.push_back(std::move(*reusable));
            previous.erase(reusable);
            surfaces_.back()->overlay().view().restart();
            surfaces_.back()->reveal();
            continue;
        }
        if (auto made = makeSurface(display)) {
            surfaces_.push_back(std::move(made));
        }
    }
    // The panels go onto this pass's overlays (new ones, or those shown blank for the copy) before
    // the old ones go.
    panelHost_->raise();
    for (auto& gone : previous) {
        bury(std::move(gone));
    }
    // Whatever the copy waited for is over: the pass shows the pointer or hides it from here on.
    captureReady();
    input_->endCaptureHiding();
    setInteractive(controller.passShowing() && controller.currentTool() != Tool::imageOverlay);
}

std::unique_ptr<WaylandOverlaySurface> WaylandOverlayPresenter::makeSurface(const DisplayGeometry& display) {
    wl_output* output = outputs_ ? outputs_(display) : nullptr;
    if (!output) {
        return nullptr;  // the output went meanwhile: the next change of displays brings a new list
    }
    OverlayViewHost host{{}, virtualKey_, {}, [this] { return reduceMotion_ && reduceMotion_(); }};
    const QPointF origin = QtCoordinates::current().toQt(display.frame).topLeft();
    return std::make_unique<WaylandOverlaySurface>(connection_, role_, output, display, controller_,
                                                   std::move(host), origin, pool_);
}

void WaylandOverlayPresenter::hidePointerForCapture(const std::vector<DisplayGeometry>& displays,
                                                    std::weak_ptr<PresenterPort> controller,
                                                    std::function<void()> ready) {
    mainThread_.check("WaylandOverlayPresenter::hidePointerForCapture");
    withdrawPassiveOverlays();
    captureReady();  // an earlier copy that still waits goes first
    controller_ = std::move(controller);
    for (const DisplayGeometry& display : displays) {
        if (auto made = makeSurface(display)) {
            made->stayBlank();
            made->afterNextFrame([this] {
                if (captureReady_ && !noPointer_.isActive()) {
                    noPointer_.start(100);
                }
            });
            surfaces_.push_back(std::move(made));
        }
    }
    if (surfaces_.empty()) {
        ready();
        return;
    }
    captureReady_ = std::move(ready);
    // The order is safe because the surfaces are transparent: they add nothing to the copy, and
    // only the frame drawn after the pointer was hidden on the one it entered is waited for. On a
    // compositor that draws the pointer in hardware this is that one frame.
    input_->hideCursorForCapture([this](wl_surface* entered) {
        for (const auto& s : surfaces_) {
            if (s->surface() == entered && s->blank()) {
                s->afterAnotherFrame([this] { captureReady(); });
            }
        }
    });
    // The pointer enters a fresh surface as soon as the compositor shows it: 100 ms after the first
    // one was shown without it, the pointer is over no output or the compositor gives no focus, and
    // the copy goes ahead. A compositor that shows none of them does not hold the pass either.
    notShown_.start(1000);
}

void WaylandOverlayPresenter::captureReady() {
    noPointer_.stop();
    notShown_.stop();
    if (auto ready = std::exchange(captureReady_, {})) {
        ready();
    }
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
    return controller && controller->passShowing();
}

void WaylandOverlayPresenter::setInteractive(bool interactive) {
    mainThread_.check("WaylandOverlayPresenter::setInteractive");
    interactive_ = interactive;
    applyInput();
}

void WaylandOverlayPresenter::lendKeyboard(bool lent) {
    mainThread_.check("WaylandOverlayPresenter::lendKeyboard");
    keyboardLent_ = lent;
    applyInput();
}

void WaylandOverlayPresenter::applyInput() {
    // A pass that lets the pointer through (the image tool) keeps the keys, so Escape still ends it.
    const bool keys = (interactive_ || passRunning()) && !keyboardLent_;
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

std::optional<Rect> WaylandOverlayPresenter::displayUnderPointer(PresenterPort& controller) const {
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

void WaylandOverlayPresenter::onDisplayUnderPointer(PresenterPort& controller, int& request,
                                                    std::function<void(PresenterPort&, const Rect&)> show,
                                                    int tries) {
    // A pass's fresh overlays learn where the pointer is when the compositor enters one, a moment
    // after they are made; until then the session's cursor may be on another display.
    const int current = request;
    auto weak = controller.weakPresenterPort();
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

void WaylandOverlayPresenter::showPalette(PresenterPort& controller) {
    mainThread_.check("WaylandOverlayPresenter::showPalette");
    ++paletteRequest_;
    onDisplayUnderPointer(controller, paletteRequest_, [this](PresenterPort& c, const Rect& display) {
        panels_->showPalette(c.weakPresenterPort(), display);
    });
}

void WaylandOverlayPresenter::showTolerancePanel(PresenterPort& controller) {
    mainThread_.check("WaylandOverlayPresenter::showTolerancePanel");
    ++toleranceRequest_;
    onDisplayUnderPointer(controller, toleranceRequest_, [this](PresenterPort& c, const Rect& display) {
        panels_->showTolerancePanel(c.weakPresenterPort(), display);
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
