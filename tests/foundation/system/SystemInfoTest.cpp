// Windows names and versions, byte sizes, memory and version resources.
#include "foundation/system/SystemInfo.h"
#include "foundation/system/FileVersionInfo.h"
#include "foundation/system/ScreenMetrics.h"
#include "tests/foundation/SystemTestSupport.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

#include "platform/Handles.h"
#include <string>
#include <utility>

using TestSupport::ProgramFolder;

TEST(SystemInfo, WindowsNamesTable)
{
    struct Case
    {
        DWORD major, minor;
        const wchar_t* workstation;
        const wchar_t* server;
    };
    // The server flag changes the name only from 6.0 to 6.3. Both 5.x rows read as XP, and
    // everything above 6.3 reads as Windows 10, including minor numbers such as 6.9 and the later
    // major 11.
    const Case cases[] = {
        {5, 1, L"Windows XP", L"Windows XP"},
        {5, 2, L"Windows XP", L"Windows XP"},
        {6, 0, L"Windows Vista", L"Windows Server 2008"},
        {6, 1, L"Windows 7", L"Windows Server 2008 R2"},
        {6, 2, L"Windows 8", L"Windows Serve 2012"},
        {6, 3, L"Windows 8.1", L"Windows Server 2012 R2"},
        {6, 4, L"Windows 10", L"Windows 10"},
        {6, 9, L"Windows 10", L"Windows 10"},
        {10, 0, L"Windows 10", L"Windows 10"},
        {11, 0, L"Windows 10", L"Windows 10"},
    };
    for (const Case& c : cases)
    {
        EXPECT_STREQ(GetWindowsNameFor(c.major, c.minor, false).GetString(), c.workstation)
            << c.major << "." << c.minor;
        EXPECT_STREQ(GetWindowsNameFor(c.major, c.minor, true).GetString(), c.server) << c.major << "." << c.minor;
    }
}

TEST(SystemInfo, RunningWindows)
{
    const OSVERSIONINFOEXW version = SystemTest::RunningVersion();
    ASSERT_GE(version.dwMajorVersion, 5u);
    const std::wstring text = std::to_wstring(version.dwMajorVersion) + L"." + std::to_wstring(version.dwMinorVersion);
    EXPECT_EQ(std::wstring(GetWindowsVersionText().GetString()), text);
    // Any product type other than workstation counts as a server, so a domain controller gets the
    // server name too.
    EXPECT_STREQ(GetWindowsName().GetString(), GetWindowsNameFor(version.dwMajorVersion, version.dwMinorVersion,
                                                                 version.wProductType != VER_NT_WORKSTATION)
                                                   .GetString());
    // The test build is a 64-bit program, so the system is 64-bit too.
    EXPECT_TRUE(IsWindows64Bit());
}

TEST(SystemInfo, VersionDetailsNameTheServicePackAndAreKept)
{
    const OSVERSIONINFOEXW running = SystemTest::RunningVersion();
    // The service pack text comes last, after a blank. Without a service pack the blank remains,
    // so version 10.0 reads "10.0 (64) " with a space at the end.
    const std::wstring expected = std::to_wstring(running.dwMajorVersion) + L"." +
                                  std::to_wstring(running.dwMinorVersion) + L" (64) " + running.szCSDVersion;
    const CString details = GetWindowsVersionDetails();
    EXPECT_STREQ(details.GetString(), expected.c_str());
    // A second call must repeat the first answer.
    EXPECT_STREQ(GetWindowsVersionDetails().GetString(), details.GetString());
}

TEST(ScreenMetrics, TheTestScreenIsLandscapeAtTheDefaultScale)
{
    // The tests' virtual screen is 1280 x 1024 at 96 pixels per inch.
    EXPECT_FALSE(IsPortraitScreen());
    EXPECT_DOUBLE_EQ(GetDpiScale(), 1.0);
    // Asked twice on purpose, so that a later call is checked as well as the first.
    EXPECT_DOUBLE_EQ(GetDpiScale(), 1.0);
}

