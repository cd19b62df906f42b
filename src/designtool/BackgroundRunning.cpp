/*
 * Hands the work and its token on to the worker's thread, moving both in.
 */
#include "designtool/BackgroundRunning.h"

#include <utility>

namespace kalbex {

void WorkerBackgroundRunner::run(std::function<std::function<void()>(std::stop_token)> work,
                                 std::stop_token token) {
    worker_.run(std::move(work), std::move(token));
}

}  // namespace kalbex
