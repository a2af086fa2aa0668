#include "toolkit/SharedLibrary.h"
#include "foundation/identity/LoggerBinding.h"
#include "foundation/paths/HostFiles.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TraceLogWatch.h"

#include "platform/Handles.h"
#include <gtest/gtest.h>

namespace
{
TEST(SharedLibrary, GdiplusRunsUntilTheLastShutdownAndStartsAgainAfterIt)
{
    ASSERT_FALSE(IsGdiplusRunning());
    ASSERT_TRUE(InitSharedLibrary());
    ASSERT_TRUE(InitSharedLibrary());
    EXPECT_TRUE(IsLoggerBound());
    EXPECT_TRUE(ShutdownSharedLibrary());
    EXPECT_TRUE(IsGdiplusRunning());
    EXPECT_TRUE(IsLoggerBound());
    EXPECT_TRUE(ShutdownSharedLibrary());
    EXPECT_FALSE(IsGdiplusRunning());
    EXPECT_FALSE(IsLoggerBound());

    // One shutdown too many must not keep the next start from starting.
    EXPECT_TRUE(ShutdownSharedLibrary());
    ASSERT_TRUE(InitSharedLibrary());
    EXPECT_TRUE(IsGdiplusRunning());
    EXPECT_TRUE(ShutdownSharedLibrary());
    EXPECT_FALSE(IsGdiplusRunning());
}

TEST(LoggerBinding, TheLoggerIsLoadedFromTheProgramFolderAndFreedByTheLastUnbind)
{
    EXPECT_TRUE(BindLogger());
    const int report = LoggerOpenReport(L"Logger binding test", L"LoggerBindingTest");
    EXPECT_GE(report, 0);
    LoggerEndReport(report, 0, 0);
    // The logger wrote the ended report to a file of its own: not ours to keep.
    const RuVizuvaEntry* entry = LoggerGetEntry(report);
    if (entry && entry->reportFilePath && *entry->reportFilePath)
        DeleteFileW(entry->reportFilePath);
    EXPECT_TRUE(UnbindLogger());
    EXPECT_EQ(GetModuleHandleW(L"RuVizuva.dll"), nullptr);
    EXPECT_EQ(LoggerOpenReport(L"After", L"LoggerBindingTest"), -1);
}

// A logger library lacking an entry point is refused and freed at once; a
// folder without the library binds nothing and refuses nothing.
TEST(LoggerBinding, ALibraryLackingAnEntryPointIsFreedAndAMissingOneIsNoLogger)
{
    const TestSupport::SandboxFolder folder;
    const std::wstring path = folder.Path(L"RuVizuva.dll");
    ASSERT_TRUE(CopyFileW((TestSupport::ProgramFolder() + L"fixtures\\partial\\partial_exports.dll").c_str(),
                          path.c_str(), FALSE));
    SetLoggerLibraryFolder(folder.Path().c_str());
    {
        const TestSupport::TraceLogWatch log;
        EXPECT_FALSE(BindLogger());
        EXPECT_FALSE(IsLoggerBound());
        EXPECT_TRUE(log.Contains(L"report logger RuVizuva.dll refused: no export DestroyLoggerInstance"))
            << log.NewText().c_str();
        EXPECT_TRUE(UnbindLogger());
        EXPECT_EQ(GetModuleHandleW(path.c_str()), nullptr);
    }

    const TestSupport::SandboxFolder empty;
    SetLoggerLibraryFolder(empty.Path().c_str());
    const TestSupport::TraceLogWatch log;
    EXPECT_FALSE(BindLogger());
    EXPECT_TRUE(UnbindLogger());
    EXPECT_FALSE(log.Contains(L"RuVizuva")) << log.NewText().c_str();
    SetLoggerLibraryFolder(L"");
}
} // namespace
