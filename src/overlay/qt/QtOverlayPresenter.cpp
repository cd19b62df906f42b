#include "overlay/qt/QtOverlayPresenter.h"

#include <QApplication>
#include <QBackingStore>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QTimer>
#include <algorithm>
#include <string>
#include <utility>

#include "overlay/qt/DimensionLabelView.h"
#include "overlay/qt/FloatingPanels.h"
#include "overlay/qt/OverlayWindow.h"
#include "overlay/qt/QtPanelHost.h"
#include "platform/qt/QtCoordinates.h"

namespace kalbex {

namespace {

// The other overlays follow the one under the pointer this long after it painted, so that the
// compositor shows it before it takes them in, and at the latest this long after they were presented.
constexpr int afterFirstPaint = 50;  // ms
constexpr int waitingLimit = 150;    // ms
constexpr int popupRetry = 200;      // ms, between looks whether a popup has closed
// The palette waits for the first paint of the overlay under the pointer, at most this long.
constexpr int paletteHoldLimit = 100;  // ms

}  // namespace

QtOverlayPresenter::QtOverlayPresenter(OwnWindowTracking ownWindows, CompositorProbe compositor,
                                       KeyTranslator virtualKey, PointerResolver precisePointer)
    : ownWindows_(std::move(ownWindows)),
      compositor_(compositor ? std::move(compositor) : [] { return true; }),
      virtualKey_(std::move(virtualKey)),
      precisePointer_(std::move(precisePointer)) {
    auto reduceMotion = [setting = reduceMotion_] { return *setting && (*setting)(); };
    panelHost_ = std::make_unique<QtPanelHost>(compositor_);
    panels_ = std::make_unique<FloatingPanels>(*panelHost_, reduceMotion);
}

void QtOverlayPresenter::setReduceMotion(std::function<bool()> reduceMotion) {
    *reduceMotion_ = std::move(reduceMotion);
}

QtOverlayPresenter::~QtOverlayPresenter() {
    panels_.reset();
    if (auto observed = observed_.lock()) {
        observed->disconnectCapturesChanged(capturesConnection_);
    }
    closeWindows();
    closeWindows(std::exchange(prepared_, {}));
}

void QtOverlayPresenter::closeWindows() {
    closeWindows(std::exchange(windows_, {}));
}

void QtOverlayPresenter::closeWindows(const std::vector<OverlayWindow*>& windows) {
    for (OverlayWindow* window : windows) {
        std::erase(shaped_, window);
        if (ownWindows_) {
            ownWindows_(std::uint32_t(window->winId()), false);
        }
        window->setKey(false);
        window->hide();
        // Later: present may run inside an event handler of one of these windows.
        window->deleteLater();
    }
}

OverlayWindow* QtOverlayPresenter::makeWindow(const DisplayGeometry& display) {
    auto* window = new OverlayWindow(display, controller_, host());
    if (blankReporting_) {
        std::weak_ptr<int> alive = alive_;
        // Without a compositor a mapped overlay is never see-through.
        window->setBlankReporting([this, alive](std::uint32_t id, bool blank) {
            if (!alive.expired() && (!blank || !frozen_)) {
                blankReporting_(id, blank);
            }
        });
    }
    return window;
}

OverlayViewHost QtOverlayPresenter::host() {
    std::weak_ptr<int> alive = alive_;
    return {[this, alive](OverlayView& view) {
                if (alive.expired()) {
                    return;
                }
                for (OverlayWindow* window : windows_) {
                    if (&window->overlay() == &view) {
                        takeKeyboard(window);
                    }
                }
            },
            virtualKey_, precisePointer_, [setting = reduceMotion_] { return *setting && (*setting)(); }};
}

void QtOverlayPresenter::present(const std::vector<DisplayGeometry>& displays, PresenterPort& controller) {
    mainThread_.check("QtOverlayPresenter::present");
    std::vector<OverlayWindow*> previous = std::exchange(windows_, {});
    const bool sameController = controller_.lock().get() == &controller;
    // Shown windows first: a prepared one only stands in where none is up already.
    previous.insert(previous.end(), prepared_.begin(), prepared_.end());
    prepared_.clear();
    controller_ = controller.weakPresenterPort();
    if (observed_.lock().get() != &controller) {
        if (auto observed = observed_.lock()) {
            observed->disconnectCapturesChanged(capturesConnection_);
        }
        observed_ = controller_;
        // Without a compositor the overlays show the captures: a live frame of a display shows at
        // once, not only with the next pointer move over it.
        std::weak_ptr<int> alive = alive_;
        capturesConnection_ = controller.onCapturesChanged([this, alive] {
            if (alive.expired() || !frozen_) {
                return;
            }
            for (OverlayWindow* window : windows_) {
                window->overlay().redraw();
            }
        });
    }
    frozen_ = !compositor_();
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
            window = makeWindow(display);
            created.push_back(window);
        }
        window->overlay().setFrozenBackground(frozen_);
        windows_.push_back(window);
    }
    closeWindows(previous);
    setInteractive(controller.passShowing() && controller.currentTool() != Tool::imageOverlay);
    std::vector<OverlayWindow*> hidden;
    for (OverlayWindow* window : windows_) {
        if (ownWindows_ && std::find(created.begin(), created.end(), window) != created.end()) {
            ownWindows_(std::uint32_t(window->winId()), true);
        }
        if (window->isHidden()) {
            hidden.push_back(window);
        }
    }
    // Mapping a translucent window of a whole display keeps the X server and the compositor busy for
    // tens of milliseconds: the one under the pointer goes first, the others a moment after it has
    // painted. Opaque overlays show the capture and go together.
    waiting_.clear();
    OverlayWindow* first = nullptr;
    if (!frozen_ && hidden.size() > 1) {
        const QPoint pointer = QCursor::pos();
        auto under = std::find_if(hidden.begin(), hidden.end(),
                                  [&](OverlayWindow* w) { return w->QWidget::geometry().contains(pointer); });
        first = under != hidden.end() ? *under : nullptr;
    }
    holdPalette(first);
    for (OverlayWindow* window : hidden) {
        if (first && window != first) {
            waiting_.push_back(window);
        } else {
            show(window);
        }
    }
    if (!waiting_.empty()) {
        std::weak_ptr<int> alive = alive_;
        auto later = [this, alive] {
            if (!alive.expired()) {
                this->showWaiting();
            }
        };
        first->afterNextPaint([later] { QTimer::singleShot(afterFirstPaint, later); });
        QTimer::singleShot(waitingLimit, later);
    }
    restack();
}

