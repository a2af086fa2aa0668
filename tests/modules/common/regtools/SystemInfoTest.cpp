// System information: duration texts against their golden file, the Windows
// generation, boot signatures, message texts and the rights of the process.
#include "modules/common/regtools/SystemInfo.h"
#include "modules/common/regtools/RegToolsState.h"
#include "tests/support/GoldenFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace regtools;

TEST(SystemInfo, DurationTextsMatchTheGolden)
{
    struct Case
    {
        uint64_t value;
        unsigned flags;
    };
    constexpr unsigned kMs = DurationFlags::kMilliseconds;
    // Both rows hold about the same durations, in seconds and in milliseconds. 90061 is one day,
    // one hour, one minute and one second; 604800 is exactly one week; 1213261 is two weeks plus
    // 3661 seconds. The millisecond row adds remainders such as 1 and 999.
    const Case cases[] = {
        {0, 0},   {59, 0},      {61, 0},      {3661, 0},      {90061, 0},      {604800, 0},      {1213261, 0},
        {0, kMs}, {59000, kMs}, {61001, kMs}, {3600000, kMs}, {90061001, kMs}, {604800001, kMs}, {1213261999, kMs},
    };
    std::string text;
    for (const Case& c : cases)
    {
        char duration[128];
        FormatDuration(duration, sizeof(duration), c.value, c.flags);
        char line[192];
        // The input and its unit stand beside the result, so a difference from the golden file
        // names the case. The brackets make an empty text or outer spaces visible.
        snprintf(line, sizeof(line), "%llu %s -> [%s]\n", static_cast<unsigned long long>(c.value),
                 c.flags ? "ms" : "s", duration);
        text += line;
    }
    EXPECT_TRUE(MatchesGolden(L"regtools\\durations.txt", text));

    char small[16];
    // The filler has no terminator, so the comparison with "" passes only if FormatDuration itself
    // writes one into the buffer that is too small.
    memset(small, 'x', sizeof(small));
    EXPECT_STREQ(FormatDuration(small, sizeof(small), 59000, kMs), "") << "below 32 bytes the buffer stays empty";
}

TEST(SystemInfo, WindowsGenerations)
{
    struct Case
    {
        DWORD major;
        DWORD minor;
        BYTE productType;
        bool safeMode;
        int expected;
    };
    constexpr BYTE kWorkstation = VER_NT_WORKSTATION;
    constexpr BYTE kServer = VER_NT_SERVER;
    // The cases stand on both sides of each border: 6.2 still belongs with Windows 7 and 6.3 is
    // the first of the newest group. The servers are classed as legacy whatever their version, and
    // safe mode outranks the version.
    const Case cases[] = {
        {5, 1, kWorkstation, false, OsGeneration::kLegacy}, // XP
        {5, 2, kServer, false, OsGeneration::kLegacy},      // Server 2003
        {6, 0, kWorkstation, false, OsGeneration::kVista},
        {6, 1, kWorkstation, false, OsGeneration::kSeven},
        {6, 2, kWorkstation, false, OsGeneration::kSeven},  // Windows 8
        {6, 3, kWorkstation, false, OsGeneration::kNewest}, // Windows 8.1
        {6, 1, kServer, false, OsGeneration::kLegacy},
        {10, 0, kWorkstation, false, OsGeneration::kNewest}, // Windows 10 and 11
        {10, 0, kServer, false, OsGeneration::kLegacy},
        {6, 1, kWorkstation, true, OsGeneration::kSafeMode},
        {10, 0, kWorkstation, true, OsGeneration::kSafeMode},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ClassifyWindowsVersion(c.major, c.minor, c.productType, c.safeMode), c.expected)
            << c.major << "." << c.minor << " type " << int(c.productType) << (c.safeMode ? " safe mode" : "");
    }
    // The test prefix reports Windows 7 on 64-bit Windows.
    EXPECT_EQ(GetOSDescription(), OsGeneration::kSeven);
    EXPECT_TRUE(RunningOn64BitWindows());
    // Wow64 runs 32-bit processes on 64-bit Windows. This test process is a 64-bit one, so it is
    // not under Wow64 although the system check above is true.
    EXPECT_FALSE(RunningUnderWow64());
}

