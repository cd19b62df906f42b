#pragma once

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/DisplayGeometry.h"
#include "core/Measurement.h"
#include "core/ThreadAffinity.h"
#include "designtool/AccessibilityElement.h"
#include "designtool/BackgroundRunning.h"
#include "designtool/FigmaAccessibilitySnapshot.h"
#include "designtool/MonotonicClock.h"
#include "platform/Services.h"

namespace kalbex {

// The identifier the design tool is recognised by. The desktop layer maps the tool's window class to it.
inline constexpr std::string_view figmaBundleIdentifier = "com.figma.Desktop";

class AccessibilityTrust {
  public:
    virtual ~AccessibilityTrust() = default;
    // Whether this program may read other applications' accessibility trees. With `prompt` the desktop
    // offers the user to grant access when it is missing. Main thread.
    virtual bool isProcessTrusted(bool prompt) = 0;
};

class FigmaSnapshotReading {
  public:
    virtual ~FigmaSnapshotReading() = default;
    // Blocking; called on a background thread.
    virtual FigmaAccessibilitySnapshot read(int processID) = 0;
};

// Reads through the desktop's accessibility interface with the real clock.
class FigmaSnapshotReader final : public FigmaSnapshotReading {
  public:
    FigmaSnapshotReader(std::shared_ptr<Accessibility> accessibility,
                        std::shared_ptr<const MonotonicClock> clock)
        : accessibility_(std::move(accessibility)), clock_(std::move(clock)) {}
    FigmaAccessibilitySnapshot read(int processID) override {
        return FigmaAccessibilitySnapshot::read(*accessibility_, *clock_, processID);
    }

  private:
    std::shared_ptr<Accessibility> accessibility_;
    std::shared_ptr<const MonotonicClock> clock_;
};

// The selected layer on screen: its outline found on exactly one display, in global points. Absent when
// no display or more than one shows it. Pure; runs in the background.
std::optional<CanvasReference> findReference(const std::vector<CapturedDisplay>& captures,
                                             const CanvasTransform& transform, Size designSize,
                                             std::stop_token token = {});

// Whether measurements of this pass are given in the design tool's canvas pixels, and the status line
// saying why or why not. The facilities must outlive this object and any read it started; once it is
// destroyed, a read still running completes nobody.
class FigmaContext final : public FigmaContextProviding {
  public:
    FigmaContext(const FrontmostApplicationProviding& frontmost, AccessibilityTrust& trust,
                 const DisplayDiscovering& displays, std::shared_ptr<FigmaSnapshotReading> reader,
                 BackgroundRunning& runner);

    void context(std::vector<CapturedDisplay> captures, std::stop_token token,
                 std::function<void(FigmaContextResult)> completion) override;

  private:
    struct Read;
    void snapshotRead(std::shared_ptr<Read> read);
    void finish(std::shared_ptr<Read> read, std::optional<CanvasTransform> transform,
                std::optional<CanvasReference> reference);
    bool stillFrontmost(const Read& read) const;

    const FrontmostApplicationProviding& frontmost_;
    AccessibilityTrust& trust_;
    const DisplayDiscovering& displays_;
    std::shared_ptr<FigmaSnapshotReading> reader_;
    BackgroundRunning& runner_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    ThreadAffinity affinity_;
};

}  // namespace kalbex
