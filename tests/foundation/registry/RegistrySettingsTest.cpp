// The product's settings key: chosen from install.cfg and the company word,
// always in the 32-bit view, never falling back to the root of a hive.
#include "foundation/registry/RegistrySettings.h"
#include "tests/foundation/SystemTestSupport.h"
#include "tests/support/InstallFixture.h"
#include "tests/support/TraceLogWatch.h"

#include <gtest/gtest.h>

#include "platform/Handles.h"
#include <string>
#include <vector>

namespace
{
// Removes a key tree of HKLM in the 32-bit view, then its parents up to stop
// where they are empty (other tests may still use them).
void RemoveMachineKey(const std::wstring& path, const std::wstring& stop)
{
    UniqueKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, key.Receive()) ==
        ERROR_SUCCESS)
        RegDeleteTreeW(key.Get(), nullptr);
    for (std::wstring at = path; at.size() > stop.size(); at = at.substr(0, at.find_last_of(L'\\')))
        if (RegDeleteKeyExW(HKEY_LOCAL_MACHINE, at.c_str(), KEY_WOW64_32KEY, 0) != ERROR_SUCCESS)
            break;
}

// The raw value under the 32-bit view's node.
bool RawValue(const std::wstring& path, const wchar_t* name, DWORD& type, std::vector<BYTE>& data)
{
    return SystemTest::ReadRawValue(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Wow6432Node\\" + path.substr(9), name,
                                    KEY_WOW64_64KEY, type, data);
}
} // namespace

TEST(RegistrySettings, EveryValueTypeRoundTripsInTheProductKey)
{
    const std::wstring regKey = L"AltivoTest\\Settings" + std::to_wstring(GetCurrentProcessId());
    // The test program has no product configuration: the company word is the default one.
    const std::wstring path = L"SOFTWARE\\corvanti\\" + regKey;
    {
        CRegistrySettings settings{KvString(regKey.c_str())};
        ASSERT_TRUE(settings.HasKey());
        EXPECT_STREQ(settings.GetKeyPath().GetString(), path.c_str());

        ASSERT_TRUE(settings.WriteBool(L"AUTOCHECK_ACTIVE", true));
        ASSERT_TRUE(settings.WriteBool(L"REPORTDLG", false));
        ASSERT_TRUE(settings.WriteInt64(L"InstallTime", 0x0123456789ABCDEFLL));
        ASSERT_TRUE(settings.WriteDword(L"Count", 42));
        ASSERT_TRUE(settings.WriteString(L"Name", L"Altivo"));
        const double ratio = 0.75;
        {
            UniqueKey key;
            ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_WRITE | KEY_WOW64_32KEY, key.Receive()),
                      ERROR_SUCCESS);
            RegSetValueExW(key.Get(), L"Ratio", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&ratio), sizeof ratio);
        }

        // A fresh object reads what the first one wrote.
        CRegistrySettings reader{KvString(regKey.c_str())};
        EXPECT_TRUE(reader.ReadBool(L"AUTOCHECK_ACTIVE", false));
        EXPECT_FALSE(reader.ReadBool(L"REPORTDLG", true));
        EXPECT_EQ(reader.ReadInt64(L"InstallTime", 0), 0x0123456789ABCDEFLL);
        EXPECT_EQ(reader.ReadDword(L"Count", 0), 42u);
        EXPECT_STREQ(reader.ReadString(L"Name", L"").GetString(), L"Altivo");
        EXPECT_EQ(reader.ReadDouble(L"Ratio", 0), 0.75);
        EXPECT_TRUE(reader.ReadBool(L"Missing", true));

        // Stored in the 32-bit view, in the forms the program has always used.
        DWORD type = 0;
        std::vector<BYTE> data;
        ASSERT_TRUE(RawValue(path, L"AUTOCHECK_ACTIVE", type, data));
        EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
        EXPECT_EQ(data, std::vector<BYTE>{1});
        ASSERT_TRUE(RawValue(path, L"InstallTime", type, data));
        EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
        EXPECT_EQ(data.size(), 8u);
        ASSERT_TRUE(RawValue(path, L"Count", type, data));
        EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    }
    RemoveMachineKey(path, L"SOFTWARE");
}

TEST(RegistrySettings, WithoutRegKeyNothingIsReadOrWritten)
{
    // The test program's folder has no install.cfg, so there is no RegKey.
    const std::wstring name = L"AltivoSettingsProbe" + std::to_wstring(GetCurrentProcessId());
    const TestSupport::TraceLogWatch log;
    CRegistrySettings settings;
    EXPECT_FALSE(settings.HasKey());
    EXPECT_FALSE(settings.WriteBool(name.c_str(), true));
    EXPECT_FALSE(settings.WriteInt64(name.c_str(), 1));
    EXPECT_TRUE(log.Contains(L"no key selected, value " + name + L" not written"));
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
        EXPECT_NE(RegQueryValueExW(root, name.c_str(), nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);

    // A value that does exist at the root of HKCU is not read either.
    const DWORD one = 1;
    ASSERT_EQ(
        RegSetValueExW(HKEY_CURRENT_USER, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one),
        ERROR_SUCCESS);
    EXPECT_EQ(settings.ReadDword(name.c_str(), 7), 7u);
    RegDeleteValueW(HKEY_CURRENT_USER, name.c_str());
}

TEST(RegistrySettings, KeyComesFromInstallCfgAndTheCompanyWord)
{
    const std::wstring company = L"AltivoTestCompany" + std::to_wstring(GetCurrentProcessId());
    InstallFixture fixture;
    fixture.AddProgram(L"Host.exe");
    fixture.WriteText(L"install.cfg", L"[install]\r\nRegKey=Product\\Settings\r\ncompany=" + company + L"\r\n");
    const std::wstring path = L"SOFTWARE\\" + company + L"\\Product\\Settings";

    EXPECT_EQ(fixture.Run(L"Host.exe", {L"settingskey"}), path);
    EXPECT_EQ(fixture.Run(L"Host.exe", {L"settingswrite", L"REPORTDLG"}), L"1");
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_TRUE(RawValue(path, L"REPORTDLG", type, data));
    EXPECT_EQ(data, std::vector<BYTE>{1});
    RemoveMachineKey(path, L"SOFTWARE");
}
