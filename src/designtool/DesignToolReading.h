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
    // A pass begins, before our overlays take the keys: a reader that finds the window in front
    // itself looks now.
    virtual void passStarting() {}
};

// `frontmost` and `displays` outlive what is made.
std::shared_ptr<DesignToolReading> makeDesignToolReading(const FrontmostApplicationProviding& frontmost,
                                                         const DisplayDiscovering& displays,
                                                         MainQueue& mainQueue);

// Where the desktop lists its windows but tells no process (`windows`: Wayland's foreign toplevels),
// or tells nothing (null: the accessibility tree's active frame counts), the reader finds the design
// tool's application in the tree. `windows` and `displays` outlive what is made.
std::shared_ptr<DesignToolReading> makeDesignToolReadingByWindow(const FrontmostApplicationProviding* windows,
                                                                 const DisplayDiscovering& displays,
                                                                 MainQueue& mainQueue);

}  // namespace kalbex
