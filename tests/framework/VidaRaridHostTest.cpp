// A module DLL's vidararid task driven by the stand-in host as the tray's
// outside host drives it: across the DLL boundary, through the module's
// holder, with the entries arriving in the order the task sent them.
#include "tests/framework/VidaRaridTestHost.h"

#include "foundation/xml/SimpleXMLElement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
constexpr size_t kEntriesPerRun = 20;

// "<run>.1" to "<run>.20", as the counting task numbers them.
std::vector<std::wstring> RunIds(int run)
{
    std::vector<std::wstring> ids;
    for (size_t number = 1; number <= kEntriesPerRun; ++number)
        ids.push_back(std::to_wstring(run) + L"." + std::to_wstring(number));
    return ids;
}

std::vector<std::wstring> IdsOf(const std::vector<VidaRaridTestHost::Received>& received, size_t from, size_t count)
{
    std::vector<std::wstring> ids;
    for (size_t i = from; i < from + count && i < received.size(); ++i)
        ids.push_back(received[i].entry.id);
    return ids;
}
} // namespace

TEST(VidaRaridHost, ReceivesAModulesEntriesInOrderAcrossStartStopStart)
{
    VidaRaridTestHost host;
    ASSERT_TRUE(host.LoadModule(L"Watchsample"));
    ASSERT_EQ(host.TaskCount(), 1);
    EXPECT_EQ(host.Task(1), nullptr);
    EXPECT_EQ(host.Task(-1), nullptr);
    IVidaZuzevUdiruv* task = host.Task(0);
    ASSERT_NE(task, nullptr);

    SimpleXMLElement settings(SimpleXMLElement::kFromText, VidaRaridTestHost::Settings(*task).c_str());
    EXPECT_EQ(std::wstring(settings.FindChild(L"id")->GetValue().GetString()), L"CountingVidaRarid");
    EXPECT_EQ(std::wstring(settings.FindChild(L"checkmodulename")->GetValue().GetString()), L"Watchsample");
    EXPECT_FALSE(settings.FindChild(L"automode")->GetValueBool());

    ASSERT_TRUE(task->Start(&host));
    ASSERT_TRUE(host.WaitForEntries(kEntriesPerRun));
    std::vector<VidaRaridTestHost::Received> received = host.Entries();
    EXPECT_EQ(IdsOf(received, 0, kEntriesPerRun), RunIds(1));
    for (const auto& r : received)
    {
        EXPECT_EQ(r.entry.vidaRaridId, L"CountingVidaRarid");
        EXPECT_FALSE(r.entry.automodePossible);
        EXPECT_EQ(r.entry.buttons.solve, L"Solve");
        EXPECT_EQ(r.text.rfind(L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u);
    }

    // The user solves the third finding: the task answers it as solved.
    const std::wstring third = received[2].text;
    EXPECT_TRUE(task->OnEntryAction1(third.c_str(), static_cast<int>(third.size())));
    ASSERT_TRUE(host.WaitForEntries(kEntriesPerRun + 1));
    const VidaRaridEntry solved = host.Entry(kEntriesPerRun).entry;
    EXPECT_EQ(solved.id, L"1.3");
    EXPECT_EQ(solved.state, 1);
    EXPECT_EQ(solved.name, L"Solved 1.3");
    EXPECT_TRUE(solved.buttons.solve.empty());
    EXPECT_FALSE(task->OnEntryAction2(third.c_str(), static_cast<int>(third.size())));

    EXPECT_TRUE(task->Stop());
    const size_t afterFirstRun = host.EntryCount();
    EXPECT_EQ(afterFirstRun, kEntriesPerRun + 1);

    // Started again, the task sends the entries of its second run.
    ASSERT_TRUE(task->Start(&host));
    ASSERT_TRUE(host.WaitForEntries(afterFirstRun + kEntriesPerRun));
    EXPECT_TRUE(task->Stop());
    received = host.Entries();
    EXPECT_EQ(received.size(), afterFirstRun + kEntriesPerRun);
    EXPECT_EQ(IdsOf(received, afterFirstRun, kEntriesPerRun), RunIds(2));
}
