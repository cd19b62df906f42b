/*
 * Tests how screen changes become frames, and how one frame at a time is handed over. Changes mark
 * the displays they touch; take() then returns the displays due at a given time, the area changed
 * on each, and when to ask again. Time is passed in as an argument, so the pacing tests run
 * without sleeping. A callback tells take() which displays still have a frame on its way, the
 * condition FrameDeliveryGate tracks between two threads.
 */
#include "platform/LiveFramePacing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/FrameDeliveryGate.h"

namespace kalbex {
namespace {

using namespace std::chrono_literals;
using Clock = LiveFramePacing::Clock;
using Area = LiveFramePacing::Area;

// Stands for displays with no delivery under way, so that time and changes alone decide what is
// due.
const auto idle = [](std::size_t) { return false; };

// Two displays side by side, the right one taller and lower, as RandR may place them.
LiveFramePacing sideBySide() {
    // The right display covers x 1920 to 4479 and y 200 to 1639, which leaves a strip above it
    // that belongs to no display.
    return LiveFramePacing({{0, 0, 1920, 1080}, {1920, 200, 2560, 1440}});
}

TEST(LiveFramePacing, AChangeMarksEveryDisplayItTouches) {
    struct Case {
        const char* what;
        Area area;
        bool left;
        bool right;
    };
    // Right and bottom edges are exclusive: 1900 + 20 = 1920 still lies on the left alone, and 0 +
    // 200 = 200 ends just above the right display. Its last pixel is (1920 + 2560 - 1, 200 + 1440
    // - 1) = (4479, 1639).
    const Case cases[] = {
        {"inside the left", {10, 10, 5, 5}, true, false},
        {"across the seam", {1900, 500, 40, 10}, true, true},
        {"ends on the seam", {1900, 500, 20, 10}, true, false},
        {"above the right, beside the left", {2000, 0, 100, 200}, false, false},
        {"last pixel of the right", {4479, 1639, 1, 1}, false, true},
        {"empty", {100, 100, 0, 50}, false, false},
        {"off the screen", {-50, -50, 40, 40}, false, false},
    };
    for (const Case& c : cases) {
        // A new object for each case, since marks stay until a frame is taken.
        LiveFramePacing pacing = sideBySide();
        pacing.changed(c.area);
        EXPECT_EQ(pacing.marked(0), c.left) << c.what;
        EXPECT_EQ(pacing.marked(1), c.right) << c.what;
    }
}

// A frame reads again only what changed: the bounds of the changes since the last frame, cut to
// each display.
TEST(LiveFramePacing, ADueDisplayComesWithTheBoundsOfItsChanges) {
    LiveFramePacing pacing = sideBySide();
    pacing.changed({10, 20, 5, 5});
    pacing.changed({100, 10, 10, 10});
    pacing.changed({1900, 500, 40, 10});
    // On the left the three changes span x 10 to 1940 and y 10 to 510; cut at 1920 that is 1910 by
    // 500. The right is touched by the third change alone, so its area starts at y 500 and not at
    // its top edge. Bounds are therefore kept per display, not cut from one common rectangle.
    auto due = pacing.take(LiveFramePacing::Clock::time_point{1h}, idle);
    ASSERT_EQ(due.displays, (std::vector<std::size_t>{0, 1}));
    ASSERT_EQ(due.changes.size(), 2u);
    const Area left = due.changes[0];
    EXPECT_EQ((std::vector<int>{left.x, left.y, left.width, left.height}),
              (std::vector<int>{10, 10, 1910, 500}));
    const Area right = due.changes[1];
    EXPECT_EQ((std::vector<int>{right.x, right.y, right.width, right.height}),
              (std::vector<int>{1920, 500, 20, 10}));

    // Marks the whole display without naming an area. The next take() is an hour later, so the
    // interval does not hold it back.
    pacing.changedDisplay(1);
    due = pacing.take(LiveFramePacing::Clock::time_point{2h}, idle);
    ASSERT_EQ(due.changes.size(), 1u);
    EXPECT_EQ(due.changes[0].x, 1920);
    EXPECT_EQ(due.changes[0].width, 2560);
    EXPECT_EQ(due.changes[0].height, 1440);
}

TEST(LiveFramePacing, NothingIsDueWhileNothingChanged) {
    LiveFramePacing pacing = sideBySide();
    const Clock::time_point t0{1h};
    for (auto t : {t0, t0 + 1s, t0 + 10s}) {
        auto due = pacing.take(t, idle);
        EXPECT_TRUE(due.displays.empty());
        EXPECT_FALSE(due.next) << "no timer without a change";
    }
}

TEST(LiveFramePacing, AFirstChangeIsCapturedAtOnceAndLaterOnesWaitForTheInterval) {
    LiveFramePacing pacing = sideBySide();
    const Clock::time_point t0{1h};
    pacing.changed({0, 0, 10, 10});
    EXPECT_EQ(pacing.take(t0, idle).displays, std::vector<std::size_t>{0});

    pacing.changed({0, 0, 10, 10});
    pacing.changed({5, 5, 10, 10});
    auto early = pacing.take(t0 + 10ms, idle);
    EXPECT_TRUE(early.displays.empty());
    ASSERT_TRUE(early.next);
    // The wait counts from the last frame at t0, not from the changes or from the early question
    // at 10 ms.
    EXPECT_EQ(*early.next, t0 + LiveFramePacing::minimumInterval);
    // Both changes in one frame, when it is due.
    EXPECT_EQ(pacing.take(*early.next, idle).displays, std::vector<std::size_t>{0});
    // The frame taken above cleared the mark, so even a second later nothing is due.
    EXPECT_TRUE(pacing.take(*early.next + 1s, idle).displays.empty());
}

TEST(LiveFramePacing, ADisplayWaitsForItsDeliveryWithoutHoldingBackTheOther) {
    LiveFramePacing pacing = sideBySide();
    const Clock::time_point t0{1h};
    bool leftDelivering = true;
    // The left display reports a delivery until the flag is cleared; the right one never does.
    auto delivering = [&](std::size_t i) { return i == 0 && leftDelivering; };
    pacing.changed({1900, 500, 40, 10});
    auto due = pacing.take(t0, delivering);
    EXPECT_EQ(due.displays, std::vector<std::size_t>{1});
    // A timer would wake the caller for nothing, as time alone cannot make the left display due.
    EXPECT_FALSE(due.next) << "the left waits for its delivery, not for time";
    EXPECT_TRUE(pacing.marked(0)) << "the change is kept for later";

    leftDelivering = false;
    // One millisecond is enough: the left has had no frame yet, and the right's frame at t0 does
    // not count against it.
    EXPECT_EQ(pacing.take(t0 + 1ms, delivering).displays, std::vector<std::size_t>{0});
}

// A window repainting at 60 Hz (and a burst of 100 changes in a second) gets at most 30 frames in
// any second, and its last change always reaches a frame.
TEST(LiveFramePacing, ChangesFasterThanThirtyASecondGiveThirtyFramesAndKeepTheLast) {
    for (auto period : {std::chrono::microseconds(16'667), std::chrono::microseconds(10'000)}) {
        LiveFramePacing pacing({{0, 0, 100, 100}});
        const Clock::time_point t0{1h};
        std::vector<Clock::time_point> frames;
        std::optional<Clock::time_point> timer;
        Clock::time_point lastChange;
        // Events in time order: the changes, and the timer the pacing asked for.
        Clock::time_point t = t0;
        // The loop header does not advance the counter, because a pass that serves the timer uses
        // up no change.
        for (int change = 0; change < 100;) {
            const Clock::time_point nextChange = t0 + change * period;
            // On a tie the timer goes first. It is cleared before take() runs, so that a new
            // request from this pass is kept.
            if (timer && *timer <= nextChange) {
                t = *timer;
                timer.reset();
            } else {
                t = lastChange = nextChange;
                pacing.changed({0, 0, 1, 1});
                ++change;
            }
            auto due = pacing.take(t, idle);
            if (!due.displays.empty()) {
                frames.push_back(t);
            }
            if (due.next) {
                timer = due.next;
            }
        }
        // After the last change only timers remain. Following them until take() asks for no more
        // lets a held-back final change reach its frame.
        while (timer) {
            auto due = pacing.take(*timer, idle);
            if (!due.displays.empty()) {
                frames.push_back(*timer);
            }
            timer = due.next;
        }
        ASSERT_FALSE(frames.empty());
        EXPECT_GE(frames.back(), lastChange) << "the last change has a frame of its own";
        // Frames i and i + 30 enclose 31 frames, so they must lie at least a second apart.
        // Checking each start catches a burst in any window, which an average would hide.
        for (std::size_t i = 0; i + 30 < frames.size(); ++i) {
            EXPECT_GE(frames[i + 30] - frames[i], 1s) << "31 frames within one second";
        }
        const auto span = std::chrono::duration<double>(frames.back() - frames.front()).count();
        // The lower limit keeps a pacing that is merely too slow from passing. It sits just under
        // thirty to leave room for changes that do not fall exactly on the interval.
        EXPECT_GE(frames.size() / span, 29.0) << "thirty a second while the changes last";
    }
}

TEST(FrameDeliveryGate, OneFrameInFlightUntilTheMainThreadAppliedIt) {
    FrameDeliveryGate gate;
    EXPECT_TRUE(gate.begin());
    EXPECT_FALSE(gate.begin()) << "a second frame while the first is delivered";
    EXPECT_TRUE(gate.pending());
    // Until end() is called, begin() keeps refusing and pending() stays true; afterwards the gate
    // can be taken again.
    gate.end();
    EXPECT_FALSE(gate.pending());
    EXPECT_TRUE(gate.begin());
}

// The capture thread opens the gate, the main thread closes it once the frame is applied: a second
// frame never starts while the first is on its way.
TEST(FrameDeliveryGate, AcrossThreadsNoTwoFramesOverlap) {
    FrameDeliveryGate gate;
    std::atomic<bool> inFlight{false};
    std::atomic<bool> done{false};
    // Plain integers are enough: this thread alone writes overlaps, and delivered is written by
    // the other thread and read after the join.
    int overlaps = 0;
    int delivered = 0;
    std::thread main([&] {
        // Ends when no more frames will come and the last one has been applied. As done is set
        // after the sending loop, a frame begun late is still seen here.
        while (!done || inFlight) {
            if (inFlight) {
                // The flag has to be cleared before the gate is released. In the other order the
                // sender could begin a new frame while the flag is still true and count an overlap
                // that did not happen.
                inFlight = false;
                ++delivered;
                gate.end();
            }
        }
    });
    for (int i = 0; i < 20000; ++i) {
        // The exchange runs only when the gate let this frame through. A true old value then means
        // the previous frame was still on its way.
        if (gate.begin() && inFlight.exchange(true)) {
            ++overlaps;
        }
    }
    done = true;
    main.join();
    EXPECT_EQ(overlaps, 0);
    EXPECT_GT(delivered, 0);
}

}  // namespace
}  // namespace kalbex
