// The rules that turn an Uninstall key's values into a record: names without
// versions, which version wins, the program of a command, the silent
// uninstall commands and the install date.
#include "modules/common/software/ScanRules.h"

#include "tests/support/SandboxFolder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <ctime>
#include <string>
#include <thread>

using namespace software;
using TestSupport::SandboxFolder;

namespace
{
// Runs each name through both rules, so the text left over and the number taken out are checked as
// a pair. A lone year as in "Suite 2010" is no version and stays in the name, while "3.0" is
// nothing but version and strips to an empty name.
TEST(ScanRulesTest, NamesLoseTheirVersionNumbers)
{
    const struct
    {
        const wchar_t* name;
        const wchar_t* stripped;
        const wchar_t* version;
    } cases[] = {
        {L"Example Tool 2.5.1 (x64)", L"Example Tool (x64)", L"2.5.1"},
        {L"Viewer v1.2", L"Viewer", L"1.2"},
        {L"viewer", L"iewer", L""},
        {L"Suite 2010", L"Suite 2010", L""},
        {L"App (1.2.3)", L"App", L"1.2.3"},
        {L"Tool - 10.0.19041.1", L"Tool", L"10.0.19041.1"},
        {L"Spaced 1 . 4 Name", L"Spaced 1 . 4 Name", L"1.4"},
        {L"3.0", L"", L"3.0"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(StripVersionFromName(c.name), c.stripped) << c.name;
        EXPECT_EQ(ExtractVersionNumber(c.name), c.version) << c.name;
    }

    // A name longer than any the registry should hold, all version: on a worker's stack too.
    std::wstring version = L"1";
    // The loop gives "1" followed by 5000 times ".2", which is 10001 characters of one version.
    for (int i = 0; i < 5000; ++i)
        version += L".2";
    // The words on both sides of the version show that a blank goes with it, and that the final
    // dot of "x." is left alone: the result is "Tool x.".
    const std::wstring name = L"Tool " + version + L" x.";
    std::wstring stripped;
    std::wstring extracted;
    // A matcher that recurses for each character would use up a thread's stack on this input. The
    // worker writes both strings, and the test reads them after the join, so they need no lock.
    std::thread worker([&] {
        stripped = StripVersionFromName(name);
        extracted = ExtractVersionNumber(name);
    });
    worker.join();
    EXPECT_EQ(stripped, L"Tool x.");
    EXPECT_EQ(extracted, version);
}

// Feeds the same pair to both functions. They part in one row, "1.0" against "2.0":
// GetBetterVersionEXE stays with the registry's 1.0, GetRealBetterVersion takes 2.0. The parts
// compare as numbers, so 1.10 beats 1.9 in either order. An empty side loses, a longer version
// wins when its beginning is equal, and a first part too big for 32 bits must still let the second
// part decide.
TEST(ScanRulesTest, VersionComparisons)
{
    const struct
    {
        const wchar_t* a;
        const wchar_t* b;
        const wchar_t* fromFile; // GetBetterVersionEXE: a from the registry, b from the program file
        const wchar_t* real;     // GetRealBetterVersion
    } cases[] = {
        {L"2.0", L"1.9.5.3", L"2.0", L"2.0"},
        {L"2.0", L"2.0.1", L"2.0.1", L"2.0.1"},
        {L"2.0.1", L"2.0", L"2.0.1", L"2.0.1"},
        {L"1.10", L"1.9", L"1.10", L"1.10"},
        {L"1.9", L"1.10", L"1.10", L"1.10"},
        {L"1.0", L"2.0", L"1.0", L"2.0"},
        {L"", L"3.1", L"3.1", L"3.1"},
        {L"3.1", L"", L"3.1", L"3.1"},
        {L"4.2.0", L"4.2", L"4.2.0", L"4.2.0"},
        {L"99999999999.1", L"99999999999.2", L"99999999999.2", L"99999999999.2"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(GetBetterVersionEXE(c.a, c.b), c.fromFile) << c.a << L" / " << c.b;
        EXPECT_EQ(GetRealBetterVersion(c.a, c.b), c.real) << c.a << L" / " << c.b;
    }
}

// Makes the folder the current one for the test's life, so relative names are looked up there.
class CurrentFolder
{
  public:
    explicit CurrentFolder(const std::wstring& folder)
    {
        // The old folder has to be read before the new one is set, or the destructor would have
        // nothing to go back to.
        GetCurrentDirectoryW(MAX_PATH, m_before);
        SetCurrentDirectoryW(folder.c_str());
    }
    ~CurrentFolder() { SetCurrentDirectoryW(m_before); }

  private:
    wchar_t m_before[MAX_PATH] = {};
};

TEST(ScanRulesTest, ProgramOfACommand)
{
    // The sandbox is declared before CurrentFolder and so is destroyed after it. Windows does not
    // remove a folder that is still a process's current one, so the way back has to come first.
    SandboxFolder folder;
    const std::wstring uninstaller = folder.Create(L"App Dir\\uninst.exe", "MZ");
    // Lies in the folder that becomes the current one, so the msiexec rows do not depend on where
    // the test program was started.
    folder.Create(L"msiexec.exe", "MZ");
    CurrentFolder current(folder.Path());
    // Not created, so its row can't be answered with the file itself and falls back to the part of
    // the path that exists.
    const std::wstring missing = folder.Path(L"Gone Dir\\uninst.exe");
    const struct
    {
        std::wstring command;
        // Empty where a quote is opened and not closed, even though the uninstaller named there
        // exists. A quoted program is returned without its quotes and leading blanks. The NoBlank
        // row names a file the test doesn't create and still expects the name back.
        std::wstring program;
    } cases[] = {
        {L"  \"" + uninstaller + L"\" /S", uninstaller},
        {L"\"" + uninstaller, L""},
        {L"C:\\Tools\\NoBlank.exe", L"C:\\Tools\\NoBlank.exe"},
        {uninstaller + L" /S /D=x", uninstaller},
        // The longest beginning that exists may be a folder on the way.
        {missing + L" /S", folder.Path()},
        {folder.Path(L"App Dir") + L" /x", folder.Path(L"App Dir")},
        {L"msiexec /x{A}", L"msiexec.exe"},
        {L"MSIEXEC /X{A}", L"msiexec.exe"},
        {L"MsiExec /X{A}", L"MsiExec"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetProgramFromCommand(c.command), c.program) << c.command;
}

// Gives a record the values of one Uninstall key, lets ApplySilentRules fill in the quiet command,
// and compares the two fields it may rewrite. The key name, the command, the display name and the
// probe's answer each decide at least one row.
TEST(ScanRulesTest, SilentCommands)
{
    const std::wstring code = L"{11111111-2222-3333-4444-555555555555}";
    const wchar_t* innoSwitches = L" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART";
    const struct
    {
        // The ending "_is1" selects the Inno Setup switches and must close the name: "App_is1" and
        // the bare "_is1" get them, "App_is1x" gets no quiet command.
        const wchar_t* keyName;
        std::wstring command;
        std::wstring uninstaller;
        const wchar_t* displayName;
        // The quiet command the key brings along. The msiexec row keeps its "own /quiet", but an
        // "_is1" key has its "/SILENT" replaced by the full set of switches.
        const wchar_t* quietValue;
        // What the probe answers, so no row needs a real uninstaller on disk. The Flash row
        // answers true and still gets "-uninstall" instead of "/S": there the display name's rule
        // wins.
        bool nsis;
        // For NSIS and Wise the "/S" goes between the program and its arguments. NSIS wants "_?="
        // as the last parameter, so "uninst.exe _?=C:\N" has to become "uninst.exe" /S _?=C:\N.
        std::wstring quiet;
        // Deriving a quiet msiexec command empties the uninstaller path. The row with its own
        // quiet value derives nothing and keeps the path.
        std::wstring uninstallerAfter;
    } cases[] = {
        {L"App_is1", L"C:\\Program Files\\App\\unins000.exe", L"", L"App", L"", false,
         std::wstring(L"\"C:\\Program Files\\App\\unins000.exe\"") + innoSwitches, L""},
        {L"App_is1", L"\"C:\\Program Files\\App\\unins000.exe\"", L"", L"App", L"/SILENT", false,
         std::wstring(L"\"C:\\Program Files\\App\\unins000.exe\"") + innoSwitches, L""},
        {L"App_is1x", L"C:\\App\\unins000.exe", L"", L"App", L"", false, L"", L""},
        {L"_is1", L"C:\\App\\unins000.exe", L"", L"App", L"", false,
         std::wstring(L"\"C:\\App\\unins000.exe\"") + innoSwitches, L""},
        {L"Msi", L"MsiExec.exe /I" + code, L"C:\\windows\\system32\\msiexec.exe", L"Msi", L"", false,
         L"\"MsiExec.exe\" /qn /X" + code, L""},
        {L"Msi", L"MsiExec.exe /i" + code, L"", L"Msi", L"", false, L"\"MsiExec.exe\" /qn /X" + code, L""},
        {L"Msi", L"MsiExec.exe /I" + code, L"C:\\windows\\system32\\msiexec.exe", L"Msi", L"own /quiet", false,
         L"own /quiet", L"C:\\windows\\system32\\msiexec.exe"},
        {L"Flash", L"C:\\Flash\\FlashUtil32.exe -maintain plugin", L"C:\\Flash\\FlashUtil32.exe",
         L"Adobe Flash Player 32 NPAPI", L"", true, L"C:\\Flash\\FlashUtil32.exe -maintain plugin -uninstall",
         L"C:\\Flash\\FlashUtil32.exe"},
        {L"Shock", L"C:\\S\\Uninst.exe", L"", L"Adobe Shockwave Player", L"", false, L"C:\\S\\Uninst.exe -uninstall",
         L""},
        {L"Reader", L"C:\\R\\Uninst.exe", L"", L"Adobe Reader", L"", false, L"", L""},
        {L"Wise", L"C:\\Wise\\UNWISE.EXE C:\\Wise\\INSTALL.LOG", L"C:\\Wise\\UNWISE.EXE", L"Wise", L"", false,
         L"\"C:\\Wise\\UNWISE.EXE\" /S C:\\Wise\\INSTALL.LOG", L"C:\\Wise\\UNWISE.EXE"},
        {L"Nsis", L"\"C:\\N\\uninst.exe\"", L"C:\\N\\uninst.exe", L"Nsis", L"", true, L"\"C:\\N\\uninst.exe\" /S",
         L"C:\\N\\uninst.exe"},
        {L"Nsis", L"C:\\N\\uninst.exe _?=C:\\N", L"C:\\N\\uninst.exe", L"Nsis", L"", true,
         L"\"C:\\N\\uninst.exe\" /S _?=C:\\N", L"C:\\N\\uninst.exe"},
        {L"Other", L"\"C:\\N\\uninst.exe\"", L"C:\\N\\uninst.exe", L"Other", L"", false, L"", L"C:\\N\\uninst.exe"},
    };
    for (const auto& c : cases)
    {
        SoftwareProductRecord record;
        record.UninstCmd = c.command;
        record.UninstallerPath = c.uninstaller;
        record.DisplayName = c.displayName;
        record.QUninst = c.quietValue;
        std::wstring probed;
        // The probe notes the file it was asked about, and probed stays empty for rows that are
        // settled without asking.
        ApplySilentRules(record, c.keyName, [&](const std::wstring& file) {
            probed = file;
            return c.nsis;
        });
        EXPECT_EQ(record.QUninst, c.quiet) << c.keyName << L": " << c.command;
        if (!probed.empty())
        {
            // Without an uninstaller path the command itself is probed: the Reader row may ask
            // about C:\R\Uninst.exe and nothing else.
            EXPECT_EQ(probed, c.uninstaller.empty() ? c.command : c.uninstaller) << "the file as its name is written";
        }
        EXPECT_EQ(record.UninstallerPath, c.uninstallerAfter) << c.keyName << L": " << c.command;
    }
}

// Writes the hour and minute too, so the rows prove that a date becomes local midnight and not
// midnight UTC. A time that can't be converted gives "?", which no row expects.
std::wstring LocalDay(int64_t seconds)
{
    if (seconds == 0)
        return L"0";
    const __time64_t time = seconds;
    std::tm local = {};
    if (_localtime64_s(&local, &time) != 0)
        return L"?";
    wchar_t text[32] = {};
    // tm_year counts from 1900 and tm_mon from 0: the leap day of 2024 arrives as 124 and 1.
    swprintf(text, 32, L"%04d-%02d-%02d %02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
             local.tm_hour, local.tm_min);
    return text;
}

// Text that is no usable date gives 0. A day past the month's end rolls over, so February 30 of
// 2023, with its 28 days, becomes March 2, but month 13 and day 0 are refused. The earliest
// accepted row is January 2, 1970, because local midnight of January 1 is zero or negative in UTC
// and zones east of it.
TEST(ScanRulesTest, InstallDates)
{
    const struct
    {
        const wchar_t* value;
        const wchar_t* day;
    } cases[] = {
        {L"20230230", L"2023-03-02 00:00"},
        {L"20240229", L"2024-02-29 00:00"},
        {L"19700102", L"1970-01-02 00:00"},
        {L"19650101", L"0"},
        {L"19001231", L"0"},
        {L"30000101", L"0"},
        {L"2023-02-03", L"0"},
        {L"20231301", L"0"},
        {L"20230100", L"0"},
        {L"2023020x", L"0"},
        {L"00000000", L"0"},
        {L"", L"0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalDay(InstallDateFromText(c.value)), c.day) << c.value;
}

TEST(ScanRulesTest, NsisMarkerIsLookedForOnlyInSmallFiles)
{
    SandboxFolder folder;
    // The length 5 is given because the literal holds zero bytes: without it the string would end
    // after three.
    const std::string marked = std::string("MZ\x90\0\0", 5) + kNsisMarker + "\0tail";
    EXPECT_TRUE(IsNsisUninstaller(folder.Create(L"small.exe", marked)));
    EXPECT_FALSE(IsNsisUninstaller(folder.Create(L"plain.exe", "MZ no marker")));
    // Exactly as long as the limit, so a file of that size already counts as too big. The replace
    // below swaps in the same number of bytes and leaves the size as it is.
    std::string huge(static_cast<size_t>(kNsisProbeLimit), 'x');
    huge.replace(0, marked.size(), marked);
    EXPECT_FALSE(IsNsisUninstaller(folder.Create(L"huge.exe", huge)));
    // A folder may bear a program's name; like the missing file, it must give false.
    EXPECT_FALSE(IsNsisUninstaller(folder.CreateFolder(L"folder.exe")));
    EXPECT_FALSE(IsNsisUninstaller(folder.Path(L"missing.exe")));
}

TEST(ScanRulesTest, ChangesThatCount)
{
    SoftwareProductRecord before;
    before.Name = L"Tool";
    before.Path = L"C:\\Tool\\";
    before.VInstalled = L"1.0";
    SoftwareProductRecord same = before;
    // Three differences at once that must not count: upper case in a compared text, the service's
    // id and the size.
    same.Name = L"TOOL";
    same.ID = 7;
    same.Size = 1234;
    EXPECT_FALSE(HasProductChanged(before, same));
    SoftwareProductRecord bit = before;
    bit.Bit = 64;
    EXPECT_TRUE(HasProductChanged(before, bit));
    SoftwareProductRecord version = before;
    version.VInstalled = L"1.1";
    EXPECT_TRUE(HasProductChanged(before, version));
    SoftwareProductRecord data = before;
    data.CContent = L"C:\\ProgramData\\Tool\\";
    EXPECT_TRUE(HasProductChanged(before, data));
}

TEST(ScanRulesTest, WhatABuildKeepsOfItsStartTellsEveryChangeThatCounts)
{
    using R = SoftwareProductRecord;
    // Pointers to members let one loop test each text field alone. A further text that
    // HasProductChanged compares has to be added here, or nothing checks that ChangeFieldsOf
    // copies it.
    std::wstring R::*const compared[] = {&R::Name,    &R::VInstalled, &R::URLUpdate, &R::URLInfo,
                                         &R::URLHelp, &R::Path,       &R::CContent,  &R::Manufacturer};
    R record;
    for (const auto text : compared)
        record.*text = L"value of a field";
    record.Bit = 64;
    // Filled so that an empty ExePath in the kept copy shows it was left out, not that it was
    // empty from the start.
    record.ExePath = L"C:\\Tool\\tool.exe";
    const R kept = ChangeFieldsOf(record);
    EXPECT_FALSE(HasProductChanged(kept, record));
    EXPECT_TRUE(kept.ExePath.empty()) << "only what is compared is copied";
    for (const auto text : compared)
    {
        // Starts from the full record in each round, so one field differs from the kept copy and a
        // missing comparison can't hide behind another field.
        R changed = record;
        changed.*text = L"another value";
        EXPECT_TRUE(HasProductChanged(kept, changed));
        changed.*text = L"VALUE OF A FIELD";
        EXPECT_FALSE(HasProductChanged(kept, changed)) << "case does not count";
    }
    R bit = record;
    bit.Bit = 32;
    EXPECT_TRUE(HasProductChanged(kept, bit));
}
} // namespace
