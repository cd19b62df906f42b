/*
 * Checks that a handler may connect and disconnect others while the signal is being emitted.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/Signal.h"

using namespace kalbex;

TEST(Signal, ChangesDuringEmissionTakeEffectAsDocumented) {
    Signal<int> changed;
    std::vector<int> calls;
    Signal<int>::Connection second = 0;
    Signal<int>::Connection late = 0;
    changed.connect([&](int v) {
        calls.push_back(v);
        changed.disconnect(second);  // an observer going away in reaction to the change
        if (late == 0) {
            late = changed.connect([&](int w) { calls.push_back(100 + w); });
        }
    });
    second = changed.connect([&](int v) { calls.push_back(-v); });
    changed.emit(1);
    // No -1, as the second handler was removed before its turn, and no 101, as a handler added
    // during an emission first runs at the next.
    EXPECT_EQ(calls, (std::vector<int>{1}));
    changed.emit(2);
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 102}));
    changed.disconnect(late);
    EXPECT_EQ(changed.connectionCount(), 1u);
}
