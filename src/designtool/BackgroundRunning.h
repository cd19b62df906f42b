#pragma once

#include <functional>
#include <stop_token>

namespace kalbex {

// Runs pure work off the main thread at user-initiated priority. The work runs exactly once and receives
// the caller's token, which it polls where it can stop early; it hands its result back itself (through
// the main queue).
class BackgroundRunning {
  public:
    virtual ~BackgroundRunning() = default;
    virtual void run(std::function<void(std::stop_token)> work, std::stop_token token) = 0;
};

// One detached thread per piece of work: the work here is rare (once a pass) and short.
class ThreadBackgroundRunner final : public BackgroundRunning {
  public:
    void run(std::function<void(std::stop_token)> work, std::stop_token token) override;
};

}  // namespace kalbex
