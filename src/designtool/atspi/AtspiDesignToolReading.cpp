#include "designtool/AccessibleFrontmost.h"
#include "designtool/DesignToolReading.h"
#include "designtool/DesignToolRecognition.h"
#include "designtool/FigmaContext.h"
#include "designtool/atspi/AccessibilityBusTrust.h"
#include "designtool/atspi/AtspiAccessibility.h"
#include "platform/qt/QtCoordinates.h"

namespace kalbex {

namespace {

// The design tool's tree over AT-SPI, read on a thread of its own.
class AtspiDesignToolReading final : public DesignToolReading {
  public:
    AtspiDesignToolReading(const FrontmostApplicationProviding& frontmost, const DisplayDiscovering& displays,
                           MainQueue& mainQueue)
        : runner_(mainQueue), accessibility_(std::make_shared<AtspiAccessibility>()) {
        accessibility_->setScreens(QtCoordinates::currentScreens());
        context_ = std::make_unique<FigmaContext>(
            frontmost, trust_, displays,
            std::make_shared<FigmaSnapshotReader>(accessibility_, std::make_shared<SteadyClock>()), runner_);
    }
    void context(std::vector<CapturedDisplay> captures, std::stop_token token,
                 std::function<void(FigmaContextResult)> completion) override {
        context_->context(std::move(captures), std::move(token), std::move(completion));
    }
    void displaysChanged() override { accessibility_->setScreens(QtCoordinates::currentScreens()); }

  private:
    // Declared first: the context, whose reads run on it, goes before it.
    WorkerBackgroundRunner runner_;
    AccessibilityBusTrust trust_;
    std::shared_ptr<AtspiAccessibility> accessibility_;
    std::unique_ptr<FigmaContext> context_;
};

// The same reader where the process behind the window in front is found in the tree first, on the
// reading thread, before the context is read.
class AtspiWindowDesignToolReading final : public DesignToolReading {
  public:
    AtspiWindowDesignToolReading(const FrontmostApplicationProviding* windows,
                                 const DisplayDiscovering& displays, MainQueue& mainQueue)
        : runner_(mainQueue),
          accessibility_(std::make_shared<AtspiAccessibility>()),
          frontmost_(windows, accessibility_, designToolIdentifier, runner_) {
        accessibility_->setScreens(QtCoordinates::currentScreens());
        context_ = std::make_unique<FigmaContext>(
            frontmost_, trust_, displays,
            std::make_shared<FigmaSnapshotReader>(accessibility_, std::make_shared<SteadyClock>()), runner_);
    }
    void context(std::vector<CapturedDisplay> captures, std::stop_token token,
                 std::function<void(FigmaContextResult)> completion) override {
        frontmost_.resolve(token, [this, alive = std::weak_ptr<int>(alive_), captures = std::move(captures),
                                   token, completion = std::move(completion)]() mutable {
            if (!alive.expired()) {
                context_->context(std::move(captures), token, std::move(completion));
            }
        });
    }
    void displaysChanged() override { accessibility_->setScreens(QtCoordinates::currentScreens()); }
    // Our connection may hear of new outputs before Qt's screens do: the screens are taken as each pass
    // begins.
    void passStarting() override {
        accessibility_->setScreens(QtCoordinates::currentScreens());
        frontmost_.passStarting();
    }

  private:
    // Declared first: what queues work on it goes before it.
    WorkerBackgroundRunner runner_;
    AccessibilityBusTrust trust_;
    std::shared_ptr<AtspiAccessibility> accessibility_;
    AccessibleFrontmost frontmost_;
    std::unique_ptr<FigmaContext> context_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace

std::shared_ptr<DesignToolReading> makeDesignToolReading(const FrontmostApplicationProviding& frontmost,
                                                         const DisplayDiscovering& displays,
                                                         MainQueue& mainQueue) {
    return std::make_shared<AtspiDesignToolReading>(frontmost, displays, mainQueue);
}

std::shared_ptr<DesignToolReading> makeDesignToolReadingByWindow(const FrontmostApplicationProviding* windows,
                                                                 const DisplayDiscovering& displays,
                                                                 MainQueue& mainQueue) {
    return std::make_shared<AtspiWindowDesignToolReading>(windows, displays, mainQueue);
}

}  // namespace kalbex
