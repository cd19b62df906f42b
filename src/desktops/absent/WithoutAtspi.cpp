// Built in place of the AT-SPI reader when the build leaves it out.

#include "designtool/DesignToolReading.h"
#include "platform/NullServices.h"

namespace kalbex {

namespace {

// Answers design-tool requests without reading any tree: both factories ignore their arguments and
// return a new instance, which hands each context request, with its completion, to the null
// service it holds.
class UnreadDesignTool final : public DesignToolReading {
  public:
    void context(std::vector<CapturedDisplay> captures, std::stop_token token,
                 std::function<void(FigmaContextResult)> completion) override {
        none_.context(std::move(captures), std::move(token), std::move(completion));
    }
    // No screen placements are kept here, so a display change leaves nothing to update.
    void displaysChanged() override {}

  private:
    NoDesignToolContext none_;
};

}  // namespace

std::shared_ptr<DesignToolReading> makeDesignToolReading(const FrontmostApplicationProviding&,
                                                         const DisplayDiscovering&, MainQueue&) {
    return std::make_shared<UnreadDesignTool>();
}

// The Wayland platform passes null when the compositor offers no window list; the pointer is never
// read here.
std::shared_ptr<DesignToolReading> makeDesignToolReadingByWindow(const FrontmostApplicationProviding*,
                                                                 const DisplayDiscovering&, MainQueue&) {
    return std::make_shared<UnreadDesignTool>();
}

}  // namespace kalbex
