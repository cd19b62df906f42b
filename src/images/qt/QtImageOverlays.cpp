/*
 * Builds the controller on the reader, scheduler, animator and windowing, and destroys it before
 * any of them.
 */
#include "images/qt/QtImageOverlays.h"

namespace kalbex {

QtImageOverlays::QtImageOverlays(std::function<bool()> compositing)
    : windowing_(animator_, std::move(compositing)),
      controller_(std::make_unique<ImageOverlayController>(reader_, scheduler_, animator_, windowing_)) {}

QtImageOverlays::~QtImageOverlays() {
    controller_.reset();
}

}  // namespace kalbex
