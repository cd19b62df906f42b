#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "core/ThreadAffinity.h"
#include "designtool/AccessibleApplications.h"
#include "designtool/BackgroundRunning.h"
#include "platform/Services.h"

namespace kalbex {

// The frontmost application with its process, where the desktop does not tell the process: the
// accessibility tree is asked on the reading thread. With a desktop list of windows (`windows`,
// Wayland's foreign toplevels) the window in front is the list's, and its process is that of the
// application with a frame of the window's title, looked up only when the window is the design tool.
// Without one (`windows` null) the application whose frame is active when a pass begins is taken,
// before our overlays take the keys; a switch during the pass then goes unseen.
// Main thread, but for the lookups, which run through `runner` on the thread the reads use.
class AccessibleFrontmost final : public FrontmostApplicationProviding {
  public:
    using Recognition = std::function<std::optional<std::string>(const ActiveWindowFacts&)>;
    // Everything given outlives this object, and `listing` any work it queued on `runner`.
    AccessibleFrontmost(const FrontmostApplicationProviding* windows,
                        std::shared_ptr<AccessibleApplicationListing> listing, Recognition recognise,
                        BackgroundRunning& runner);

    // A pass begins: without a list of windows, the active frame is looked for now.
    void passStarting();
    // Runs `then` on the main thread once frontmostApplication() knows what it can: at once where
    // nothing needs looking up, else after the lookup (also when `token` stops it).
    void resolve(std::stop_token token, std::function<void()> then);

    std::optional<FrontmostApplication> frontmostApplication() const override;

  private:
    struct Found {
        std::uint64_t window = 0;
        std::optional<int> processID;
    };

    const FrontmostApplicationProviding* windows_;
    std::shared_ptr<AccessibleApplicationListing> listing_;
    Recognition recognise_;
    BackgroundRunning& runner_;
    std::optional<Found> found_;                       // the process behind a listed window
    std::optional<FrontmostApplication> activeFrame_;  // without a list: as the pass began
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    ThreadAffinity affinity_;
};

}  // namespace kalbex