TEST(SystemInfo, BootSignatureAndDayNumber)
{
    struct Case
    {
        int64_t first;
        int64_t second;
        bool same;
    };
    // Signatures match when they differ by at most 1 in either direction, counted in the low 32
    // bits. 0x1FFFFFFFF and 0x200000000 end in FFFFFFFF and 00000000, which are neighbours once
    // the count wraps.
    const Case cases[] = {
        {1000, 1000, true},
        {1000, 1001, true},
        {1001, 1000, true},
        {1000, 1002, false},
        {0x1FFFFFFFFLL, 0x200000000LL, true}, // wrap of the low 32 bits
        {0x100000005LL, 5, true},             // only the low 32 bits are kept in the store
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(BootSignaturesMatch(c.first, c.second), c.same) << c.first << " / " << c.second;
    }

    const int64_t boot = GetBootTimeSignature();
    // The two readings are compared by the tolerant match and not for equality, since the computed
    // boot time may shift by one between the calls.
    EXPECT_TRUE(BootSignaturesMatch(boot, GetBootTimeSignature()));
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    // FILETIME counts steps of 100 nanoseconds, 600000000 to the minute. The result is minutes
    // since 1601, the same scale as the boot signature, which therefore cannot exceed it.
    const uint64_t nowMinutes = ((uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime) / 600000000ULL;
    EXPECT_LE(static_cast<uint64_t>(boot), nowMinutes);

    // A day has 1440 minutes. The tolerance of one day keeps the test from failing when midnight
    // passes between the two readings.
    EXPECT_NEAR(static_cast<double>(GetDayNumber()), static_cast<double>(nowMinutes / 1440), 1.0);

    const std::string stamp = GetLocalTimeStamp();
    // The size check is fatal because the loop below relies on the positions.
    ASSERT_EQ(stamp.size(), 19u) << stamp;
    for (size_t i = 0; i < stamp.size(); ++i)
    {
        // The expected form is like 2014-05-16 12-59-37: hyphens at 4 and 7 in the date and at 13
        // and 16 in the time, a space at 10, digits elsewhere.
        const bool separator = i == 4 || i == 7 || i == 13 || i == 16;
        EXPECT_TRUE(i == 10 ? stamp[i] == ' ' : separator ? stamp[i] == '-' : isdigit(stamp[i])) << stamp;
    }
    EXPECT_EQ(std::wstring(GetLocalTimeStampW()).size(), 19u);
}

TEST(SystemInfo, SystemMessageTexts)
{
    wchar_t text[512];
    // The size is given in bytes, 1024 here, and the result counts characters, as the comparison
    // with wcslen shows.
    const size_t length = GetSystemMessageText(ERROR_FILE_NOT_FOUND, text, sizeof(text));
    EXPECT_GT(length, 0u);
    EXPECT_EQ(wcslen(text), length);
    // Windows ends its message texts with a line break. It has to be cut off along with trailing
    // spaces, so that the text fits inside a log line.
    EXPECT_EQ(wcspbrk(text, L"\r\n%"), nullptr) << "one line";
    EXPECT_NE(text[length - 1], L' ');

    // Code 0 means success, for which Windows has a text too. Here it has to give an empty string,
    // so that no message appears where there is no error.
    EXPECT_EQ(GetSystemMessageText(0, text, sizeof(text)), 0u);
    EXPECT_STREQ(text, L"");

    // Inserts stay in the text, each percent sign as a minus sign.
    constexpr DWORD kInsertDisk = ERROR_DISK_CHANGE; // 107, "... drive %1."
    wchar_t withInsert[512];
    ASSERT_GT(GetSystemMessageText(kInsertDisk, withInsert, sizeof(withInsert)), 0u);
    EXPECT_EQ(wcschr(withInsert, L'%'), nullptr) << withInsert;
    EXPECT_NE(wcsstr(withInsert, L"-1"), nullptr) << withInsert;

    // An internet error FormatMessage does not know comes from wininet's table.
    constexpr DWORD kCannotConnect = 12029;
    wchar_t internet[512];
    EXPECT_GT(GetSystemMessageText(kCannotConnect, internet, sizeof(internet)), 0u);

    // Room for 7 characters and the terminator. Whatever part of the message is delivered, the
    // returned length must describe what is really in the buffer.
    wchar_t small[8];
    const size_t smallLength = GetSystemMessageText(ERROR_FILE_NOT_FOUND, small, sizeof(small));
    EXPECT_EQ(smallLength, wcslen(small));
    EXPECT_LE(smallLength, 7u);
}

TEST(SystemInfo, AddressLocation)
{
    wchar_t location[MAX_PATH];
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    // The function asked about is linked into the test program, so its address belongs to the
    // program's own file.
    GetAddressLocation(reinterpret_cast<const void*>(&GetAddressLocation), location, MAX_PATH);
    EXPECT_STREQ(location, program);

    GetAddressLocation(reinterpret_cast<const void*>(&GetTickCount), location, MAX_PATH);
    // _wcslwr changes the buffer in place, which makes the search independent of how Windows
    // spells the module's name.
    EXPECT_NE(wcsstr(_wcslwr(location), L"kernel32.dll"), nullptr) << location;

    // Null lies in no module. The buffer still holds the kernel32 path from the call before, so
    // the empty result shows that it is cleared.
    GetAddressLocation(nullptr, location, MAX_PATH);
    EXPECT_STREQ(location, L"");
}

TEST(SystemInfo, AdministratorRights)
{
    // The test prefix runs every process as an elevated administrator.
    EXPECT_TRUE(IsAdministrator());
    EXPECT_TRUE(HasAdministratorRights());
    // A limited token is the filtered half of an administrator's login. Both other types are
    // accepted, since an elevated process may have either.
    EXPECT_NE(GetElevationType(), static_cast<int>(TokenElevationTypeLimited));
    UniqueHandle token;
    EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, token.Receive()))
        << "the check left no impersonation";
    // The error code tells the expected reason, a thread without a token of its own, from other
    // failures such as denied access. It must be read before another call replaces it.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_TOKEN));
}

