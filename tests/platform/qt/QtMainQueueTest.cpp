/*
 * Posts work from the main thread and from a second one, and checks that both pieces run on the
 * main thread in posting order.
 */
#include "platform/qt/QtMainQueue.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/x11/support/TestDesktop.h"

namespace kalbex {
namespace {

using test::waitUntil;

TEST(QtMainQueue, RunsPostedWorkLaterOnTheMainThreadInOrder) {
    QtMainQueue queue;
    std::vector<int> order;
    std::thread::id mainThread = std::this_thread::get_id();
    std::thread::id ranOn;
    queue.post([&] { order.push_back(1); });
    EXPECT_TRUE(order.empty());
    std::thread poster([&] {
        queue.post([&] {
            ranOn = std::this_thread::get_id();
            order.push_back(2);
        });
    });
    // Once joined, the second piece is sure to be queued before the wait starts.
    poster.join();
    EXPECT_TRUE(waitUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(ranOn, mainThread);
}

}  // namespace
}  // namespace kalbex
