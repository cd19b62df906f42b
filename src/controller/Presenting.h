#pragma once

// The windows the controller drives. They get the controller by reference and hold it weakly.

#include <vector>

#include "core/DisplayGeometry.h"
#include "core/Geometry.h"

namespace kalbex {

class AppController;

class OverlayPresenting {
  public:
    virtual ~OverlayPresenting() = default;
    virtual void present(const std::vector<DisplayGeometry>& displays, AppController& controller) = 0;
    virtual void setInteractive(bool interactive) = 0;
    virtual void refresh() = 0;
    virtual void displayNow() = 0;
    virtual void focusWindow(Point at) = 0;
    virtual void showPalette(AppController& controller) = 0;
    virtual void showTolerancePanel(AppController& controller) = 0;
    virtual void hidePalette() = 0;
    virtual void hideTolerancePanel() = 0;
    virtual void setPaletteSuppressed(bool suppressed) = 0;
    // The palette window's frame; the null rectangle (all zero) when there is no palette.
    virtual Rect paletteFrame() const = 0;
};

class SettingsPresenting {
  public:
    virtual ~SettingsPresenting() = default;
    virtual bool hasAnchor() const = 0;
    virtual bool isShown() const = 0;
    virtual void show(AppController& controller) = 0;
    virtual void close() = 0;
};

}  // namespace kalbex
