#pragma once

// The tool palette at the bottom of the display under the pointer: which tools it offers and how
// they read, where it sits, and when it shows and hides. Main thread only.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/Geometry.h"
#include "core/Measurement.h"
#include "panels/PanelSurface.h"
#include "panels/PresentationScheduling.h"
#include "panels/ToolPalettePresentation.h"

namespace kalbex {

namespace ToolPaletteLayout {

inline constexpr double width = 502;
inline constexpr double height = 72;
// Above the bottom of the display's usable area.
inline constexpr double bottomGap = 20;
// The glass inside the window, the slots inside the glass.
inline constexpr double glassInset = 8;
inline constexpr double glassRadius = 28;
inline constexpr double contentInset = 5;
inline constexpr double slotWidth = 68;
inline constexpr double slotRadius = 23;

// Centred at the bottom of `visibleFrame` (global points, y up).
Rect frame(const Rect& visibleFrame);
// The button of the tool at `index` (0 to 6) within the window, from its top-left corner.
Rect slot(int index);

}  // namespace ToolPaletteLayout

// The name a palette button shows and speaks ("Distance", "H-guide", …).
std::string_view paletteToolName(Tool tool);

// The button's tool tip: name, the tool's shortcut as the desktop writes it, and the Space hint. A
// tool without a shortcut leaves the shortcut out.
std::string paletteToolTip(Tool tool, std::string_view shortcutLabel);

// How the highlight reaches a newly selected tool: not animated at the first selection or when the
// selection stays; a fade at its new place with reduced motion; a slide otherwise.
struct SelectionMove {
    enum class Kind { none, fade, slide };
    Kind kind = Kind::none;
    std::optional<PresentationAnimation> animation;
};
SelectionMove selectionMove(std::optional<Tool> previous, Tool selected, bool reduceMotion);

class ToolPalettePanel {
  public:
    ToolPalettePanel(PanelSurface& surface, PresentationScheduling& scheduler);
    ToolPalettePanel(const ToolPalettePanel&) = delete;
    ToolPalettePanel& operator=(const ToolPalettePanel&) = delete;

    ToolPalettePresentation& presentation() { return presentation_; }

    // Places the palette on the display whose usable area is `visibleFrame` and brings it up; the
    // content is revealed on the next turn of the main loop unless a newer request came first.
    void show(const Rect& visibleFrame);
    // Space held: hidden; released: back at once where it was.
    void setSuppressed(bool suppressed);
    void hide();
    // The end of a hide animation: the window goes unless a show came in meanwhile.
    void didHide();

  private:
    PanelSurface& surface_;
    PresentationScheduling& scheduler_;
    int presentationGeneration_ = 0;
    // Put up by show() and not yet revealed.
    bool revealPending_ = false;
    ToolPalettePresentation presentation_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace kalbex
