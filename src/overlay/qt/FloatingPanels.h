#pragma once

#include <QScreen>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "controller/Presenting.h"
#include "core/Geometry.h"
#include "overlay/qt/PanelHost.h"
#include "panels/TolerancePanel.h"
#include "panels/ToolPalette.h"
#include "panels/ToolPalettePresentation.h"
#include "panels/qt/MainPresentationScheduler.h"
#include "panels/qt/StandardPresentationAnimator.h"
#include "panels/qt/TolerancePanelWindow.h"
#include "panels/qt/ToolPaletteWindow.h"

namespace kalbex {

// A presenter's floating panels: the tool palette and the tolerance panel, each made on its first
// show and kept, shown wherever the host puts them. Their callbacks hold the port weakly. Main
// thread only.
class FloatingPanels {
  public:
    // `host` outlives the panels.
    FloatingPanels(PanelHost& host, std::function<bool()> reduceMotion);
    ~FloatingPanels();
    FloatingPanels(const FloatingPanels&) = delete;
    FloatingPanels& operator=(const FloatingPanels&) = delete;

    // Makes both panels ahead of the first pass, hidden, and draws the palette once off screen: the
    // first pass would otherwise make the windows and read the icons while the user waits.
    void prepare();

    // `area` is where the panel goes, global points: the usable area of the display under the pointer.
    void showPalette(const std::weak_ptr<PanelPort>& port, const Rect& area);
    void hidePalette();
    void setPaletteSuppressed(bool suppressed);
    void showTolerancePanel(const std::weak_ptr<PanelPort>& port, const Rect& area);
    void hideTolerancePanel();
    // Null while the palette is not on screen.
    Rect paletteFrame() const;

    // The current tool, shortcuts and tolerance, as the port has them now.
    void refresh(const PanelPort& port);
    // The panels' windows shown now, bottom to top (none where the host shows them otherwise).
    std::vector<QWidget*> shownWindows() const;

    ToolPaletteWindow* paletteWindow() const;
    TolerancePanelWindow* toleranceWindow() const;
    ToolPalettePanel* palette() const;
    TolerancePanel* tolerance() const;

  private:
    struct Palette;
    struct Tolerance;
    FloatingPanel::Environment environment() const;
    void makePalette();
    void makeTolerance();

    PanelHost& host_;
    std::function<bool()> reduceMotion_;
    StandardPresentationAnimator animator_;
    std::weak_ptr<PanelPort> tolerancePort_;
    std::unique_ptr<Palette> palette_;
    std::unique_ptr<Tolerance> tolerance_;
};

// The usable area of the screen containing `qtPoint` (the first screen when none does), in global
// points; absent when there is no screen.
std::optional<Rect> visibleFrameAt(QPoint qtPoint);

// What the panels' widgets do to the port and show of it, wherever the widgets are hosted.
void connectPalette(ToolPaletteWindow& window, std::weak_ptr<PanelPort> port);
void connectTolerance(TolerancePanelWindow& window, std::weak_ptr<PanelPort> port);
// The current tool and each tool's tip with its shortcut.
void showTools(ToolPaletteWindow& window, const PanelPort& port);

}  // namespace kalbex
