// The switch of the file-system redirection in this 64-bit test process, which
// never runs under WOW64.
#include "foundation/system/FsRedirectionSwitch.h"

#include <gtest/gtest.h>

TEST(FsRedirectionSwitch, FsRedirectionSwitchRestoresWhatItDisabled)
{
    FsRedirectionSwitch notYet(false);
    EXPECT_EQ(notYet.Revert(), FALSE) << "nothing was disabled";
    {
        FsRedirectionSwitch redirection(true);
        EXPECT_TRUE(redirection.IsUsable());
    }
    // After the switch ended, the system folder is the native one again.
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    EXPECT_NE(GetFileAttributesW(system), INVALID_FILE_ATTRIBUTES);
}

TEST(FsRedirectionSwitch, TellsTheBitnessOfProcesses)
{
    FsRedirectionSwitch redirection(false);
    ASSERT_TRUE(redirection.IsUsable());
    EXPECT_FALSE(redirection.IsWow64());
    EXPECT_FALSE(redirection.IsWow64(GetCurrentProcess()));
    EXPECT_EQ(redirection.Is64BitProcess(), 1);
    EXPECT_FALSE(redirection.IsWow64(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(0x12345678))))
        << "a handle that is none: the call fails";
    // The free form answers the same, its entry looked up once.
    EXPECT_FALSE(IsWow64(GetCurrentProcess()));
    EXPECT_FALSE(IsWow64(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(0x12345678))));
}
