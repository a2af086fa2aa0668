// The vidararid task base: settings, start, stop and restart, the run event,
// the inform worker that sends queued entries to the host, the entry actions,
// and the report part a task carries.
#include "framework/vidararid/VidaZuzevUdiruv.h"
#include "foundation/identity/LoggerBinding.h"
#include "foundation/text/TextConversion.h"
#include "platform/Handles.h"
#include "tests/framework/VidaRaridTestData.h"
#include "tests/framework/VidaRaridTestHost.h"
#include "tests/support/GoldenFile.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
using TestSupport::WaitFor;

// Sets type and state to real values, so an entry that was read can be told from one left at its
// unset numbers.
VidaRaridEntry Numbered(const std::wstring& id)
{
    VidaRaridEntry entry;
    entry.id = id;
    entry.type = 1;
    entry.state = 0;
    return entry;
}

std::vector<std::wstring> IdsOf(const std::vector<VidaRaridTestHost::Received>& received)
{
    std::vector<std::wstring> ids;
    for (const auto& r : received)
        ids.push_back(r.entry.id);
    return ids;
}

// A task whose run body and entry answers the test chooses.
class ProbeTask final : public CVidaZuzevUdiruv
{
  public:
    // The descriptor's id, DriverUpdateVidaRarid, is what the tests look for in stamped entries
    // and in the run event's name.
    ProbeTask() { m_descriptor = GoldenDescriptor(); }
    // Stops here, not only in the base: the run worker uses this class's overrides and members,
    // which are gone by the time the base destructor runs.
    ~ProbeTask() override { Stop(); }

    VidaRaridDescriptor& Descriptor() { return m_descriptor; }

    // Default body: the run's entries, then a pause until the stop.
    std::vector<std::wstring> runEntries;
    // When empty, Run uses its default body; a test sets it before Start.
    std::function<void(ProbeTask&)> body;
    std::atomic<int> starts{0};
    // Atomic because the run worker writes it and the test thread reads it.
    std::atomic<bool> stoppingSeenAtRunStart{false};

    struct Action
    {
        int action;
        VidaRaridEntry entry;
    };
    std::vector<Action> actions;
    bool answer = true;
    bool throwOnAction = false;

    void OnStart() override { ++starts; }

    void Run() override
    {
        // Sampled before anything else, so a stop state left over from the last run would be
        // caught.
        stoppingSeenAtRunStart = IsStopping();
        if (body)
            return body(*this);
        for (const std::wstring& id : runEntries)
            InformHost(Numbered(id));
        // Keeps the run active until Stop signals the event; without it the run would end by
        // itself and a second Start could succeed.
        WaitForSingleObject(GetRunEvent(), INFINITE);
    }

    bool OnEntry1(VidaRaridEntry entry) override { return Record(1, entry); }
    bool OnEntry2(VidaRaridEntry entry) override { return Record(2, entry); }
    bool OnEntry3(VidaRaridEntry entry) override { return Record(3, entry); }

  private:
    // Throws before recording, so a failed action leaves no trace in the list; otherwise the
    // chosen answer goes back to the caller.
    bool Record(int action, const VidaRaridEntry& entry)
    {
        if (throwOnAction)
            throw std::runtime_error("the task failed on its action");
        actions.push_back({action, entry});
        return answer;
    }
};
} // namespace

TEST(VidaRaridTask, SettingsAreTheDescriptorDocumentCutToTheBuffer)
{
    ProbeTask task;
    const std::string golden = ReadGoldenFile(L"vidararid\\descriptor.xml");
    ASSERT_FALSE(golden.empty());
    const int length = static_cast<int>(golden.size());

    EXPECT_EQ(task.GetSettingsAsXML(nullptr, 0), length);
    // A null buffer makes it a length query whatever length is given.
    EXPECT_EQ(task.GetSettingsAsXML(nullptr, 99), length);
    // The settings arrive with one wide character for each UTF-8 byte, so they are narrowed to
    // bytes before the comparison.
    EXPECT_EQ(TextToAnsi(CString(VidaRaridTestHost::Settings(task).c_str())), golden);

    // A short buffer is filled whole, with no terminator after it.
    wchar_t buffer[11];
    std::fill(std::begin(buffer), std::end(buffer), L'#');
    // Ten characters are written but the full length is returned, which is how a caller learns
    // that the text was cut.
    EXPECT_EQ(task.GetSettingsAsXML(buffer, 10), length);
    EXPECT_EQ(std::wstring(buffer, 10), std::wstring(golden.begin(), golden.begin() + 10));
    // The eleventh cell lies past the stated length and must keep its filler.
    EXPECT_EQ(buffer[10], L'#');
    EXPECT_EQ(task.GetSettingsAsXML(buffer, -1), length);
}

