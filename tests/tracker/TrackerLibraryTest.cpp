// The use counts of the library object, and the real statbeacon.dll's four
// exports as a host binds them.
#include "tests/support/ProgramFolder.h"
#include "tests/tracker/TrackerTestSupport.h"

#include "foundation/identity/Tracker.h"
#include "platform/Handles.h"
#include "tracker/classic/ClassicTracker.h"
#include "tracker/library/TrackerLibrary.h"

#include <gtest/gtest.h>

using namespace tracker;

// Checks how gets and destroys pair up: each get takes one use, and the destroy that gives back
// the last use ends the tracker for good. The first test gives a TrackerLibrary its own factories,
// one that counts its runs and one that returns null. The second loads the DLL, binds its
// functions by name and goes through the same sequence for both trackers.
TEST(TrackerLibrary, TheLastDestroyDeletesAndGetStaysNullAfterwards)
{
    TrackerTest::Sandbox sandbox;
    sandbox.WriteConfig(TrackerTest::ConsentingConfig(sandbox.DataFolder()));
    int made = 0;
    TrackerLibrary library(
        [&]() -> TrackerBase* {
            ++made;
            return new ClassicTracker(sandbox.Environment());
        },
        [] { return static_cast<TrackerBase*>(nullptr); });

    library.DestroyMain(); // no tracker yet: nothing happens, nothing is made
    EXPECT_EQ(made, 0);
    ITracker* first = library.GetMain();
    ITracker* second = library.GetMain();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(first->GetInterfaceVersion(), 8450);

    // Two GetMain calls need two DestroyMain calls. The result is false while a user remains and
    // true for the one that deletes, after which first and second must not be used.
    EXPECT_FALSE(library.DestroyMain());
    EXPECT_EQ(second->GetInterfaceVersion(), 8450) << "the second user still holds it";
    EXPECT_TRUE(library.DestroyMain());
    EXPECT_EQ(library.GetMain(), nullptr);
    // Still 1: the null above came without running the factory again.
    EXPECT_EQ(made, 1);
    // A factory that returns null leaves nothing to hand out or to delete.
    EXPECT_EQ(library.GetKpi(), nullptr);
    EXPECT_FALSE(library.DestroyKpi());
}

TEST(TrackerLibrary, TheShippedLibraryHandsOutItsTwoTrackers)
{
    const std::wstring path = TestSupport::ProgramFolder() + L"statbeacon.dll";
    // Holds the module until the test ends; the bound functions and the trackers' code live inside
    // it.
    UniqueLibrary library(LoadLibraryW(path.c_str()));
    ASSERT_TRUE(library);
    // The casts switch off type checking, so the GetInstance and DestroyInstance types must match
    // the exports exactly.
    const auto get = reinterpret_cast<Statbeacon::GetInstance>(
        reinterpret_cast<void*>(GetProcAddress(library.Get(), Statbeacon::kGetTrackerName)));
    const auto destroy = reinterpret_cast<Statbeacon::DestroyInstance>(
        reinterpret_cast<void*>(GetProcAddress(library.Get(), Statbeacon::kDestroyTrackerName)));
    const auto getKpi = reinterpret_cast<Statbeacon::GetInstance>(
        reinterpret_cast<void*>(GetProcAddress(library.Get(), Statbeacon::kGetKpiTrackerName)));
    const auto destroyKpi = reinterpret_cast<Statbeacon::DestroyInstance>(
        reinterpret_cast<void*>(GetProcAddress(library.Get(), Statbeacon::kDestroyKpiTrackerName)));
    ASSERT_TRUE(get && destroy && getKpi && destroyKpi);

    ITracker* tracker = get();
    ASSERT_NE(tracker, nullptr);
    // This comparison takes a second use, which is why two destroy calls follow.
    EXPECT_EQ(get(), tracker);
    // Taken while the classic one lives: a freed tracker's memory may hold the next.
    ITracker* kpi = getKpi();
    ASSERT_NE(kpi, nullptr);
    EXPECT_NE(kpi, tracker);
    EXPECT_EQ(tracker->GetInterfaceVersion(), 8450);
    tracker->TrackEvent(L"Test", L"Bound", nullptr, nullptr, nullptr, 0); // null texts are accepted
    destroy();
    EXPECT_EQ(tracker->GetInterfaceVersion(), 8450);
    destroy();
    EXPECT_EQ(get(), nullptr);
    destroy(); // one too many does nothing

    // The KPI tracker has a count of its own and outlives the main one.
    EXPECT_EQ(kpi->GetInterfaceVersion(), 8450);
    destroyKpi();
    EXPECT_EQ(getKpi(), nullptr);
}
