#pragma once

#include <QObject>
#include <functional>

#include "platform/Services.h"

namespace kalbex {

// Posts work to a later turn of the Qt event loop of the thread that created the queue (the main
// thread). post() may be called from any thread while the queue exists; work still waiting when
// the queue is destroyed is dropped.
class QtMainQueue : public MainQueue {
  public:
    QtMainQueue();
    ~QtMainQueue() override;

    void post(std::function<void()> work) override;

  private:
    QObject context_;
};

}  // namespace kalbex
