#pragma once

#include <QObject>

#include "panels/PresentationScheduling.h"

namespace kalbex {

// Delayed steps on Qt's main loop: one wait per operation on the boot-time clock, which keeps
// counting while the computer sleeps (a zero delay is a zero timer: the next turn of the loop).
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
