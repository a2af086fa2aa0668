/*
 * Checks a lockout built on a named mutex: one owner at a time, free again after a release, and
 * still obtainable when its owner's thread ended without releasing. A Windows mutex belongs to a
 * thread, and its owner may take it again, so rivals run on threads of their own. Each is joined
 * before its result is read.
 */
#include "modules/common/regtools/EngineLockout.h"
#include "platform/Handles.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using regtools::EngineLockout;

namespace
{

std::wstring SandboxMutexName()
{
    // The process id keeps test programs running at the same time from blocking each other.
    return L"Local\\AltivoTest Engine Lockout " + std::to_wstring(GetCurrentProcessId());
}

} // namespace

TEST(EngineLockout, OneOwnerAtATimeAndTheNextTakesOverAfterRelease)
{
    const std::wstring name = SandboxMutexName();
    EngineLockout first(name);
    ASSERT_TRUE(first.Acquire(1, nullptr));
    // Starts as true, so only a refused Acquire can turn it false.
    bool secondGot = true;
    std::thread other([&] {
        EngineLockout second(name);
        secondGot = second.Acquire(2, nullptr); // 200 ms, then gives up
    });
    other.join();
    EXPECT_FALSE(secondGot) << "an existing owner keeps others out";

    first.Release();
    std::thread next([&] {
        EngineLockout second(name);
        secondGot = second.Acquire(2, nullptr);
    });
    next.join();
    EXPECT_TRUE(secondGot) << "a released mutex is free, though its name may still exist";
}

TEST(EngineLockout, AbandonedMutexCountsAsAcquired)
{
    const std::wstring name = SandboxMutexName();
    // Outlives the thread: with its last handle closed the mutex would vanish, leaving nothing
    // abandoned to find.
    UniqueHandle leftBehind;
    std::thread crashed([&] {
        // The thread ends owning the mutex, as a crashed engine would.
        leftBehind.Reset(CreateMutexW(nullptr, TRUE, name.c_str()));
    });
    crashed.join();
    ASSERT_TRUE(leftBehind.IsValid());
    {
        EngineLockout next(name);
        EXPECT_TRUE(next.Acquire(2, nullptr));
        EXPECT_TRUE(next.WasAbandoned());
    }
}

TEST(EngineLockout, NameIsTheEnginesGlobalLockout)
{
    EXPECT_EQ(regtools::LockoutNameFor(L"VorEvurezDll"), L"Global\\VorEvurezDll Multiple Instance Lockout");
}
