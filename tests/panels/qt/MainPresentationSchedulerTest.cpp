/*
 * Checks the real scheduler on a running event loop: delayed actions run after the caller has
 * returned, not before their delay, and not after a cancel or the scheduler's end. Each test
 * schedules something, then lets waitUntil() poll until a flag or count set by an action shows
 * that it ran. To prove that something did not run, a later action serves as the marker.
 */
#include "panels/qt/MainPresentationScheduler.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <filesystem>

#include "platform/x11/support/TestDesktop.h"

namespace kalbex {
namespace {

using test::waitUntil;
using namespace std::chrono_literals;

TEST(MainPresentationScheduler, AZeroDelayRunsAfterTheCallerReturns) {
    MainPresentationScheduler scheduler;
    bool ran = false;
    auto operation = scheduler.schedule(0s, [&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(operation->isPending());
    EXPECT_TRUE(waitUntil([&] { return ran; }));
    EXPECT_FALSE(operation->isPending());
    operation->cancel();  // after it ran: harmless
    operation->cancel();
}

TEST(MainPresentationScheduler, WaitsForTheDelayAndKeepsRunningWhenTheOperationIsDropped) {
    MainPresentationScheduler scheduler;
    QElapsedTimer clock;
    clock.start();
    qint64 ranAfter = -1;
    // The returned operation is dropped at once, so the scheduler itself has to keep the wait
    // going. The -1 set above stands for not having run.
    scheduler.schedule(60ms, [&] { ranAfter = clock.elapsed(); });
    EXPECT_TRUE(waitUntil([&] { return ranAfter >= 0; }));
    EXPECT_GE(ranAfter, 60);
}

TEST(MainPresentationScheduler, ACancelledOperationNeverRuns) {
    MainPresentationScheduler scheduler;
    bool cancelledRan = false;
    bool laterRan = false;
    auto cancelledAtOnce = scheduler.schedule(0s, [&] { cancelledRan = true; });
    // Margins wide enough that a starved event loop still runs the cancelling step first.
    auto cancelledWhileWaiting = scheduler.schedule(200ms, [&] { cancelledRan = true; });
    cancelledAtOnce->cancel();
    // Runs on an early turn, well before the 200 ms are over; the step at 300 ms then shows that
    // the cancelled one's time has passed.
    scheduler.schedule(0s, [&] { cancelledWhileWaiting->cancel(); });
    scheduler.schedule(300ms, [&] { laterRan = true; });
    EXPECT_TRUE(waitUntil([&] { return laterRan; }));
    EXPECT_FALSE(cancelledRan);
    EXPECT_FALSE(cancelledWhileWaiting->isPending());
}

TEST(MainPresentationScheduler, AnActionMayScheduleTheNextStep) {
    MainPresentationScheduler scheduler;
    std::vector<int> steps;
    std::shared_ptr<ScheduledOperation> first;
    std::shared_ptr<ScheduledOperation> second;
    first = scheduler.schedule(0s, [&] {
        steps.push_back(1);
        // Reading `first` here works because the action runs only after schedule() has returned
        // and the assignment is done.
        EXPECT_FALSE(first->isPending());
        second = scheduler.schedule(0s, [&] { steps.push_back(2); });
    });
    EXPECT_TRUE(waitUntil([&] { return steps.size() == 2; }));
    EXPECT_EQ(steps, (std::vector<int>{1, 2}));
}

TEST(MainPresentationScheduler, NothingRunsOnceTheSchedulerIsGone) {
    bool ran = false;
    bool marker = false;
    auto scheduler = std::make_unique<MainPresentationScheduler>();
    auto operation = scheduler->schedule(0s, [&] { ran = true; });
    // The operation is still waiting, and the test's pointer keeps it alive beyond its scheduler,
    // so cancelling it at the end must still work.
    scheduler.reset();
    MainPresentationScheduler other;
    other.schedule(20ms, [&] { marker = true; });
    EXPECT_TRUE(waitUntil([&] { return marker; }));
    EXPECT_FALSE(ran);
    operation->cancel();
}

// Each wait holds a timer file of the system while it lasts: none is left open afterwards.
TEST(MainPresentationScheduler, WaitsThatEndedLeaveNoOpenFiles) {
    auto openFiles = [] {
        // Listing the directory opens a descriptor of its own, which appears in both counts and so
        // cancels out.
        auto files = std::filesystem::directory_iterator("/proc/self/fd");
        return std::distance(begin(files), end(files));
    };
    auto before = openFiles();
    {
        MainPresentationScheduler scheduler;
        int ran = 0;
        for (int i = 0; i < 3; ++i) {
            scheduler.schedule(1ms, [&] { ++ran; });
        }
        scheduler.schedule(10s, [] {})->cancel();
        // Still waiting when the scope ends, so the count also covers a wait that the scheduler's
        // destruction has to close, besides those that ran or were cancelled.
        scheduler.schedule(10s, [] {});
        EXPECT_TRUE(waitUntil([&] { return ran == 3; }));
    }
    EXPECT_EQ(openFiles(), before);
}

}  // namespace
}  // namespace kalbex