void QtOverlayPresenter::show(OverlayWindow* window) {
    window->show();
    // Qt asks for a repaint of a window it shows on a later turn, after the window's first paint: one
    // more paint of a whole (4K) window. Asked for now, it is part of that first paint.
    QCoreApplication::sendPostedEvents(window, QEvent::UpdateLater);
    QCoreApplication::sendPostedEvents(&window->overlay(), QEvent::UpdateLater);
    restack();
}

bool QtOverlayPresenter::ownsPopup(const QWidget* popup) const {
    for (const QWidget* w = popup->parentWidget(); w; w = w->parentWidget()) {
        if (std::find(windows_.begin(), windows_.end(), w) != windows_.end()) {
            return true;
        }
    }
    return false;
}

bool QtOverlayPresenter::waitForPopup(void (QtOverlayPresenter::*again)()) {
    const QWidget* popup = QApplication::activePopupWidget();
    if (!popup || (passRunning() && !ownsPopup(popup))) {
        return false;
    }
    std::weak_ptr<int> alive = alive_;
    QTimer::singleShot(popupRetry, [this, alive, again] {
        if (!alive.expired()) {
            (this->*again)();
        }
    });
    return true;
}

void QtOverlayPresenter::showWaiting() {
    if (!waiting_.empty() && waitForPopup(&QtOverlayPresenter::showWaiting)) {
        return;
    }
    for (const QPointer<OverlayWindow>& window : std::exchange(waiting_, {})) {
        if (window && window->isHidden() &&
            std::find(windows_.begin(), windows_.end(), window.data()) != windows_.end()) {
            show(window);
        }
    }
}

