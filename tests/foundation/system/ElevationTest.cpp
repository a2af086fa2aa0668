// Rights and version tests. The test prefix runs as an elevated administrator
// and reports the version Wine was set to.
#include "foundation/system/Elevation.h"
#include "tests/foundation/SystemTestSupport.h"

#include <gtest/gtest.h>

// Checks the answers about administrator rights and the Windows release. The rights test asks
// about the running process, the table feeds chosen version numbers to IsReleaseOrLater, and the
// last test compares the functions without arguments with the version that SystemTest reports.
TEST(Elevation, AdministratorRightsUnderTheTestPrefix)
{
    EXPECT_TRUE(IsRunningAsAdmin());
    EXPECT_TRUE(IsMemberOfBuiltinGroup(DOMAIN_ALIAS_RID_ADMINS));
    // A group that does not exist: no membership, not an error turned into "yes".
    EXPECT_FALSE(IsMemberOfBuiltinGroup(0x7FFFFFF0));
}

TEST(Elevation, VersionRules)
{
    struct Case
    {
        DWORD platform, major, minor;
        bool windows2000, vista, windows8;
    };
    // Each row gives platform, major and minor, then the expected answers for 2000, Vista and 8.
    // Rows 6.1 and 6.2 differ only in the minor number, which decides Windows 8. The last row
    // expects false throughout although 10.0 is high enough, because the platform counts as well.
    const Case cases[] = {
        {500, 4, 0, false, false, false}, {500, 5, 0, true, false, false}, {500, 5, 1, true, false, false},
        {500, 6, 0, true, true, false},   {500, 6, 1, true, true, false},  {500, 6, 2, true, true, true},
        {500, 6, 3, true, true, true},    {500, 10, 0, true, true, true},  {400, 10, 0, false, false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(IsReleaseOrLater(WindowsRelease::Windows2000, c.platform, c.major, c.minor), c.windows2000)
            << c.platform << " " << c.major << "." << c.minor;
        EXPECT_EQ(IsReleaseOrLater(WindowsRelease::Vista, c.platform, c.major, c.minor), c.vista)
            << c.platform << " " << c.major << "." << c.minor;
        EXPECT_EQ(IsReleaseOrLater(WindowsRelease::Windows8, c.platform, c.major, c.minor), c.windows8)
            << c.platform << " " << c.major << "." << c.minor;
    }
}

TEST(Elevation, RunningVersionAgreesWithTheSystem)
{
    const OSVERSIONINFOEXW version = SystemTest::RunningVersion();
    ASSERT_GE(version.dwMajorVersion, 5u);
    EXPECT_TRUE(IsWindows2000OrLater());
    EXPECT_EQ(IsWindowsVistaOrLater(), version.dwMajorVersion >= 6);
    // The minor number matters only for major 6: 10.0 must pass although its minor is below 2.
    EXPECT_EQ(IsWindows8OrLater(),
              version.dwMajorVersion > 6 || (version.dwMajorVersion == 6 && version.dwMinorVersion >= 2));
}
