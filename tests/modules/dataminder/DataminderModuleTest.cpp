// The data manager's module object: the shipped DLL through its entry points
// (no page, so no scan), and the object with its page up on a fixture tree.
#include "modules/dataminder/module/DataminderGuiModule.h"

#include "framework/include/ModuleTypes.h"
#include "platform/Handles.h"
#include "tests/framework/VidaRaridTestHost.h"
#include "tests/modules/dataminder/ScanTree.h"
#include "tests/support/ModuleEntryPoints.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <vector>

using namespace dataminder;
using namespace DataminderTest;

namespace
{
// Runs checks and reads back the level, the text, the scanner's state and the reported progress.
// The DLL tests go through the built library, one by its entry points and one by the test host;
// the fixture tests create the object in this process over a single sandbox partition, mark the
// page ready and call ExecuteCheck themselves. ProgressLog serves both kinds: it is set before the
// check, has to outlive it, and can answer a report with a cancel.
constexpr uint64_t kMiB = 1024 * 1024;

std::wstring ShippedDllPath()
{
    wchar_t exe[MAX_PATH];
    // The call fills the buffer and returns the length while the arguments are evaluated, so the
    // string is built from finished data.
    std::wstring path(exe, GetModuleFileNameW(nullptr, exe, MAX_PATH));
    return path.substr(0, path.find_last_of(L'\\')) + L"\\modules\\Dataminder\\Dataminder.dll";
}

std::wstring ResultText(const ModuleEntryPoints& entries, IModule* module)
{
    // The first call has no buffer and only asks for the length; one more place holds the
    // terminator, so an empty text still gets a valid buffer.
    std::vector<wchar_t> buffer(static_cast<size_t>(entries.text(module, nullptr, 0)) + 1);
    entries.text(module, buffer.data(), static_cast<int>(buffer.size()));
    return buffer.data();
}

// What the host sees of a check's progress; answers false from the given report on.
struct ProgressLog
{
    std::vector<double> percents;
    // The number of reports still answered with true; the default never cancels.
    size_t cancelFrom = SIZE_MAX;

    // Static, because the callback is a plain function pointer; the log itself travels in
    // userData.
    static bool __stdcall Report(void* userData, double* percent, const wchar_t*, int)
    {
        auto* log = static_cast<ProgressLog*>(userData);
        log->percents.push_back(*percent);
        // The report is counted first: with cancelFrom 1 the first gives 1 <= 1, go on, and the
        // second 2 <= 1, cancel.
        return log->percents.size() <= log->cancelFrom;
    }
};
} // namespace

TEST(DataminderDll, WithoutItsPageACheckEndsAtOnceWithLevel100AndNoTexts)
{
    const UniqueLibrary library(LoadLibraryW(ShippedDllPath().c_str()));
    ASSERT_TRUE(library);
    const ModuleEntryPoints entries(library.Get());
    ASSERT_NE(entries.create, nullptr);
    ASSERT_NE(entries.page, nullptr);
    IModule* module = entries.create();
    ASSERT_NE(module, nullptr);
    // The casts go step by step through the class tree, so the compiler can adjust the pointer for
    // each base.
    auto* base = static_cast<CCheckModule*>(static_cast<IUndoResolveModule*>(module));
    // The page object alone (no window yet) sets nothing: the check still scans nothing.
    EXPECT_NE(entries.page(static_cast<IGuiModule*>(static_cast<CGUIModule*>(base))), 0);

    ProgressLog log;
    base->SetProgressCallback(&ProgressLog::Report, &log);
    const auto start = std::chrono::steady_clock::now();
    entries.check(module, nullptr, 0, kDefaultRunFlags);
    // The limit only catches a hang; it does not measure speed.
    EXPECT_LT(std::chrono::steady_clock::now() - start, TestSupport::kHangGuard);
    EXPECT_EQ(entries.level(module), 100.0);
    EXPECT_EQ(ResultText(entries, module), L"");
    EXPECT_EQ(base->GetModuleType(), 0x21F);
    EXPECT_TRUE(log.percents.empty()); // no scan, so no progress
    // The module goes back through the DLL's own entry point while the library is still loaded.
    entries.destroy(module);
}

