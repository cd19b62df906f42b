/*
 * Makes the tool palette and the tolerance panel, ties their widgets to a port and shows them on
 * surfaces the host supplies. Each panel is a bundle of scheduler, window, panel logic and
 * wrapper, built once by makePalette() or makeTolerance() and reused. Showing connects the window
 * to the given port and fills in its values before the panel logic puts it up. User input travels
 * back from the window's callbacks to the port, which is locked on each call and may be gone by
 * then.
 */
#include "overlay/qt/FloatingPanels.h"

#include <QGuiApplication>
#include <QImage>

#include "platform/qt/QtCoordinates.h"

namespace kalbex {

// Member order matters: destruction runs backwards, so the wrapper goes before the panel it calls
// and the panel before the scheduler it was given.
struct FloatingPanels::Palette {
    MainPresentationScheduler scheduler;
    std::unique_ptr<ToolPaletteWindow> window;
    std::unique_ptr<ToolPalettePanel> panel;
    std::unique_ptr<PresentedToolPalette> wrapper;
};

struct FloatingPanels::Tolerance {
    MainPresentationScheduler scheduler;
    std::unique_ptr<TolerancePanelWindow> window;
    std::unique_ptr<TolerancePanel> panel;
    std::unique_ptr<PresentedToolPalette> wrapper;
};

std::optional<Rect> visibleFrameAt(QPoint qtPoint) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty()) {
        return std::nullopt;
    }
    // Stays the choice when the point lies on no screen, such as in a gap between displays of
    // different heights.
    QScreen* screen = screens.front();
    for (QScreen* s : screens) {
        if (s->geometry().contains(qtPoint)) {
            screen = s;
            break;
        }
    }
    // The search uses the full geometry, so a pointer over a desktop bar still finds its screen;
    // the result leaves such bars out.
    return QtCoordinates::current().toGlobal(QRectF(screen->availableGeometry()));
}

void connectPalette(ToolPaletteWindow& window, std::weak_ptr<PanelPort> port) {
    std::weak_ptr<PanelPort> weak = std::move(port);
    window.select = [weak](Tool tool) {
        auto c = weak.lock();
        if (!c) {
            return;
        }
        // Tools and actions are matched by raw value; a tool without a matching action does
        // nothing.
        if (auto action = actionFromRaw(rawValue(tool))) {
            c->perform(*action);
        }
    };
    window.hover = [weak](bool hovered) {
        if (auto c = weak.lock()) {
            c->setPaletteHovered(hovered);
        }
    };
}

void connectTolerance(TolerancePanelWindow& window, std::weak_ptr<PanelPort> port) {
    std::weak_ptr<PanelPort> weak = std::move(port);
    window.adjust = [weak](int steps) {
        if (auto c = weak.lock()) {
            c->stepTolerance(steps);
        }
    };
}

void showTools(ToolPaletteWindow& window, const PanelPort& port) {
    const Shortcuts& shortcuts = port.preferenceValues().shortcuts;
    // Filled by position in allTools, so it needs a slot for every tool in that list.
    std::array<std::string, 7> tips;
    for (std::size_t i = 0; i < allTools.size(); ++i) {
        auto binding = shortcuts.find(rawValue(allTools[i]));
        tips[i] =
            paletteToolTip(allTools[i], binding == shortcuts.end() ? "" : linuxDisplayText(binding->second));
    }
    window.setTools(port.currentTool(), tips);
}

FloatingPanels::FloatingPanels(PanelHost& host, std::function<bool()> reduceMotion)
    : host_(host), reduceMotion_(std::move(reduceMotion)) {}

FloatingPanels::~FloatingPanels() {
    // What refers to a window's surface goes first, then the surface, then the window.
    if (palette_) {
        palette_->wrapper.reset();
        palette_->panel.reset();
        // The window still exists here and is destroyed later with the palette_ member, so the
        // host gets a live reference to let go of.
        host_.release(*palette_->window);
    }
    if (tolerance_) {
        tolerance_->wrapper.reset();
        tolerance_->panel.reset();
        host_.release(*tolerance_->window);
    }
}

FloatingPanel::Environment FloatingPanels::environment() const {
    // The coordinates are looked up on each call, not captured, so a frame is converted with those
    // current at that moment.
    return {[](const Rect& frame) { return QtCoordinates::current().toQt(frame).toAlignedRect(); },
            [&host = host_] { return host.compositing(); }, reduceMotion_};
}

void FloatingPanels::prepare() {
    makePalette();
    makeTolerance();
    // The image is thrown away; the painting is what counts. Reveal is put back to 0 afterwards,
    // so this belongs before the palette is shown.
    QImage image(palette_->window->size(), QImage::Format_ARGB32_Premultiplied);
    palette_->window->setReveal(1);
    palette_->window->render(&image);
    palette_->window->setReveal(0);
}

