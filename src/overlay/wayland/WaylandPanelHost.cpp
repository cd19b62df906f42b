/*
 * Keeps one surface per floating panel, made the first time surfaceFor() is asked and found again
 * by the panel's address. Calls for a panel without an entry do nothing or answer false, so only
 * surfaceFor() creates one, and release() ends it.
 */
#include "overlay/wayland/WaylandPanelHost.h"

#include <algorithm>

#include "platform/wayland/WaylandConnection.h"

namespace kalbex {

WaylandPanelHost::WaylandPanelHost(WaylandConnection& connection, WaylandOverlayAt overlayAt)
    : connection_(connection), overlayAt_(std::move(overlayAt)) {}

WaylandPanelHost::~WaylandPanelHost() = default;

PanelSurface& WaylandPanelHost::surfaceFor(FloatingPanel& panel) {
    if (WaylandPanelSurface* made = surfaceOf(panel)) {
        return *made;
    }
    // The surface lives on the heap, so the reference returned stays valid while the vector grows,
    // until release() of this panel.
    surfaces_.push_back(std::make_unique<WaylandPanelSurface>(
        connection_, [this] { return connection_.subcompositor(); }, panel, overlayAt_));
    return *surfaces_.back();
}

WaylandPanelSurface* WaylandPanelHost::surfaceOf(const FloatingPanel& panel) const {
    auto found = std::find_if(surfaces_.begin(), surfaces_.end(),
                              [&panel](const auto& s) { return &s->panel() == &panel; });
    return found == surfaces_.end() ? nullptr : found->get();
}

bool WaylandPanelHost::shown(const FloatingPanel& panel) const {
    WaylandPanelSurface* surface = surfaceOf(panel);
    return surface && surface->shown();
}

void WaylandPanelHost::changed(FloatingPanel& panel) {
    if (WaylandPanelSurface* surface = surfaceOf(panel)) {
        surface->changed();
    }
}

void WaylandPanelHost::release(FloatingPanel& panel) {
    std::erase_if(surfaces_, [&panel](const auto& s) { return &s->panel() == &panel; });
}

void WaylandPanelHost::raise() {
    for (const auto& surface : surfaces_) {
        surface->raise();
    }
}

WaylandOverlayInput::PointerTarget* WaylandPanelHost::targetOf(wl_surface* surface) const {
    // A panel that is ordered out keeps its entry with a null surface, which a null argument would
    // match.
    if (!surface) {
        return nullptr;
    }
    for (const auto& s : surfaces_) {
        if (s->surface() == surface) {
            return s.get();
        }
    }
    return nullptr;
}

}  // namespace kalbex
