// The test prefix must expose no drive but C:. Wine maps Z: to the Linux root
// and tests run as root, so any other drive would let a scan or a cleaner
// reach the host's files.
#include <gtest/gtest.h>
#include <windows.h>

TEST(TestPrefixSafety, OnlyDriveCExists)
{
    const DWORD drives = GetLogicalDrives();
    ASSERT_NE(drives, 0u);
    EXPECT_EQ(drives, 1u << ('C' - 'A')) << "the test prefix exposes drives beyond C: (mask " << std::hex << drives
                                         << "); refusing to run tests that touch files";
}

TEST(TestPrefixSafety, ProgramFolderIsInsideThePrefix)
{
    wchar_t path[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
    EXPECT_EQ(_wcsnicmp(path, L"C:\\Altivo\\", 10), 0) << "tests must run from C:\\Altivo";
}
