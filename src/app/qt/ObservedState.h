#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "controller/Presenting.h"
#include "core/Signal.h"

namespace kalbex {

// A settings widget's hold on the controller and its connections to the change signals of the
// controller, its session and its preferences. The controller is held weakly; the connections are
// dropped with this object, and only while the controller (which owns what emits them) still lives.
class ObservedState {
  public:
    explicit ObservedState(std::weak_ptr<SettingsPort> controller) : controller_(std::move(controller)) {}
    ObservedState(const ObservedState&) = delete;
    ObservedState& operator=(const ObservedState&) = delete;
    ~ObservedState() {
        if (controller_.lock()) {
            for (auto& disconnect : disconnects_) {
                disconnect();
            }
        }
    }

    std::shared_ptr<SettingsPort> controller() const { return controller_.lock(); }

    void observe(Signal<>& signal, std::function<void()> changed) {
        const auto id = signal.connect(std::move(changed));
        disconnects_.push_back([&signal, id] { signal.disconnect(id); });
    }

  private:
    std::weak_ptr<SettingsPort> controller_;
    std::vector<std::function<void()>> disconnects_;
};

}  // namespace kalbex