void QtOverlayPresenter::prepare(const std::vector<DisplayGeometry>& displays, PresenterPort& controller) {
    mainThread_.check("QtOverlayPresenter::prepare");
    if (controller_.lock().get() != &controller) {
        if (!windows_.empty()) {
            return;  // the windows up belong to another controller: the next present makes its own
        }
        closeWindows(std::exchange(prepared_, {}));
        controller_ = controller.weakPresenterPort();
    }
    auto over = [](const std::vector<OverlayWindow*>& windows, const DisplayGeometry& display) {
        return std::any_of(windows.begin(), windows.end(),
                           [&](OverlayWindow* w) { return w->geometry() == display; });
    };
    std::vector<OverlayWindow*> kept;
    std::vector<OverlayWindow*> gone;
    for (OverlayWindow* window : prepared_) {
        const DisplayGeometry& g = window->geometry();
        const bool listed = std::find(displays.begin(), displays.end(), g) != displays.end();
        (listed && !over(windows_, g) && !over(kept, g) ? kept : gone).push_back(window);
    }
    closeWindows(gone);
    for (const DisplayGeometry& display : displays) {
        if (over(windows_, display) || over(kept, display)) {
            continue;
        }
        OverlayWindow* window = makeWindow(display);
        if (ownWindows_) {
            ownWindows_(std::uint32_t(window->winId()), true);
        }
        // The first show would make the backing store and clear it, in fresh memory, while the user
        // waits.
        if (QBackingStore* store = window->backingStore()) {
            store->resize(window->size());
            store->beginPaint(QRect(QPoint(), window->size()));
            store->endPaint();
        }
        kept.push_back(window);
    }
    prepared_ = std::move(kept);
    panels_->prepare();
    if (!labelsDrawn_ && !prepared_.empty()) {
        // A label drawn once off screen: the first pass would shape its first text and render its
        // glyphs.
        labelsDrawn_ = true;
        DimensionLabelView label(nullptr);
        label.update("0123456789 × 0123456789 pt px", false, std::nullopt, false);
        label.resize(label.sizeHint().expandedTo(QSize(160, 20)));
        QImage image(label.size(), QImage::Format_ARGB32_Premultiplied);
        label.render(&image);
    }
}

void QtOverlayPresenter::setInteractive(bool interactive) {
    mainThread_.check("QtOverlayPresenter::setInteractive");
    interactive_ = interactive;
    // A pass that lets the pointer through (the image tool) keeps the keyboard, so that its keys and
    // Escape still work; without a compositor its overlays show a frozen screen, which must not pass
    // clicks to the live windows it hides.
    const bool pass = passRunning();
    for (OverlayWindow* window : windows_) {
        window->setClickThrough(!interactive && !(pass && frozen_), inputPassThrough_);
        if (!interactive && !pass) {
            window->setKey(false);
        }
    }
    updateVisibility();
    restack();
}

bool QtOverlayPresenter::passRunning() const {
    auto controller = controller_.lock();
    return controller && controller->passShowing();
}

void QtOverlayPresenter::restack() {
    // Reference images above the overlays, the panels above everything, so they are never covered.
    std::vector<QWidget*> order;
    for (OverlayWindow* window : windows_) {
        if (window->isVisible()) {
            order.push_back(window);
        }
    }
    if (windowsAbove_) {
        for (QWidget* window : windowsAbove_()) {
            order.push_back(window);
        }
    }
    for (QWidget* window : panels_->shownWindows()) {
        order.push_back(window);
    }
    if (!stacking_) {
        for (QWidget* window : order) {
            window->raise();
        }
        return;
    }
    std::vector<std::uint32_t> ids;
    ids.reserve(order.size());
    for (QWidget* window : order) {
        ids.push_back(std::uint32_t(window->winId()));
    }
    stacking_(ids);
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
        pass = controller->passShowing();
        for (const Selection& s : session.selections()) {
            pinned = pinned || s.pinned;
        }
    }
    bool shown = false;
    bool waiting = false;
    for (OverlayWindow* window : windows_) {
        bool keep = pass || (pinned && window->overlay().frozenBackground());
        if (pass) {
            unshape(window);
        } else if (shaping_) {
            // Only the drawn pixels show; the desktop around them stays live.
            window->overlay().setFrozenBackground(false);
            std::vector<QRect> pixels = window->overlay().drawnPixels();
            keep = !pixels.empty();
            if (keep) {
                shaping_(std::uint32_t(window->winId()), pixels);
                if (std::find(shaped_.begin(), shaped_.end(), window) == shaped_.end()) {
                    shaped_.push_back(window);
                }
            }
        }
        if (keep && window->isHidden() && (waiting || waitForPopup(&QtOverlayPresenter::updateVisibility))) {
            waiting = true;
        } else if (keep && window->isHidden()) {
            window->show();
            shown = true;
        } else if (!keep && !window->isHidden()) {
            window->hide();
        }
    }
    if (shown) {
        restack();
    }
}

