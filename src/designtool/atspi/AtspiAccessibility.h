#pragma once

#include <memory>
#include <vector>

#include "designtool/AccessibilityElement.h"
#include "designtool/AccessibleApplications.h"
#include "platform/qt/QtCoordinates.h"

namespace kalbex {

// The accessibility elements of other applications over AT-SPI (libatspi), in the attribute names the
// design-tool walk speaks. libatspi is not thread-safe: every element call happens on the one thread
// that made the first call (the design tool's reading thread), and any other thread stops the program.
// Positions and sizes come in the walk's accessibility coordinates: points, origin at the top-left of
// the primary screen, y down.
class AtspiAccessibility final : public Accessibility, public AccessibleApplicationListing {
  public:
    AtspiAccessibility();
    ~AtspiAccessibility() override;
    AtspiAccessibility(const AtspiAccessibility&) = delete;
    AtspiAccessibility& operator=(const AtspiAccessibility&) = delete;

    // The screens extents are converted with, primary first; any thread (the main thread knows them).
    void setScreens(std::vector<ScreenPlacement> screens);

    // The application registered on the accessibility bus with this process id; null when there is
    // no bus or no such application. The reading thread.
    AccessibilityElementRef applicationElement(int processID) override;
    // The applications registered on the bus with their top-level frames, as many as a quarter of a
    // second allows. The reading thread.
    std::vector<AccessibleApplication> applications() override;

    struct Shared;

  private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace kalbex
