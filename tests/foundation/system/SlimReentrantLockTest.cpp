// The re-entrant lock keeps its holders apart, lets its owner in again, and
// wakes whoever waited when it is given back.
#include "foundation/system/SlimReentrantLock.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(SlimReentrantLock, ThreadsThatShareItNeverOverlapAndTheOwnerEntersAgain)
{
    SlimReentrantLock lock;
    long counter = 0; // deliberately not atomic: the lock alone keeps it whole
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    constexpr int kThreads = 4;
    constexpr int kRounds = 20'000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round)
            {
                SlimLockHold outer(lock);
                SlimLockHold inner(lock);
                if (inside.fetch_add(1) != 0)
                    ++overlaps;
                const long seen = counter;
                // Gives the others the processor inside the lock now and then,
                // so they find it held and take the sleeping way in.
                if (round % 97 == 0)
                    SwitchToThread();
                counter = seen + 1;
                inside.fetch_sub(1);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(counter, long{kThreads} * kRounds);
}

TEST(SlimReentrantLock, AWaiterGetsInOnlyOnceTheLastHoldIsGivenBack)
{
    SlimReentrantLock lock;
    std::atomic<bool> started{false};
    std::atomic<bool> entered{false};
    lock.Lock();
    lock.Lock();
    std::thread waiter([&] {
        started = true;
        SlimLockHold hold(lock);
        entered = true;
    });
    ASSERT_TRUE(TestSupport::WaitFor([&] { return started.load(); }));
    lock.Unlock();
    // Still held once: the waiter must not have got in.
    EXPECT_FALSE(entered.load());
    lock.Unlock();
    EXPECT_TRUE(TestSupport::WaitFor([&] { return entered.load(); }));
    waiter.join();
    // And it is free again afterwards.
    SlimLockHold again(lock);
}
