/*
 * Plants Uninstall keys in registry sandboxes and supplies the folders and text helpers the scan
 * tests need. The constructor points the key map at one sandbox for the machine and one for the
 * user, and every planted value then goes through Set or SetDword, which pick the sandbox and the
 * registry view from the place. The remaining functions stand alone: they build reference folders,
 * find a record, and turn paths and times into text that can be compared between runs.
 */
#include "tests/modules/common/software/ScanFixture.h"

#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace software;

namespace ScanTest
{
namespace
{
std::wstring Relative(const std::wstring& name)
{
    return std::wstring(kUninstallKeyPath) + L"\\" + name;
}

// The user place gets the 64-bit flag too; only Machine32 differs.
REGSAM View(Place place)
{
    return place == Place::Machine32 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
}
} // namespace

PlantedUninstallKeys::PlantedUninstallKeys() : m_machine(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY), m_user(HKEY_CURRENT_USER)
{
    m_map.Redirect(HKEY_LOCAL_MACHINE, m_machine.Path());
    m_map.Redirect(HKEY_CURRENT_USER, m_user.Path());
}

// Both machine places share one sandbox, so only the flag from View keeps their keys apart.
const TestSupport::RegistrySandbox& PlantedUninstallKeys::Sandbox(Place place) const
{
    return place == Place::User ? m_user : m_machine;
}

// A failed write is reported but does not stop the test, so later failures may follow from it.
void PlantedUninstallKeys::Set(Place place, const std::wstring& name, const wchar_t* value,
                               const std::wstring& text) const
{
    EXPECT_TRUE(Sandbox(place).SetString(Relative(name), value, text, REG_SZ, View(place)))
        << Ascii(name) << " " << Ascii(value);
}

void PlantedUninstallKeys::SetDword(Place place, const std::wstring& name, const wchar_t* value, DWORD number) const
{
    EXPECT_TRUE(Sandbox(place).SetValue(Relative(name), value, REG_DWORD, &number, sizeof(number), View(place)));
}

// The name is written even when empty, which gives a key with an empty DisplayName. The values
// come after it, so a DisplayName among them would win.
void PlantedUninstallKeys::Program(Place place, const std::wstring& name, const std::wstring& displayName,
                                   const std::map<std::wstring, std::wstring>& values) const
{
    Set(place, name, L"DisplayName", displayName);
    for (const auto& [value, text] : values)
        Set(place, name, value.c_str(), text);
}

std::wstring PlantedUninstallKeys::UserKeyPath(const std::wstring& name) const
{
    return L"HKCU\\" + m_user.Below(Relative(name));
}

ReferenceFolders SandboxReferenceFolders(const TestSupport::SandboxFolder& root)
{
    ReferenceFolders folders;
    folders.ProgramFiles = root.CreateFolder(L"Program Files");
    folders.ProgramFiles32 = root.CreateFolder(L"Program Files (x86)");
    folders.AppData = root.CreateFolder(L"AppData\\Roaming");
    folders.CommonAppData = root.CreateFolder(L"ProgramData");
    // The system's own: a guess that lands there (msiexec.exe's folder) must be refused, never walked.
    const ReferenceFolders system = ReferenceFolders::OfSystem();
    folders.Windows = system.Windows;
    folders.System = system.System;
    folders.System32 = system.System32;
    folders.Temp = root.CreateFolder(L"Temp");
    folders.ProgramData = folders.CommonAppData;
    return folders;
}

// The pointer refers into the caller's list and is valid only as long as that list is unchanged.
// The comparison is case-sensitive.
const SoftwareProductRecord* FindByKeyName(const std::vector<SoftwareProductRecord>& records,
                                           const std::wstring& keyName)
{
    for (const SoftwareProductRecord& record : records)
    {
        if (record.RegKey == keyName)
            return &record;
    }
    return nullptr;
}

std::wstring Masked(std::wstring text, const std::wstring& folder, const std::wstring& mark)
{
    // An empty folder would match at every position, and the loop would insert marks without end.
    if (folder.empty())
        return text;
    // The search resumes behind the inserted mark, so a mark that contains the folder is not
    // replaced again. With folder "C:\T\" and mark "<files>\", the text "C:\T\a C:\T\b" is changed
    // at 0, searched on from 8 and changed again at 10.
    for (size_t at = text.find(folder); at != std::wstring::npos; at = text.find(folder, at + mark.size()))
        text.replace(at, folder.size(), mark);
    return text;
}

// Zero stands for no date and stays "0" instead of becoming a day in 1970. Other values are shown
// as the day in local time.
std::wstring Day(int64_t seconds)
{
    if (seconds == 0)
        return L"0";
    const __time64_t time = seconds;
    std::tm local = {};
    _localtime64_s(&local, &time);
    wchar_t text[16] = {};
    // tm_year counts from 1900 and tm_mon from 0, so 123 and 1 give "2023-02".
    swprintf(text, 16, L"%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return text;
}
} // namespace ScanTest
