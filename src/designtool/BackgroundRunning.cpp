#include "designtool/BackgroundRunning.h"

#include <thread>
#include <utility>

namespace kalbex {

void ThreadBackgroundRunner::run(std::function<void(std::stop_token)> work, std::stop_token token) {
    std::thread([work = std::move(work), token = std::move(token)] { work(token); }).detach();
}

}  // namespace kalbex