TEST(VidaRaridTask, StartStopStartSendsTheEntriesOfEachRun)
{
    ProbeTask task;
    task.runEntries = {L"a", L"b", L"c"};
    VidaRaridTestHost first;
    VidaRaridTestHost second;

    ASSERT_TRUE(task.Start(&first));
    EXPECT_FALSE(task.IsStopping());
    // The refused call must also leave the host alone: the entries of this run are expected at the
    // first host, and the second later holds just its own three.
    EXPECT_FALSE(task.Start(&second)) << "a running task is not started twice";
    // Waits before stopping, since Stop could otherwise come before the entries were delivered.
    ASSERT_TRUE(first.WaitForEntries(3));
    EXPECT_TRUE(task.Stop());
    // The stopping state lasts after Stop has returned, until the next Start clears it.
    EXPECT_TRUE(task.IsStopping());
    EXPECT_FALSE(task.stoppingSeenAtRunStart);

    // Started again after Stop: a new run that sends again, to the new host.
    ASSERT_TRUE(task.Start(&second));
    EXPECT_FALSE(task.IsStopping());
    ASSERT_TRUE(second.WaitForEntries(3));
    EXPECT_FALSE(task.stoppingSeenAtRunStart) << "the restarted run saw the last stop";
    EXPECT_TRUE(task.Stop());
    // Three calls to Start, but the refused one must not reach OnStart.
    EXPECT_EQ(task.starts, 2);

    const std::vector<std::wstring> expected = {L"a", L"b", L"c"};
    EXPECT_EQ(IdsOf(first.Entries()), expected);
    EXPECT_EQ(IdsOf(second.Entries()), expected);
    for (const auto& received : second.Entries())
    {
        EXPECT_EQ(received.entry.vidaRaridId, L"DriverUpdateVidaRarid");
        EXPECT_NE(received.threadId, GetCurrentThreadId()) << "sent by the inform worker";
    }
}

TEST(VidaRaridTask, ARunThatEndedByItselfStartsAgainWithoutStop)
{
    ProbeTask task;
    std::atomic<int> runs{0};
    // This body returns without waiting for the run event, so the run ends with no Stop.
    task.body = [&](ProbeTask& self) {
        ++runs;
        self.InformHost(Numbered(L"run " + std::to_wstring(runs.load())));
    };
    VidaRaridTestHost host;
    ASSERT_TRUE(task.Start(&host));
    ASSERT_TRUE(host.WaitForEntries(1));
    // The run worker ends after its body; only then may the host start the task again.
    ASSERT_TRUE(WaitFor([&] { return task.Start(&host); }));
    // The same host serves both runs, so two entries means one from each.
    ASSERT_TRUE(host.WaitForEntries(2));
    task.Stop();
    EXPECT_EQ(IdsOf(host.Entries()), (std::vector<std::wstring>{L"run 1", L"run 2"}));
}

TEST(VidaRaridTask, InformHostStampsTheTaskIdAndItsAutomode)
{
    ProbeTask task;
    task.Descriptor().automode = true;
    // The entry claims another task's id and no automatic mode, against the descriptor. Sending
    // must replace the id and automodePossible but leave automode as the body set it.
    task.body = [](ProbeTask& self) {
        VidaRaridEntry entry = Numbered(L"x");
        entry.vidaRaridId = L"SomeoneElse";
        entry.automodePossible = false;
        entry.automode = false;
        self.InformHost(entry);
    };
    VidaRaridTestHost host;
    ASSERT_TRUE(task.Start(&host));
    ASSERT_TRUE(host.WaitForEntries(1));
    task.Stop();
    const VidaRaridEntry received = host.Entry(0).entry;
    EXPECT_EQ(received.vidaRaridId, L"DriverUpdateVidaRarid");
    EXPECT_TRUE(received.automodePossible);
    EXPECT_FALSE(received.automode);
}

