#pragma once

#include <QObject>

#include "panels/PresentationScheduling.h"

namespace kalbex {

// Delayed steps on Qt's main loop: one precise single-shot QTimer (monotonic clock) per operation.
// Operations still waiting when the scheduler goes away never run.
class MainPresentationScheduler : public PresentationScheduling {
  public:
    MainPresentationScheduler();
    ~MainPresentationScheduler() override;

    std::shared_ptr<ScheduledOperation> schedule(std::chrono::duration<double> delay,
                                                 std::function<void()> action) override;

  private:
    QObject context_;
};

}  // namespace kalbex