TEST(SystemInfo, ByteSizeTexts)
{
    struct Case
    {
        ULONGLONG size;
        bool stepsOf1024;
        const wchar_t* text;
    };
    // Zero takes the plural and every other count below one step takes "Byte". The flag sets both
    // the limit and the divisor: 1000 becomes "1.0 kB" in steps of 1000, while 1023 stays in bytes
    // in steps of 1024. The same 1099511627776 (1024 to the fourth) is 1.0 TB one way and 1.1 TB
    // the other. TB is the last unit, so larger sizes just get more digits: 5000.0 TB.
    const Case cases[] = {
        {0, true, L"0 Bytes"},
        {0, false, L"0 Bytes"},
        {1, true, L"1 Byte"},
        {512, false, L"512 Byte"},
        {1023, true, L"1023 Byte"},
        {999, false, L"999 Byte"},
        {1000, false, L"1.0 kB"},
        {1024, true, L"1.0 kB"},
        {1536, true, L"1.5 kB"},
        {1500, false, L"1.5 kB"},
        {1048576, true, L"1.0 MB"},
        {1500000, false, L"1.5 MB"},
        {3221225472ull, true, L"3.0 GB"},
        {1099511627776ull, true, L"1.0 TB"},
        {1099511627776ull, false, L"1.1 TB"},
        {5000000000000000ull, false, L"5000.0 TB"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(FormatByteSize(c.size, c.stepsOf1024).GetString(), c.text) << c.size;
}

TEST(SystemInfo, TotalMemoryIsKeptAndGivenToEveryCaller)
{
    MEMORYSTATUSEX status{};
    // GlobalMemoryStatusEx fails unless the structure's size is filled in beforehand.
    status.dwLength = sizeof status;
    ASSERT_TRUE(GlobalMemoryStatusEx(&status));
    ULONGLONG first = 0, second = 0;
    const CString text = GetTotalMemoryText(&first);
    EXPECT_EQ(first, status.ullTotalPhys);
    EXPECT_STREQ(text.GetString(), FormatByteSize(status.ullTotalPhys, true).GetString());
    // The second caller must get the number as well as the text, even if the text is already at
    // hand; a result kept as text alone would leave this variable at 0.
    EXPECT_STREQ(GetTotalMemoryText(&second).GetString(), text.GetString());
    EXPECT_EQ(second, first);
    // The number is optional, and the text does not depend on asking for it.
    EXPECT_STREQ(GetTotalMemoryText().GetString(), text.GetString());
}

TEST(FileVersionInfo, VersionTextsAreDottedWithoutBlanks)
{
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"1, 0, 0, 0", L"1.0.0.0"},
        {L"1,0,0,0", L"1.0.0.0"},
        {L"5.6.7.8", L"5.6.7.8"},
        {L" 3 , 1 ,0, 7 ", L"3.1.0.7"},
        {L"1.  2", L"1.2"},
        {L"2.1 beta 3", L"2.1 beta 3"},
        {L"", L""},
        {L" , ", L"."},
    };
    for (const auto& [text, normal] : cases)
        EXPECT_STREQ(NormalVersionText(text).GetString(), normal) << Ascii(text);
}

TEST(FileVersionInfo, TextsOfAVersionResource)
{
    const std::wstring probe = ProgramFolder() + L"trust_probe.dll";
    EXPECT_STREQ(GetFileVersionText(probe.c_str()).GetString(), L"5.6.7.8");
    EXPECT_STREQ(GetFileProductName(probe.c_str()).GetString(), L"Altivo Probe");
    // The resource holds "1, 2, 3, 4".
    EXPECT_STREQ(GetFileProductVersion(probe.c_str()).GetString(), L"1.2.3.4");
    EXPECT_STREQ(GetFileCompanyName(probe.c_str()).GetString(), L"Altivo Probe Makers");
    // The language id is given as decimal digits, not in the hexadecimal form that version
    // resources use in their block names.
    EXPECT_STREQ(GetFileLanguageId(probe.c_str()).GetString(), L"1033");
    EXPECT_STREQ(GetFileDescription(probe.c_str()).GetString(), L"Probe of the trusted loader");

    // Neither a program without a version resource nor a missing file has texts.
    for (const std::wstring& none :
         {ProgramFolder() + L"proc_probe.exe", ProgramFolder() + L"missing.dll", std::wstring()})
    {
        // Each reader answers with an empty text in all three cases, the third being an empty
        // path, so callers cannot tell a missing file from one without a resource.
        EXPECT_TRUE(GetFileVersionText(none.c_str()).IsEmpty());
        EXPECT_TRUE(GetFileProductName(none.c_str()).IsEmpty());
        EXPECT_TRUE(GetFileProductVersion(none.c_str()).IsEmpty());
        EXPECT_TRUE(GetFileCompanyName(none.c_str()).IsEmpty());
        EXPECT_TRUE(GetFileLanguageId(none.c_str()).IsEmpty());
        EXPECT_TRUE(GetFileDescription(none.c_str()).IsEmpty());
    }
    EXPECT_TRUE(GetFileVersionText(nullptr).IsEmpty());
    // The host program is this test program, which has no version resource.
    EXPECT_TRUE(GetHostProductName().IsEmpty());
    EXPECT_TRUE(GetHostProductVersion().IsEmpty());
    EXPECT_TRUE(GetOwnModuleFileVersion().IsEmpty());
}

TEST(FileVersionInfo, OwnModuleIsTheCallingLibrary)
{
    const UniqueLibrary probe(LoadLibraryW((ProgramFolder() + L"trust_probe.dll").c_str()));
    ASSERT_TRUE(probe.IsValid());
    using OwnVersionFunction = int(__stdcall*)(wchar_t*, int);
    // The type must repeat the export's signature and calling convention exactly, as
    // GetProcAddress checks neither.
    const auto ownVersion = reinterpret_cast<OwnVersionFunction>(GetProcAddress(probe.Get(), "TrustProbeOwnVersion"));
    ASSERT_NE(ownVersion, nullptr);
    wchar_t version[64] = {};
    EXPECT_EQ(ownVersion(version, 64), 7);
    EXPECT_STREQ(version, L"5.6.7.8");
}
