#pragma once

#include "panels/PanelSurface.h"

namespace kalbex {

class FloatingPanel;

// Where the floating panels show: as Qt windows of their own, or in surfaces a host makes for their
// widgets (a Wayland subsurface over the pass's overlay). Main thread only.
class PanelHost {
  public:
    virtual ~PanelHost() = default;
    // Whether the panels are blended over what is below them (glass) or drawn opaque.
    virtual bool compositing() const = 0;
    // The surface that shows `panel`, asked for once when the panel is made; it lives as long as the
    // panel.
    virtual PanelSurface& surfaceFor(FloatingPanel& panel) = 0;
    // Whether `panel` is on screen now.
    virtual bool shown(const FloatingPanel& panel) const = 0;
    // Something other than the panel's own input changed its picture (the tool, a value).
    virtual void changed(FloatingPanel& panel) = 0;
    // The panel goes: its surface, which refers to it, goes first.
    virtual void release(FloatingPanel& panel) = 0;
};

}  // namespace kalbex
