#pragma once

#include <functional>
#include <stop_token>

#include "core/MainQueue.h"
#include "core/Worker.h"

namespace kalbex {

// Runs pure work off the main thread at user-initiated priority. The work runs exactly once and receives
// the caller's token, which it polls where it can stop early; it answers what is to run on the main
// thread with its result (nothing when empty), and the runner posts that to the main queue.
class BackgroundRunning {
  public:
    virtual ~BackgroundRunning() = default;
    virtual void run(std::function<std::function<void()>(std::stop_token)> work, std::stop_token token) = 0;
};

// One thread of its own: the work here is rare (once a pass) and short, and the accessibility reads,
// which are not thread-safe, stay on one thread. Once the runner is being destroyed nothing more
// reaches the main queue.
class WorkerBackgroundRunner final : public BackgroundRunning {
  public:
    explicit WorkerBackgroundRunner(MainQueue& mainQueue) : worker_(mainQueue) {}
    void run(std::function<std::function<void()>(std::stop_token)> work, std::stop_token token) override;

  private:
    Worker worker_;
};

}  // namespace kalbex
