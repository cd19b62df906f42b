/*
 * Checks the life of a single delayed action: it is pending until it is fired or cancelled, and
 * whichever comes first settles it. The stop source attached to it stands for the wait behind the
 * action, which a cancel stops and a firing leaves alone.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stop_token>

#include "panels/PresentationScheduling.h"

using namespace kalbex;

TEST(ScheduledOperation, CancelBeforeFiringPreventsTheActionAndStopsTheWait) {
    int runs = 0;
    ScheduledOperation op([&] { ++runs; });
    std::stop_source wait;
    op.attachTask(wait);
    op.cancel();
    EXPECT_TRUE(wait.stop_requested());
    EXPECT_FALSE(op.isPending());
    op.fire();  // a wait that ended anyway runs nothing
    EXPECT_EQ(runs, 0);
}

TEST(ScheduledOperation, FiresOnceAndLaterCancelsAreHarmless) {
    int runs = 0;
    ScheduledOperation op([&] { ++runs; });
    std::stop_source wait;
    op.attachTask(wait);
    op.fire();
    op.fire();
    op.cancel();
    op.cancel();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(wait.stop_requested());  // the finished wait is not touched
}

TEST(ScheduledOperation, ActionSeesTheOperationAlreadyEmptied) {
    // Made empty first, because the real action has to capture the pointer to its own operation.
    auto op = std::make_shared<ScheduledOperation>(nullptr);
    bool pendingInside = true;
    int chained = 0;
    std::shared_ptr<ScheduledOperation> next;
    *op = ScheduledOperation([&] {
        // The operation is emptied before its action runs, so the action can already schedule a
        // successor.
        pendingInside = op->isPending();
        next = std::make_shared<ScheduledOperation>([&] { ++chained; });
    });
    op->fire();
    EXPECT_FALSE(pendingInside);
    ASSERT_TRUE(next);
    next->fire();
    EXPECT_EQ(chained, 1);
}

TEST(ScheduledOperation, TaskAttachedAfterCancelIsStoppedAtOnce) {
    ScheduledOperation op([] {});
    op.cancel();
    std::stop_source wait;
    op.attachTask(wait);
    EXPECT_TRUE(wait.stop_requested());
}
