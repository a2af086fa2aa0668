#include "foundation/paths/HostFiles.h"
#include "foundation/identity/LoggerBinding.h"
#include "foundation/identity/SharedLibrary.h"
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

TEST(LoggerBinding, TheLoggerIsFoundInTheProgramFolderWhenTheSearchPathLacksIt)
{
    // Only the system folder is searched from here on: the bare name finds nothing.
    ASSERT_TRUE(SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (const UniqueLibrary bare(LoadLibraryW(L"RuVizuva.dll")); bare)
    {
        SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
        GTEST_SKIP() << "the library search still looks in the program folder";
    }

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
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
}
} // namespace
