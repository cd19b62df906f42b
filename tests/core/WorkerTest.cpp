#include "core/Worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace kalbex {
namespace {

using namespace std::chrono_literals;

// A main queue that worker threads post to and the test thread drains, blocking until work arrives.
class BlockingQueue final : public MainQueue {
  public:
    void post(std::function<void()> work) override {
        {
            std::lock_guard lock(mutex_);
            items_.push_back(std::move(work));
        }
        arrived_.notify_all();
    }

    void runNext() {
        std::function<void()> work;
        {
            std::unique_lock lock(mutex_);
            arrived_.wait(lock, [this] { return !items_.empty(); });
            work = std::move(items_.front());
            items_.pop_front();
        }
        work();
    }

    std::size_t pending() {
        std::lock_guard lock(mutex_);
        return items_.size();
    }

  private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::function<void()>> items_;
};

// Lets one thread wait until another has reached a given point.
class Flag {
  public:
    void set() {
        {
            std::lock_guard lock(mutex_);
            set_ = true;
        }
        cv_.notify_all();
    }
    // False when the flag was not set within the time (a broken worker fails instead of hanging).
    bool wait(std::chrono::milliseconds limit = 10s) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, limit, [this] { return set_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool set_ = false;
};

// Blocks the calling thread until the token fires (true) or the time is up (false); no polling.
bool waitForStop(std::stop_token token, std::chrono::milliseconds limit = 10s) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    cv.wait_for(lock, token, limit, [] { return false; });
    return token.stop_requested();
}

TEST(Worker, RunsJobsOffTheCallingThreadAndPostsWhatTheyAnswer) {
    BlockingQueue queue;
    Worker worker(queue);
    std::vector<int> order;
    std::atomic<bool> sameThread{false};
    const auto caller = std::this_thread::get_id();

    // One thread runs the jobs in order: once the last answer is in, the silent job has finished too.
    worker.run([&](std::stop_token) -> std::function<void()> {
        sameThread = sameThread || std::this_thread::get_id() == caller;
        return {};
    });
    for (int i = 0; i < 5; ++i) {
        worker.run([&, i](std::stop_token) -> std::function<void()> {
            sameThread = sameThread || std::this_thread::get_id() == caller;
            return [&order, i] { order.push_back(i); };
        });
    }
    for (int i = 0; i < 5; ++i) {
        queue.runNext();
    }

    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_FALSE(sameThread);
    EXPECT_EQ(queue.pending(), 0u) << "a job that answers nothing posts nothing";
}

TEST(Worker, RunsAsManyJobsAtOnceAsItHasThreads) {
    BlockingQueue queue;
    Worker worker(queue, 2);
    Flag first;
    Flag second;
    std::atomic<int> met{0};

    // Each job waits for the other: they only both get through when they run side by side.
    worker.run([&](std::stop_token) -> std::function<void()> {
        first.set();
        met += second.wait() ? 1 : 0;
        return [] {};
    });
    worker.run([&](std::stop_token) -> std::function<void()> {
        second.set();
        met += first.wait() ? 1 : 0;
        return [] {};
    });
    queue.runNext();
    queue.runNext();

    EXPECT_EQ(met, 2);
}

TEST(Worker, TheCallersTokenReachesTheJob) {
    BlockingQueue queue;
    Worker worker(queue);
    std::stop_source before;
    before.request_stop();
    std::stop_source during;
    Flag started;
    bool stoppedBefore = false;
    bool stoppedDuring = false;

    worker.run(
        [&](std::stop_token token) -> std::function<void()> {
            return [stopped = token.stop_requested(), &stoppedBefore] { stoppedBefore = stopped; };
        },
        before.get_token());
    worker.run(
        [&](std::stop_token token) -> std::function<void()> {
            started.set();
            return [stopped = waitForStop(token), &stoppedDuring] { stoppedDuring = stopped; };
        },
        during.get_token());
    queue.runNext();
    ASSERT_TRUE(started.wait());
    during.request_stop();
    queue.runNext();

    EXPECT_TRUE(stoppedBefore) << "a token stopped before the job started";
    EXPECT_TRUE(stoppedDuring) << "a token stopped while the job waited on it";
}

TEST(Worker, DestructionStopsTheRunningJobWaitsForItAndPostsNothingAfter) {
    BlockingQueue queue;
    Flag started;
    std::atomic<bool> sawStop{false};
    std::atomic<bool> finished{false};
    bool answered = false;
    {
        Worker worker(queue);
        worker.run([&](std::stop_token token) -> std::function<void()> {
            started.set();
            // Only the destruction fires this token; the job then takes a while longer and answers
            // after the destruction began.
            sawStop = waitForStop(token);
            std::this_thread::sleep_for(50ms);
            finished = true;
            return [&] { answered = true; };
        });
        ASSERT_TRUE(started.wait());
    }

    EXPECT_TRUE(sawStop);
    EXPECT_TRUE(finished) << "the destructor returned before the job";
    EXPECT_EQ(queue.pending(), 0u);
    EXPECT_FALSE(answered);
}

TEST(Worker, JobsNotStartedAtDestructionNeverRun) {
    BlockingQueue queue;
    Flag started;
    std::atomic<int> ran{0};
    {
        Worker worker(queue);
        worker.run([&](std::stop_token token) -> std::function<void()> {
            started.set();
            waitForStop(token);
            return {};
        });
        for (int i = 0; i < 3; ++i) {
            worker.run([&](std::stop_token) -> std::function<void()> {
                ++ran;
                return [] {};
            });
        }
        ASSERT_TRUE(started.wait());
    }

    EXPECT_EQ(ran, 0);
    EXPECT_EQ(queue.pending(), 0u);
}

}  // namespace
}  // namespace kalbex
