/*
 * Runs the worker on real threads and uses the test thread as the one that receives answers. A job
 * runs on a worker thread and may return a function; that function lands in the queue, and the
 * test executes it with runNext(). Flags hold jobs at known points, so that the order of events
 * does not depend on timing.
 */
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

#include "support/Threads.h"

namespace kalbex {
namespace {

using namespace std::chrono_literals;
using namespace testing_threads;

TEST(Worker, RunsJobsOffTheCallingThreadAndPostsWhatTheyAnswer) {
    BlockingQueue queue;
    Worker worker(queue);
    // Needs no lock: the jobs only hand on its address, and the pushes happen inside the answers
    // that runNext() executes.
    std::vector<int> order;
    std::atomic<bool> sameThread{false};
    const auto caller = std::this_thread::get_id();

    // One thread runs the jobs in order: once the last answer is in, the silent job has finished too.
    worker.run([&](std::stop_token) -> std::function<void()> {
        sameThread = sameThread || std::this_thread::get_id() == caller;
        return {};
    });
    for (int i = 0; i < 5; ++i) {
        // `i` is captured by value because the loop has moved on by the time the job runs.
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
        // Each job sets its own flag before it waits for the other's. On a single thread the first
        // job would hold that thread while waiting for one that cannot start, so `met` could not
        // reach 2.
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
    // Without this wait the stop could come before the second job starts, and the test would only
    // repeat the first case.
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
        // The inner scope destroys the worker while the queue, the flag and the results the job
        // writes to are still alive.
        Worker worker(queue);
        worker.run([&](std::stop_token token) -> std::function<void()> {
            started.set();
            // Only the destruction fires this token; the job then takes a while longer and answers
            // after the destruction began.
            sawStop = waitForStop(token);
            // Widens the gap between stop and end, so a destructor that did not wait would be
            // caught with `finished` still false.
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
        // Occupies the worker's single thread until destruction, which keeps the three counting
        // jobs queued behind it.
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
