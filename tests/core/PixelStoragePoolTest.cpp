/*
 * Checks a pool of byte buffers: take hands out a buffer, share wraps it in a shared pointer, and
 * the last owner's release puts the storage back for a later take, up to a limit.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/PixelStoragePool.h"

using namespace kalbex;

TEST(PixelStoragePool, ReleasedStorageServesTheNextBufferOfTheSameSize) {
    PixelStoragePool pool(2);
    auto bytes = pool.take(64);
    ASSERT_EQ(bytes.size(), 64u);
    const std::uint8_t* storage = bytes.data();
    auto shared = pool.share(std::move(bytes));
    auto copy = shared;
    shared.reset();
    EXPECT_EQ(pool.idle(), 0u) << "a copy still holds the bytes";
    copy.reset();
    EXPECT_EQ(pool.idle(), 1u);
    auto again = pool.take(64);
    EXPECT_EQ(again.data(), storage);
    // The count falls back to 0, so the storage came from the pool and not from an allocator
    // reusing the address.
    EXPECT_EQ(pool.idle(), 0u);
}

TEST(PixelStoragePool, PrefersAnExactFitAndGrowsASmallerBuffer) {
    PixelStoragePool pool(3);
    auto small = pool.take(16);
    auto large = pool.take(1024);
    const std::uint8_t* largeStorage = large.data();
    pool.share(std::move(large)).reset();
    pool.share(std::move(small)).reset();
    // The smaller buffer came back last, so simply taking the newest one would fail here.
    EXPECT_EQ(pool.take(1024).data(), largeStorage);
    EXPECT_EQ(pool.take(100).size(), 100u) << "no idle buffer is large enough";
}

TEST(PixelStoragePool, HoldsNoMoreThanItsLimit) {
    PixelStoragePool pool(1);
    auto a = pool.share(pool.take(8));
    auto b = pool.share(pool.take(8));
    a.reset();
    b.reset();
    EXPECT_EQ(pool.idle(), 1u);
    pool.setKeep(0);
    EXPECT_EQ(pool.idle(), 0u);
}

TEST(PixelStoragePool, BuffersOutliveThePoolAndReturnFromOtherThreads) {
    std::shared_ptr<const std::vector<std::uint8_t>> survivor;
    {
        PixelStoragePool pool(4);
        survivor = pool.share(pool.take(32));
        auto elsewhere = pool.share(pool.take(32));
        // Moving the pointer into the thread makes its reset the final release, and join orders
        // that before idle is read.
        std::thread([b = std::move(elsewhere)]() mutable { b.reset(); }).join();
        EXPECT_EQ(pool.idle(), 1u);
    }
    EXPECT_EQ(survivor->size(), 32u);
    survivor.reset();  // frees the storage; ASan reports a leak or a use after free
}