class DataminderModule : public testing::Test
{
  protected:
    DataminderModule() : m_sandbox(kFixtureRoot)
    {
        SizedFile(m_sandbox.Path(L"Films\\a.mkv"), 20 * kMiB);
        SizedFile(m_sandbox.Path(L"Music\\b.mp3"), 15 * kMiB);
    }

    const TestSupport::SandboxFolder m_sandbox;
};

TEST_F(DataminderModule, WithItsPageACheckScansThePartitionAndAScannedOneEndsAtOnce)
{
    ModuleSeams seams;
    seams.scanner = OnePartition(m_sandbox.Path());
    auto* module = new CDataminderGuiModule(seams);
    module->AddRef();
    // Stands in for the page; without it the check would end without scanning, as in the DLL test
    // above.
    module->SetPageReady(true);
    ProgressLog log;
    module->SetProgressCallback(&ProgressLog::Report, &log);

    module->ExecuteCheck(nullptr, 0, 0);
    EXPECT_TRUE(module->GetScanner().IsScanned(0));
    // Films and Music, one folder for each fixture file.
    EXPECT_EQ(module->GetScanner().GetFolderCount(), 2u);
    EXPECT_EQ(module->GetResultLevel(kModuleItself), 100.0);
    ASSERT_FALSE(log.percents.empty());
    EXPECT_EQ(log.percents.front(), 0.0);
    EXPECT_EQ(log.percents.back(), 100.0);

    // Emptied so that the comparison below sees the second check alone: its start and end, with no
    // scan progress between them.
    log.percents.clear();
    module->ExecuteCheck(nullptr, 0, 0);
    EXPECT_EQ(log.percents, (std::vector<double>{0.0, 100.0}));
    EXPECT_EQ(module->GetResultLevel(kModuleItself), 100.0);
    module->Release();
}

TEST_F(DataminderModule, AHostCancelStopsTheScanWhichKeepsNothingAndTheCheckStillEnds)
{
    // The walk waits in its second folder until the cancel reached the scanner.
    ModuleSeams seams;
    seams.scanner = OnePartition(m_sandbox.Path());
    // The lambda below holds this by reference and reads it only during the scan, when it has been
    // assigned.
    CDataminderGuiModule* module = nullptr;
    std::atomic<int> entered{0};
    seams.scanner.folderEntered = [&](const std::wstring&) {
        // The counter passes 2 once, so just one folder waits, and it waits until the cancel is
        // visible and not for a fixed time.
        if (++entered == 2)
            TestSupport::WaitFor([&] { return module->GetScanner().IsCancelled(); });
    };
    module = new CDataminderGuiModule(seams);
    module->AddRef();
    module->SetPageReady(true);
    ProgressLog log;
    log.cancelFrom = 1; // the first report after the start answers cancel
    module->SetProgressCallback(&ProgressLog::Report, &log);

    module->ExecuteCheck(nullptr, 0, 0);
    EXPECT_TRUE(module->GetScanner().IsCancelled());
    // The walk may still be finishing when the check returns. Its end is awaited before the
    // results are read and the module, which the lambda uses, is released.
    EXPECT_TRUE(TestSupport::WaitFor([&] { return module->GetScanner().GetProgressPercent() == 100; }));
    EXPECT_FALSE(module->GetScanner().IsScanned(0));
    EXPECT_EQ(module->GetScanner().GetFolderCount(), 0u);
    EXPECT_EQ(module->GetResultLevel(kModuleItself), 100.0);
    module->Release();
}

TEST(DataminderDll, HandsTheHostItsOneFreeSpaceTask)
{
    VidaRaridTestHost host;
    ASSERT_TRUE(host.LoadModule(L"Dataminder"));
    // Fatal on failure, because Task(0) is dereferenced next.
    ASSERT_EQ(host.TaskCount(), 1);
    const std::wstring settings = VidaRaridTestHost::Settings(*host.Task(0));
    EXPECT_NE(settings.find(L"DataManagerVidaRarid"), std::wstring::npos) << settings;
    EXPECT_NE(settings.find(L"Dataminder"), std::wstring::npos) << settings;
}
