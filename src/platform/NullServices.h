#pragma once

// The services a desktop family goes without, in one place. Each does the least that keeps a pass
// correct without it, and says why it is null where it is used.

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/Services.h"

namespace kalbex {

// Every family: Linux has no alignment haptic.
class SilentAlignmentFeedback : public AlignmentFeedbackProviding {
  public:
    void performAlignment() override {}
};

// Every family: distributions update the program through their packages; it never checks by itself.
class DistributionUpdates : public SoftwareUpdating {
  public:
    bool canCheckForUpdates() const override { return false; }
    void checkForUpdates() override {}
};

// Wayland (wlroots): a client cannot take a key for the whole desktop; the compositor's own binding
// runs `kalbex --activate`, so there is nothing to register and nothing is refused.
class CompositorShortcut : public ShortcutRegistering {
  public:
    bool registerHotKey(std::uint16_t, std::uint32_t, std::function<void()>) override { return true; }
    void unregister() override {}
    bool registersItself() const override { return false; }
};

// Where the design tool's accessibility tree cannot be read (a build without AT-SPI): every pass
// measures screen units.
class NoDesignToolContext : public FigmaContextProviding {
  public:
    void context(std::vector<CapturedDisplay>, std::stop_token,
                 std::function<void(FigmaContextResult)> completion) override {
        completion({std::nullopt, "Screen pixels"});
    }
};

// Wayland: the compositor's screen copy has our own overlays in it, so the pass measures the screen as
// it was when it started; no live frames come.
class NoLiveCapture : public LiveScreenCapturing {
  public:
    void start(std::vector<DisplayGeometry>, std::function<void(CapturedDisplay)>,
               std::function<void(Failure)>,
               std::function<void(std::optional<Failure>)> completion) override {
        completion(std::nullopt);
    }
    void stop() override {}
    bool live() const override { return false; }
};

}  // namespace kalbex