void QtOverlayPresenter::setWindowShaping(WindowShaping shaping) {
    shaping_ = std::move(shaping);
}

void QtOverlayPresenter::unshape(OverlayWindow* window) {
    auto it = std::find(shaped_.begin(), shaped_.end(), window);
    if (it == shaped_.end()) {
        return;
    }
    shaped_.erase(it);
    shaping_(std::uint32_t(window->winId()), std::nullopt);
}

void QtOverlayPresenter::compositorChanged(bool running) {
    mainThread_.check("QtOverlayPresenter::compositorChanged");
    if (running == !frozen_) {
        return;
    }
    frozen_ = !running;
    if (frozen_) {
        for (OverlayWindow* window : windows_) {
            window->forgetBlank();
        }
    }
    bool pass = interactive_;
    if (auto controller = controller_.lock(); controller && !pass) {
        pass = controller->passShowing();
    }
    for (OverlayWindow* window : windows_) {
        if (running) {
            unshape(window);
        }
        // During a pass the capture stands in for the transparency; after it nothing true can be shown.
        window->overlay().setFrozenBackground(frozen_ && pass);
        if (running && window->isHidden()) {
            window->show();
        }
    }
    // A frozen screen during an image-tool pass must take the clicks; a transparent one lets them by.
    setInteractive(interactive_);
    refresh();
}

void QtOverlayPresenter::refresh() {
    mainThread_.check("QtOverlayPresenter::refresh");
    updateVisibility();
    for (OverlayWindow* window : windows_) {
        window->overlay().redraw();
    }
    if (auto controller = controller_.lock()) {
        panels_->refresh(*controller);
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
    if (interactive_ || passRunning()) {
        if (taker->isKey()) {
            return;
        }
        taker->setKey(true);
    }
    restack();
}

void QtOverlayPresenter::holdPalette(OverlayWindow* first) {
    if (!first) {
        const QPoint pointer = QCursor::pos();
        for (OverlayWindow* window : windows_) {
            if (window->QWidget::geometry().contains(pointer)) {
                first = window;
            }
        }
    }
    if (!first) {
        return;
    }
    const int hold = ++paletteHold_;
    std::weak_ptr<int> alive = alive_;
    auto release = [this, alive, hold] {
        if (!alive.expired() && hold == paletteHold_) {
            releasePalette();
        }
    };
    first->afterNextPaint(release);
    QTimer::singleShot(paletteHoldLimit, release);
    paletteHeld_ = true;
}

void QtOverlayPresenter::releasePalette() {
    paletteHeld_ = false;
    auto wanted = std::exchange(paletteWanted_, {});
    if (!wanted.expired() && passRunning()) {
        showPaletteNow(wanted);
    }
}

void QtOverlayPresenter::showPalette(PresenterPort& controller) {
    mainThread_.check("QtOverlayPresenter::showPalette");
    // Shown and animated now, it would hold up the overlay's first paint, which the user waits for.
    if (paletteHeld_) {
        paletteWanted_ = controller.weakPresenterPort();
        return;
    }
    showPaletteNow(controller.weakPresenterPort());
}

void QtOverlayPresenter::showPaletteNow(const std::weak_ptr<PresenterPort>& controller) {
    if (auto area = visibleFrameAt(QCursor::pos())) {
        panels_->showPalette(controller, *area);
    }
}

void QtOverlayPresenter::showTolerancePanel(PresenterPort& controller) {
    mainThread_.check("QtOverlayPresenter::showTolerancePanel");
    const QPoint at = QtCoordinates::current().toQt(controller.session().cursor()).toPoint();
    if (auto area = visibleFrameAt(at)) {
        panels_->showTolerancePanel(controller.weakPresenterPort(), *area);
    }
}

void QtOverlayPresenter::hidePalette() {
    mainThread_.check("QtOverlayPresenter::hidePalette");
    paletteWanted_.reset();
    panels_->hidePalette();
}

void QtOverlayPresenter::hideTolerancePanel() {
    mainThread_.check("QtOverlayPresenter::hideTolerancePanel");
    panels_->hideTolerancePanel();
}

void QtOverlayPresenter::setPaletteSuppressed(bool suppressed) {
    mainThread_.check("QtOverlayPresenter::setPaletteSuppressed");
    panels_->setPaletteSuppressed(suppressed);
}

Rect QtOverlayPresenter::paletteFrame() const {
    return panels_->paletteFrame();
}

}  // namespace kalbex
