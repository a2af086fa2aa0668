// The visit values across runs, in a sandbox registry key with the session
// file beside it.
#include "tests/support/RegistrySandbox.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"

#include "tracker/classic/VisitStore.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace tracker;

namespace
{
// GoogleTest builds a new fixture for each test, so the registry key and the folder start out
// fresh. The stores are made on demand over the same key and file, so a value written through one
// object can be read through another.
class VisitStoreTest : public ::testing::Test
{
  protected:
    VisitStore Store() const
    {
        return VisitStore(registry.Root(), registry.Below(L"2_Altivo"), folder.Path(L"statbeaconsession.dat"));
    }
    // Reads through a new store. A value that is not stored reads as empty text, so the map holds
    // all six names and an expected map has to list all six too.
    std::map<std::wstring, std::wstring> Values() const
    {
        const VisitStore store = Store();
        std::map<std::wstring, std::wstring> values;
        for (const wchar_t* name : {L"FV", L"LV", L"CV", L"SID", L"PVC", L"LPV"})
            values[name] = store.Read(name);
        return values;
    }
    // A failed ASSERT leaves only this helper. The calling test goes on and then fails on its own
    // values.
    void Seed(const std::map<std::wstring, std::wstring>& values) const
    {
        const VisitStore store = Store();
        for (const auto& [name, text] : values)
            ASSERT_TRUE(store.Write(name.c_str(), text));
    }

    TestSupport::RegistrySandbox registry;
    TestSupport::SandboxFolder folder;
};
} // namespace

TEST_F(VisitStoreTest, VisitsAcrossRuns)
{
    using Map = std::map<std::wstring, std::wstring>;
    // Example, the second run: Start(100, false) moves CV 50 to LV, sets CV to 100 and raises SID
    // from 1 to 2. The page views begin again at 1, so the stored 7 is dropped.
    const struct
    {
        const char* name;
        Map before;
        // True leaves FV, LV, CV and SID as they were, even a SID that is no number, such as x9.
        bool continues;
        // What the first Start must return: true only where nothing was stored before.
        bool firstVisit;
        // The number TakePageView hands out. The store keeps the next one in PVC: 7 is returned
        // and 8 stored, while 0 or garbage counts as 1 and leaves 2.
        const wchar_t* pageViews;
        Map after;
    } cases[] = {
        {"first run",
         {},
         false,
         true,
         L"1",
         {{L"FV", L"100"}, {L"LV", L"100"}, {L"CV", L"100"}, {L"SID", L"1"}, {L"PVC", L"2"}, {L"LPV", L"100"}}},
        {"second run",
         {{L"FV", L"10"}, {L"LV", L"10"}, {L"CV", L"50"}, {L"SID", L"1"}, {L"PVC", L"7"}},
         false,
         false,
         L"1",
         {{L"FV", L"10"}, {L"LV", L"50"}, {L"CV", L"100"}, {L"SID", L"2"}, {L"PVC", L"2"}, {L"LPV", L"100"}}},
        {"a run that continues the visit",
         {{L"FV", L"10"}, {L"LV", L"20"}, {L"CV", L"50"}, {L"SID", L"3"}, {L"PVC", L"7"}},
         true,
         false,
         L"7",
         {{L"FV", L"10"}, {L"LV", L"20"}, {L"CV", L"50"}, {L"SID", L"3"}, {L"PVC", L"8"}, {L"LPV", L"100"}}},
        {"page views stored as 0",
         {{L"FV", L"10"}, {L"LV", L"20"}, {L"CV", L"50"}, {L"SID", L"3"}, {L"PVC", L"0"}},
         true,
         false,
         L"1",
         {{L"FV", L"10"}, {L"LV", L"20"}, {L"CV", L"50"}, {L"SID", L"3"}, {L"PVC", L"2"}, {L"LPV", L"100"}}},
        {"page views stored as garbage",
         {{L"FV", L"10"}, {L"LV", L"20"}, {L"CV", L"50"}, {L"SID", L"x9"}, {L"PVC", L"abc"}},
         true,
         false,
         L"1",
         {{L"FV", L"10"}, {L"LV", L"20"}, {L"CV", L"50"}, {L"SID", L"x9"}, {L"PVC", L"2"}, {L"LPV", L"100"}}},
    };
    for (const auto& c : cases)
    {
        registry.CreateKey(L"2_Altivo");
        // Seed writes only the values it is given, so an LPV or PVC left by the case before would
        // show up in this one.
        RegDeleteTreeW(registry.Root(), registry.Below(L"2_Altivo").c_str());
        Seed(c.before);
        const VisitStore store = Store();
        Visit visit(store);
        EXPECT_EQ(visit.Start(100, c.continues), c.firstVisit) << c.name;
        // The second Start changes nothing: Values() below still expects times of 100, not 200.
        EXPECT_FALSE(visit.Start(200, c.continues)) << c.name << ": once per run";
        EXPECT_EQ(visit.TakePageView(100), c.pageViews) << c.name;
        EXPECT_EQ(Values(), c.after) << c.name;
    }
}

TEST_F(VisitStoreTest, AFailedFirstRequestTakesTheVisitBack)
{
    Seed({{L"FV", L"10"}, {L"LV", L"20"}, {L"CV", L"50"}, {L"SID", L"3"}});
    const VisitStore store = Store();
    Visit visit(store);
    ASSERT_FALSE(visit.Start(100, false));
    // Start had made this LV 50, CV 100 and SID 4. Handing back page view 1 restores LV 20, CV 50
    // and SID 3, and sets PVC to 1 and LPV to empty.
    visit.RollBack(visit.TakePageView(100));
    EXPECT_EQ(Values(),
              (std::map<std::wstring, std::wstring>{
                  {L"FV", L"10"}, {L"LV", L"20"}, {L"CV", L"50"}, {L"SID", L"3"}, {L"PVC", L"1"}, {L"LPV", L""}}));

    // A later request of the visit is not taken back, nor is a continued visit.
    Visit second(store);
    // The rollback above left SID at 3, so this new visit stores 4. The first page view is thrown
    // away, and RollBack gets the second, 2, which must leave the 4 alone.
    ASSERT_FALSE(second.Start(200, false));
    (void)second.TakePageView(200);
    second.RollBack(second.TakePageView(200));
    EXPECT_EQ(Store().Read(L"SID"), L"4");
    Visit continued(store);
    ASSERT_FALSE(continued.Start(300, true));
    // Even page view 1 takes nothing back here, because Start was told that the visit continues.
    continued.RollBack(L"1");
    EXPECT_EQ(Store().Read(L"SID"), L"4");
}

TEST_F(VisitStoreTest, AValueOnlyInTheSessionFileMovesToTheRegistry)
{
    TestSupport::WriteWholeFile(folder.Path(L"statbeaconsession.dat"), "[DATA]\r\nFV=42\r\n");
    EXPECT_EQ(Store().Read(L"FV"), L"42");
    // With the file gone, the second read can only be answered from the registry, which shows that
    // the first read copied the value there.
    DeleteFileW(folder.Path(L"statbeaconsession.dat").c_str());
    EXPECT_EQ(Store().Read(L"FV"), L"42");
    EXPECT_EQ(Store().Read(L"SID"), L"");
}
