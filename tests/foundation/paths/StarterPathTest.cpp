// The one rule of the main program's starter, which the tray, the cockpit and
// the vidararid tasks start elevated: the name the configuration gives, and
// the install.cfg of the folder it is started from.
#include "foundation/paths/StarterPath.h"

#include "tests/support/SandboxFolder.h"

#include <gtest/gtest.h>

namespace
{
TEST(StarterPath, TheNameIsTheStarterElseTheMainProgramElseTheDefaultAndOnlyAPlainFileName)
{
    const struct
    {
        const wchar_t* starter;
        const wchar_t* mainExe;
        const wchar_t* name;
    } cases[] = {
        {L"Start.exe", L"Main.exe", L"Start.exe"},
        {L"", L"Main.exe", L"Main.exe"},
        {L"", L"", L"dezoririrur.exe"},
        {L"Start Altivo.exe", L"", L"Start Altivo.exe"},
        // A refused starter never falls back to the main program.
        {L"..\\evil.exe", L"Main.exe", L""},
        {L"", L"..\\evil.exe", L""},
        {L"C:\\Windows\\system32\\cmd.exe", L"", L""},
        {L"\\\\host\\share\\x.exe", L"", L""},
        {L"C:evil.exe", L"", L""},
        {L"sub/x.exe", L"", L""},
        {L"x.exe:stream", L"", L""},
        {L".", L"", L""},
        {L"..", L"", L""},
        {L"a?.exe", L"", L""},
        {L"\"Altivo.exe\"", L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StarterFileName(c.starter, c.mainExe), c.name) << c.starter << L" | " << c.mainExe;
}

TEST(StarterPath, ReadFromTheInstallCfgOfTheFolderItIsStartedFrom)
{
    const struct
    {
        const char* config; // nullptr: no install.cfg
        const wchar_t* name;
    } cases[] = {
        {nullptr, L"dezoririrur.exe"},
        {"[install]\r\nLanguage=en_US\r\n", L"dezoririrur.exe"},
        {"[install]\r\nMAINEXE=Altivo.exe\r\nSTARTEREXE=Start.exe\r\n", L"Start.exe"},
        // One section, whichever case its name is written in.
        {"[INSTALL]\r\nSTARTEREXE=Start.exe\r\n", L"Start.exe"},
        {"[install]\r\nMAINEXE=Altivo.exe\r\n", L"Altivo.exe"},
        {"[install]\r\nSTARTEREXE=..\\Altivo.exe\r\nMAINEXE=Altivo.exe\r\n", L""},
        {"[install]\r\nSTARTEREXE=C:\\Windows\\system32\\cmd.exe\r\n", L""},
    };
    for (const auto& c : cases)
    {
        const TestSupport::SandboxFolder folder;
        if (c.config != nullptr)
            (void)folder.Create(L"install.cfg", c.config);
        const std::wstring expected = *c.name != L'\0' ? folder.Path(c.name) : std::wstring();
        EXPECT_EQ(StarterPathIn(folder.Path()), expected) << (c.config != nullptr ? c.config : "no install.cfg");
    }
}
} // namespace
