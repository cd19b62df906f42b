#include "overlay/qt/QtOverlayPresenter.h"

#include <QGuiApplication>
#include <algorithm>
#include <string>
#include <utility>

#include "controller/AppController.h"
#include "overlay/qt/OverlayWindow.h"

namespace kalbex {

QtOverlayPresenter::QtOverlayPresenter(OwnWindowTracking ownWindows, CompositorProbe compositor,
                                       KeyTranslator virtualKey, PointerResolver precisePointer)
    : ownWindows_(std::move(ownWindows)),
      compositor_(compositor ? std::move(compositor) : [] { return true; }),
      virtualKey_(std::move(virtualKey)),
      precisePointer_(std::move(precisePointer)) {}

QtOverlayPresenter::~QtOverlayPresenter() {
    closeWindows();
}

void QtOverlayPresenter::closeWindows() {
    closeWindows(std::exchange(windows_, {}));
}

void QtOverlayPresenter::closeWindows(const std::vector<OverlayWindow*>& windows) {
    for (OverlayWindow* window : windows) {
        if (ownWindows_) {
            ownWindows_(std::uint32_t(window->winId()), false);
        }
        window->setKey(false);
        window->hide();
        // Later: present may run inside an event handler of one of these windows.
        window->deleteLater();
    }
}

void QtOverlayPresenter::present(const std::vector<DisplayGeometry>& displays, AppController& controller) {
    mainThread_.check("QtOverlayPresenter::present");
    std::vector<OverlayWindow*> previous = std::exchange(windows_, {});
    const bool sameController = controller_.lock().get() == &controller;
    controller_ = controller.weak_from_this();
    frozen_ = !compositor_();
    std::weak_ptr<int> alive = alive_;
    OverlayViewHost host{[this, alive](OverlayView& view) {
                             if (alive.expired()) {
                                 return;
                             }
                             for (OverlayWindow* window : windows_) {
                                 if (&window->overlay() == &view) {
                                     takeKeyboard(window);
                                 }
                             }
                         },
                         virtualKey_, precisePointer_};
    std::vector<OverlayWindow*> created;
    for (const DisplayGeometry& display : displays) {
        // A window over an unchanged display starts afresh instead of being made anew: two 4K
        // translucent windows take a good part of a second to create and map.
        auto reusable = std::find_if(previous.begin(), previous.end(), [&](OverlayWindow* w) {
            return sameController && w->geometry() == display;
        });
        OverlayWindow* window = nullptr;
        if (reusable != previous.end()) {
            window = *reusable;
            previous.erase(reusable);
            window->overlay().restart();
        } else {
            window = new OverlayWindow(display, controller_, host);
            created.push_back(window);
        }
        window->overlay().setFrozenBackground(frozen_);
        windows_.push_back(window);
    }
    closeWindows(previous);
    const MeasurementSession& session = controller.session();
    setInteractive((session.active() || controller.activating()) && session.tool() != Tool::imageOverlay);
    for (OverlayWindow* window : windows_) {
        if (ownWindows_ && std::find(created.begin(), created.end(), window) != created.end()) {
            ownWindows_(std::uint32_t(window->winId()), true);
        }
        window->show();
        window->raise();
    }
}

void QtOverlayPresenter::setInteractive(bool interactive) {
    mainThread_.check("QtOverlayPresenter::setInteractive");
    interactive_ = interactive;
    for (OverlayWindow* window : windows_) {
        window->setClickThrough(!interactive);
        if (!interactive) {
            window->setKey(false);
        }
    }
    updateVisibility();
}

void QtOverlayPresenter::updateVisibility() {
    if (!frozen_ || windows_.empty()) {
        return;
    }
    // A frozen overlay would hide the live screen behind an old picture: after the pass it stays only
    // while something pinned must be drawn, and only over the picture it was given (without one it
    // would paint black).
    bool pass = interactive_;
    bool pinned = false;
    if (auto controller = controller_.lock(); controller && !pass) {
        const MeasurementSession& session = controller->session();
        pass = session.active() || controller->activating();
        for (const Selection& s : session.selections()) {
            pinned = pinned || s.pinned;
        }
    }
    for (OverlayWindow* window : windows_) {
        const bool keep = pass || (pinned && window->overlay().frozenBackground());
        if (keep && window->isHidden()) {
            window->show();
            window->raise();
        } else if (!keep && !window->isHidden()) {
            window->hide();
        }
    }
}

void QtOverlayPresenter::compositorChanged(bool running) {
    mainThread_.check("QtOverlayPresenter::compositorChanged");
    if (running == !frozen_) {
        return;
    }
    frozen_ = !running;
    bool pass = interactive_;
    if (auto controller = controller_.lock(); controller && !pass) {
        pass = controller->session().active() || controller->activating();
    }
    for (OverlayWindow* window : windows_) {
        // During a pass the capture stands in for the transparency; after it nothing true can be shown.
        window->overlay().setFrozenBackground(frozen_ && pass);
        if (running && window->isHidden()) {
            window->show();
            window->raise();
        }
    }
    refresh();
}

void QtOverlayPresenter::refresh() {
    mainThread_.check("QtOverlayPresenter::refresh");
    updateVisibility();
    for (OverlayWindow* window : windows_) {
        window->overlay().redraw();
    }
}

void QtOverlayPresenter::displayNow() {
    mainThread_.check("QtOverlayPresenter::displayNow");
    for (OverlayWindow* window : windows_) {
        window->overlay().repaint();
    }
}

void QtOverlayPresenter::focusWindow(Point at) {
    mainThread_.check("QtOverlayPresenter::focusWindow");
    for (OverlayWindow* window : windows_) {
        if (window->geometry().contains(at)) {
            takeKeyboard(window);
            return;
        }
    }
}

void QtOverlayPresenter::takeKeyboard(OverlayWindow* taker) {
    for (OverlayWindow* window : windows_) {
        if (window != taker) {
            window->setKey(false);
        }
    }
    if (interactive_) {
        taker->setKey(true);
    } else {
        taker->raise();
    }
}

void QtOverlayPresenter::showPalette(AppController&) {}
void QtOverlayPresenter::showTolerancePanel(AppController&) {}
void QtOverlayPresenter::hidePalette() {}
void QtOverlayPresenter::hideTolerancePanel() {}
void QtOverlayPresenter::setPaletteSuppressed(bool) {}

Rect QtOverlayPresenter::paletteFrame() const {
    return {};
}

}  // namespace kalbex