void FloatingPanels::makePalette() {
    if (palette_) {
        return;
    }
    palette_ = std::make_unique<Palette>();
    Palette& p = *palette_;
    p.window = std::make_unique<ToolPaletteWindow>(animator_, environment());
    PanelSurface& surface = host_.surfaceFor(*p.window);
    p.panel = std::make_unique<ToolPalettePanel>(surface, p.scheduler);
    // The raw panel pointer in the callback stays valid because the destructor resets the wrapper
    // before the panel.
    p.wrapper =
        std::make_unique<PresentedToolPalette>(p.panel->presentation(), surface, animator_, reduceMotion_,
                                               [panel = p.panel.get()] { panel->didHide(); });
}

void FloatingPanels::makeTolerance() {
    if (tolerance_) {
        return;
    }
    tolerance_ = std::make_unique<Tolerance>();
    Tolerance& t = *tolerance_;
    t.window = std::make_unique<TolerancePanelWindow>(animator_, environment());
    PanelSurface& surface = host_.surfaceFor(*t.window);
    // Reads tolerancePort_ when called. The panel is made once but may be shown for another port
    // later, and a captured port would go stale.
    auto hoverReport = [this](bool hovered) {
        if (auto c = tolerancePort_.lock()) {
            c->setPaletteHovered(hovered);
        }
    };
    auto didLeave = [this] {
        if (auto c = tolerancePort_.lock()) {
            c->setPaletteHovered(false);
        }
    };
    t.panel = std::make_unique<TolerancePanel>(surface, t.scheduler, hoverReport, didLeave);
    t.wrapper =
        std::make_unique<PresentedToolPalette>(t.panel->presentation(), surface, animator_, reduceMotion_,
                                               [panel = t.panel.get()] { panel->didHide(); });
    // Hover goes through the panel logic, which was given hoverReport, and not straight to the
    // port as the palette's does.
    t.window->hover = [panel = t.panel.get()](bool hovered) { panel->hover(hovered); };
}

void FloatingPanels::showPalette(const std::weak_ptr<PanelPort>& port, const Rect& area) {
    // The locked pointer also keeps the port alive until the panel is up.
    auto shown = port.lock();
    if (!shown) {
        return;
    }
    makePalette();
    // Repeated on every show, replacing the callbacks, so a reused window reports to the latest
    // port.
    connectPalette(*palette_->window, port);
    refresh(*shown);
    palette_->panel->show(area);
}

void FloatingPanels::hidePalette() {
    if (palette_) {
        palette_->panel->hide();
    }
}

void FloatingPanels::setPaletteSuppressed(bool suppressed) {
    if (palette_) {
        palette_->panel->setSuppressed(suppressed);
    }
}

void FloatingPanels::showTolerancePanel(const std::weak_ptr<PanelPort>& port, const Rect& area) {
    auto shown = port.lock();
    if (!shown) {
        return;
    }
    makeTolerance();
    // Set before show(), so that hover reports from this showing reach the new port.
    tolerancePort_ = port;
    connectTolerance(*tolerance_->window, port);
    // Set directly, because refresh() skips this panel while it is not visible.
    tolerance_->window->setTolerance(shown->preferenceValues().tolerance);
    tolerance_->panel->show(area);
    host_.changed(*tolerance_->window);
}

void FloatingPanels::hideTolerancePanel() {
    if (tolerance_) {
        tolerance_->panel->hide();
    }
}

Rect FloatingPanels::paletteFrame() const {
    if (!palette_ || !host_.shown(*palette_->window)) {
        return {};
    }
    return QtCoordinates::current().toGlobal(QRectF(palette_->window->geometry()));
}

void FloatingPanels::refresh(const PanelPort& port) {
    // The palette is refreshed even while hidden, the tolerance panel only while visible;
    // showTolerancePanel() sets its value again on the next show.
    if (palette_) {
        showTools(*palette_->window, port);
        host_.changed(*palette_->window);
    }
    if (tolerance_ && tolerance_->panel->presentation().visible()) {
        tolerance_->window->setTolerance(port.preferenceValues().tolerance);
        host_.changed(*tolerance_->window);
    }
}

std::vector<QWidget*> FloatingPanels::shownWindows() const {
    std::vector<QWidget*> shown;
    if (palette_ && palette_->window->isVisible()) {
        shown.push_back(palette_->window.get());
    }
    if (tolerance_ && tolerance_->window->isVisible()) {
        shown.push_back(tolerance_->window.get());
    }
    return shown;
}

ToolPaletteWindow* FloatingPanels::paletteWindow() const {
    // Null until the palette is first made, by prepare() or a show; the three accessors below
    // behave alike.
    return palette_ ? palette_->window.get() : nullptr;
}

TolerancePanelWindow* FloatingPanels::toleranceWindow() const {
    return tolerance_ ? tolerance_->window.get() : nullptr;
}

ToolPalettePanel* FloatingPanels::palette() const {
    return palette_ ? palette_->panel.get() : nullptr;
}

TolerancePanel* FloatingPanels::tolerance() const {
    return tolerance_ ? tolerance_->panel.get() : nullptr;
}

}  // namespace kalbex
