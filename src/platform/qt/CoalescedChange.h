#pragma once

#include <QObject>
#include <functional>

namespace kalbex {

// One change of the display configuration arrives as several signals or events; the observer hears of
// it once, on a later turn of the loop, when the platform has described all of it. Main thread only.
class CoalescedChange {
  public:
    // Replaces any earlier observer; an empty one hears nothing.
    void observe(std::function<void()> changed) { changed_ = std::move(changed); }
    void schedule();

  private:
    QObject context_;
    std::function<void()> changed_;
    bool pending_ = false;
};

}  // namespace kalbex