TEST(VidaRaridTask, EntriesWithoutAHostAreDropped)
{
    ProbeTask task;
    task.InformHost(Numbered(L"before start"));
    // Waits until the queue is empty before Start, so the entry is dropped while there is still no
    // host and can't reach the first run's.
    ASSERT_TRUE(WaitFor([&] { return task.GetQueuedEntryCount() == 0; }));

    task.body = [](ProbeTask& self) { self.InformHost(Numbered(L"first run")); };
    VidaRaridTestHost host;
    ASSERT_TRUE(task.Start(&host));
    ASSERT_TRUE(host.WaitForEntries(1));
    task.Stop();

    // Queued after Stop: never sent, not even to the host of the next run.
    task.InformHost(Numbered(L"after stop"));
    task.body = [](ProbeTask& self) { self.InformHost(Numbered(L"second run")); };
    VidaRaridTestHost next;
    ASSERT_TRUE(task.Start(&next));
    ASSERT_TRUE(next.WaitForEntries(1));
    task.Stop();

    // Whole lists are compared, so a stray "before start" or "after stop" entry at either host
    // would fail.
    EXPECT_EQ(IdsOf(host.Entries()), std::vector<std::wstring>{L"first run"});
    EXPECT_EQ(IdsOf(next.Entries()), std::vector<std::wstring>{L"second run"});
}

// Two threads queue entries at once. Their entries may interleave, so order is checked within each
// sender and not across the two.
TEST(VidaRaridTask, EntriesOfEachSenderArriveInOrderAndNoneAfterStop)
{
    constexpr int kPerSender = 200;
    ProbeTask task;
    task.body = [&](ProbeTask& self) {
        std::thread other([&] {
            for (int n = 0; n < kPerSender; ++n)
                self.InformHost(Numbered(L"other " + std::to_wstring(n)));
        });
        for (int n = 0; n < kPerSender; ++n)
            self.InformHost(Numbered(L"run " + std::to_wstring(n)));
        // The thread uses self and a local of the test by reference, so it must end before the
        // body does.
        other.join();
        WaitForSingleObject(self.GetRunEvent(), INFINITE);
    };
    VidaRaridTestHost host;
    host.FailNextEntry(); // the first entry throws in the host: swallowed, counted as sent
    ASSERT_TRUE(task.Start(&host));
    // 400 entries are sent and the host loses the first, so 399 is the most that can arrive.
    ASSERT_TRUE(host.WaitForEntries(2 * kPerSender - 1));
    task.Stop();
    task.InformHost(Numbered(L"late"));
    // Gives the late entry time to show up if it were sent by mistake.
    Sleep(50);

    std::vector<int> fromRun;
    std::vector<int> fromOther;
    for (const auto& r : host.Entries())
    {
        const std::wstring& id = r.entry.id;
        // The prefix tells the senders apart and its length, 4 for "run " and 6 for "other ", is
        // where the number begins.
        if (id.rfind(L"run ", 0) == 0)
            fromRun.push_back(std::stoi(id.substr(4)));
        else
            fromOther.push_back(std::stoi(id.substr(6)));
    }
    ASSERT_EQ(fromRun.size() + fromOther.size(), 2u * kPerSender - 1)
        << "one lost in the host, the late one never sent";
    // The lost entry is the first to arrive, so it is number 0 of one sender. That series starts
    // at 1 and the other at 0; both must then rise by one up to 199.
    for (const std::vector<int>* series : {&fromRun, &fromOther})
    {
        ASSERT_FALSE(series->empty());
        EXPECT_EQ(series->back(), kPerSender - 1);
        for (size_t i = 1; i < series->size(); ++i)
            ASSERT_EQ((*series)[i], (*series)[i - 1] + 1) << "out of order";
    }
}

