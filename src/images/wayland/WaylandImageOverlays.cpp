/*
 * Wires the clipboard reader, scheduler, animator and windowing together and puts the image
 * controller on top of them.
 */
#include "images/wayland/WaylandImageOverlays.h"

namespace kalbex {

WaylandImageOverlays::WaylandImageOverlays(WaylandConnection& connection, WaylandOverlayRoleMaking role,
                                           WaylandImageOverlayWindowing::Desktop desktop,
                                           std::weak_ptr<WaylandClipboard> clipboard,
                                           std::function<void(bool)> lendKeyboard)
    : reader_(std::move(clipboard), std::move(lendKeyboard)),
      windowing_(connection, std::move(role), std::move(desktop), animator_),
      controller_(std::make_unique<ImageOverlayController>(reader_, scheduler_, animator_, windowing_)) {}

WaylandImageOverlays::~WaylandImageOverlays() {
    // The controller goes while the reader, scheduler, animator and windowing it was given still
    // exist.
    controller_.reset();
}

}  // namespace kalbex