namespace
{
// The token has to be an impersonation token opened for query, as PrivilegeCheck demands.
bool PrivilegeEnabled(HANDLE token, const wchar_t* name)
{
    PRIVILEGE_SET set{};
    set.PrivilegeCount = 1;
    LookupPrivilegeValueW(nullptr, name, &set.Privilege[0].Luid);
    BOOL enabled = FALSE;
    // PrivilegeCheck returns whether the check worked and delivers the answer through its last
    // parameter, so both must be true.
    return PrivilegeCheck(token, &set, &enabled) && enabled;
}

bool ProcessPrivilegeEnabled(const wchar_t* name)
{
    UniqueHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Receive()))
    {
        return false;
    }
    // PrivilegeCheck wants an impersonation token.
    UniqueHandle duplicate;
    return DuplicateToken(token.Get(), SecurityImpersonation, duplicate.Receive()) &&
           PrivilegeEnabled(duplicate.Get(), name);
}
} // namespace

TEST(SystemInfo, ThreadPrivilegesTouchOnlyTheThreadAndAreRestored)
{
    const bool processBefore = ProcessPrivilegeEnabled(SE_BACKUP_NAME);
    {
        // The inner scope matters: the destructor of this object ends the impersonation, which is
        // checked after the brace.
        ThreadPrivileges privileges;
        ASSERT_EQ(privileges.Enable(SE_BACKUP_NAME), static_cast<DWORD>(ERROR_SUCCESS));
        UniqueHandle token;
        ASSERT_TRUE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, token.Receive()))
            << "the thread got its own token";
        EXPECT_TRUE(PrivilegeEnabled(token.Get(), SE_BACKUP_NAME));
        EXPECT_EQ(ProcessPrivilegeEnabled(SE_BACKUP_NAME), processBefore) << "the process token is unchanged";
        // An unknown name is reported as an error code. This comes last in the scope, so the
        // cleanup is also tested after a failed call.
        EXPECT_NE(privileges.Enable(L"SeNoSuchPrivilege"), static_cast<DWORD>(ERROR_SUCCESS));
    }
    UniqueHandle token;
    EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, token.Receive())) << "the impersonation ended";
    EXPECT_EQ(ProcessPrivilegeEnabled(SE_BACKUP_NAME), processBefore);
}
