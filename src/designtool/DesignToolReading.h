#pragma once

#include <memory>

#include "core/MainQueue.h"
#include "platform/Services.h"

namespace kalbex {

// The design-tool context of a pass, read through the desktop's accessibility tree. A build without
// an accessibility reader makes one that always answers "Screen pixels".
class DesignToolReading : public FigmaContextProviding {
  public:
    // The displays changed: positions in the tree are converted with the new ones.
    virtual void displaysChanged() = 0;
};

// `frontmost` and `displays` outlive what is made.
std::shared_ptr<DesignToolReading> makeDesignToolReading(const FrontmostApplicationProviding& frontmost,
                                                         const DisplayDiscovering& displays,
                                                         MainQueue& mainQueue);

}  // namespace kalbex