TEST(VidaRaridTask, TheRunEventIsNamedAfterTheTaskAndTheTickAndStopSignalsIt)
{
    ProbeTask task;
    VidaRaridTestHost host;
    EXPECT_EQ(task.GetRunEvent(), nullptr);
    // The event's name holds the tick count taken inside Start, which the test can't know. It
    // notes the ticks on both sides of the call and tries every value between them.
    const DWORD before = GetTickCount();
    ASSERT_TRUE(task.Start(&host));
    const DWORD after = GetTickCount();

    UniqueHandle opened;
    // The unsigned differences stay right if the tick count wraps: from 0xFFFFFFFE to 1 the
    // difference is 3, and four names are tried.
    for (DWORD tick = before; !opened && tick - before <= after - before; ++tick)
    {
        // The name carries the tick as a signed number, so it is negative once the count passes
        // 2,147,483,647.
        const std::wstring name = L"Local\\DriverUpdateVidaRarid_" + std::to_wstring(static_cast<int>(tick));
        opened.Reset(OpenEventW(SYNCHRONIZE, FALSE, name.c_str()));
    }
    ASSERT_TRUE(opened.IsValid()) << "no event Local\\DriverUpdateVidaRarid_<tick> between the ticks " << before
                                  << " and " << after;
    // A zero timeout only looks at the state: the event must not be signalled while the task runs.
    EXPECT_EQ(WaitForSingleObject(opened.Get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    // The default body waits on the event: Stop ends it by signalling.
    EXPECT_TRUE(task.Stop());
    // The test's own handle keeps the event alive after Stop, and it must still be signalled
    // although the run has already waited on it.
    EXPECT_EQ(WaitForSingleObject(opened.Get(), 0), static_cast<DWORD>(WAIT_OBJECT_0));
}

TEST(VidaRaridTask, EntryActionsReachTheirOwnHookWithTheEntryRead)
{
    ProbeTask task;
    VidaRaridEntry sent = Numbered(L"Full");
    sent.tag = L"C:\\";
    sent.buttons.solve = L"Solve";
    const CString text = sent.ToXML();

    EXPECT_TRUE(task.OnEntryAction1(text.GetString(), text.GetLength()));
    task.answer = false;
    // The hook's false is passed on as the result, while the action is still recorded.
    EXPECT_FALSE(task.OnEntryAction2(text.GetString(), text.GetLength()));
    // Only the given number of characters is read: a cut document is no entry.
    EXPECT_FALSE(task.OnEntryAction3(text.GetString(), text.GetLength() / 2));
    EXPECT_FALSE(task.OnEntryAction3(nullptr, 0));

    // Four calls, four records: the cut and the null text reach their hook too, as entries with
    // unset fields. So a hook must expect an entry it can't identify.
    ASSERT_EQ(task.actions.size(), 4u);
    EXPECT_EQ(task.actions[0].action, 1);
    EXPECT_EQ(task.actions[1].action, 2);
    EXPECT_EQ(task.actions[2].action, 3);
    EXPECT_EQ(task.actions[0].entry.id, L"Full");
    EXPECT_EQ(task.actions[1].entry.tag, L"C:\\");
    EXPECT_EQ(task.actions[1].entry.buttons.solve, L"Solve");
    EXPECT_EQ(task.actions[2].entry.state, VidaRaridEntry::kUnsetNumber);
    EXPECT_TRUE(task.actions[3].entry.id.empty());

    // A task's failure stays inside the task.
    task.throwOnAction = true;
    // The exception becomes a plain false and doesn't cross to the host.
    EXPECT_FALSE(task.OnEntryAction1(text.GetString(), text.GetLength()));
}

TEST(VidaRaridTask, StopWithoutStartAndDestroyWhileRunning)
{
    {
        ProbeTask idle;
        // Stopping a task that never ran succeeds and still sets the stopping state.
        EXPECT_TRUE(idle.Stop());
        EXPECT_TRUE(idle.IsStopping());
    }
    // Declared outside the block so the host outlives the task, whose workers may call it until
    // the destructor has ended them.
    VidaRaridTestHost host;
    {
        ProbeTask running;
        running.runEntries = {L"one"};
        ASSERT_TRUE(running.Start(&host));
        ASSERT_TRUE(host.WaitForEntries(1));
    } // destroyed without the host's Stop: the destructor ends its workers
    EXPECT_EQ(host.EntryCount(), 1u);
}

TEST(VidaRaridTask, ATaskReportsThroughItsOwnReportPart)
{
    ProbeTask withoutLogger;
    // With no logger bound, no report is opened and -1 comes back; the two calls after it must
    // then do nothing.
    EXPECT_EQ(withoutLogger.BeginReport(L"Driver update", L"DriverUpdateVidaRarid"), -1);
    withoutLogger.ReportText(L"nothing to write to");
    withoutLogger.EndReport(0, 0);

    ASSERT_TRUE(BindLogger());
    ProbeTask task;
    const int id = task.BeginReport(L"Driver update", L"DriverUpdateVidaRarid");
    ASSERT_GE(id, 0);
    task.ReportText(L"2 drivers updated");
    task.EndReport(0, 1);
    // Read while the logger is still bound, as the entry is the logger's own and not a copy.
    const RuVizuvaEntry* entry = LoggerGetEntry(id);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->title, L"Driver update");
    EXPECT_STREQ(entry->identifier, L"DriverUpdateVidaRarid");
    EXPECT_EQ(entry->flag, 1);
    // The logger wrote the ended report to a file of its own: not ours to keep.
    if (entry->reportFilePath && *entry->reportFilePath)
        DeleteFileW(entry->reportFilePath);
    EXPECT_TRUE(UnbindLogger());
}

TEST(VidaRaridTask, WaitForStopEventIsThePauseOfTheRunLoop)
{
    ProbeTask task;
    // True means carry on and false means stop. With no event yet the answer is true at once, not
    // after the twenty minutes that 1,200,000 ms would take.
    EXPECT_TRUE(task.WaitForStopEvent(1200000)) << "no run event yet: nothing to wait on";
    EXPECT_FALSE(task.IsRunThreadActive());

    std::atomic<int> pauses{0};
    task.body = [&pauses](ProbeTask& self) {
        // Pause answers true each time its 5 ms run out and false once Stop signals, which ends
        // the loop and the run.
        while (self.Pause(5))
            ++pauses;
    };
    VidaRaridTestHost host;
    ASSERT_TRUE(task.Start(&host));
    EXPECT_TRUE(task.IsRunThreadActive());
    ASSERT_TRUE(WaitFor([&] { return pauses > 2; })) << "each pause ran out";

    EXPECT_TRUE(task.Stop());
    EXPECT_FALSE(task.IsRunThreadActive());
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(task.WaitForStopEvent(1200000)) << "the stopped task's event is signalled";
    EXPECT_LT(std::chrono::steady_clock::now() - before, TestSupport::kHangGuard) << "not the twenty minutes asked";
}

TEST(VidaRaridTask, EntrySinkTakesEntriesAtOnceOnTheCallersThread)
{
    ProbeTask task;
    VidaRaridTestHost host;
    task.SendEntryToHostNow(Numbered(L"nobody")); // no sink: dropped
    // The sink is set without Start, so no run or host from a run is involved.
    task.SetHostEntrySink(&host);
    task.SendEntryToHostNow(Numbered(L"now"));
    // No wait is needed: the entry must be in the host when the call returns, which the matching
    // thread id confirms.
    ASSERT_EQ(host.EntryCount(), 1u) << "handed over before the call returned";
    EXPECT_EQ(host.Entry(0).entry.id, L"now");
    EXPECT_EQ(host.Entry(0).threadId, GetCurrentThreadId());
    EXPECT_EQ(task.GetQueuedEntryCount(), 0u) << "past the queue";

    host.FailNextEntry();
    task.SendEntryToHostNow(Numbered(L"fails")); // the sink's failure stays there

    task.ClearHostEntrySink();
    task.SendEntryToHostNow(Numbered(L"after"));
    // "nobody" and "after" had no sink, and the host threw on "fails" before keeping it, so one
    // entry remains.
    EXPECT_EQ(IdsOf(host.Entries()), (std::vector<std::wstring>{L"now"}));
}
