// The .NET Framework version from setup keys planted in a registry sandbox of
// the machine hive, in both registry views (this prefix has no .NET at all).
#include "foundation/system/DotNetVersion.h"
#include "tests/support/RegistrySandbox.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Checks how a .NET Framework version text is put together from setup keys in the registry.
// ReadPlanted writes a list of Planted entries into a sandbox of the machine hive and returns what
// ReadDotNetVersion makes of them, so each table row is a single expression. The table settles
// which key and which registry view supplies the answer, and the last test ties GetDotNetVersion
// to a direct read of kDotNetSetupKey.
struct Planted
{
    const wchar_t* key; // below NDP
    const wchar_t* version;
    const wchar_t* servicePack; // null: no "SP" value
    REGSAM view;
};

// MAXDWORD means that no numeric service pack is written. Other numbers go in as a REG_DWORD "SP",
// but only for entries whose servicePack is null, since a text takes precedence.
CString ReadPlanted(std::initializer_list<Planted> keys, DWORD numericServicePack = MAXDWORD)
{
    // As a local, the sandbox outlives the read in the return statement below.
    const TestSupport::RegistrySandbox sandbox(HKEY_LOCAL_MACHINE);
    for (const Planted& p : keys)
    {
        const std::wstring key = L"NDP\\" + std::wstring(p.key);
        sandbox.CreateKey(key, p.view);
        // A null version still leaves the key itself in place, which the "keys without any
        // version" row relies on.
        if (p.version)
            sandbox.SetString(key, L"Version", p.version, REG_SZ, p.view);
        if (p.servicePack)
            sandbox.SetString(key, L"SP", p.servicePack, REG_SZ, p.view);
        else if (numericServicePack != MAXDWORD)
            sandbox.SetValue(key, L"SP", REG_DWORD, &numericServicePack, sizeof numericServicePack, p.view);
    }
    return ReadDotNetVersion(HKEY_LOCAL_MACHINE, sandbox.Below(L"NDP").c_str());
}
} // namespace

TEST(DotNetVersion, TheHighestVersionOfEitherViewWithItsServicePack)
{
    constexpr REGSAM k32 = KEY_WOW64_32KEY;
    constexpr REGSAM k64 = KEY_WOW64_64KEY;
    struct Case
    {
        const char* name;
        CString result;
        const wchar_t* expected;
    };
    // The registry work happens while this array is initialised, so the loop below only compares
    // finished texts. The service pack follows the version without a space: "4.7.02053" and "0"
    // give "4.7.02053SP 0", so a zero is shown too.
    const Case cases[] = {
        {"one release with its service pack", ReadPlanted({{L"v4.7", L"4.7.02053", L"0", k32}}), L"4.7.02053SP 0"},
        {"a numeric service pack", ReadPlanted({{L"v3.5", L"3.5.30729.4926", nullptr, k32}}, 1), L"3.5.30729.4926SP 1"},
        {"no service pack value", ReadPlanted({{L"v2.0", L"2.0.50727", nullptr, k32}}), L"2.0.50727"},
        {"the highest of nested sub-keys",
         ReadPlanted({{L"v4\\Client", L"4.7.02053", L"1", k32},
                      {L"v4\\Full", L"4.8.03761", L"2", k32},
                      {L"v3.5", L"3.5.30729", L"1", k32}}),
         L"4.8.03761SP 2"},
        {"a release's own version before its sub-keys",
         ReadPlanted({{L"v4", L"4.0.0", nullptr, k32}, {L"v4\\Full", L"4.8.03761", L"2", k32}}), L"4.0.0"},
        {"the 64-bit view's higher version wins",
         ReadPlanted({{L"v4\\Full", L"4.7.02053", L"0", k32}, {L"v4\\Full", L"4.8.03761", L"3", k64}}),
         L"4.8.03761SP 3"},
        {"the 32-bit view's on equal versions",
         ReadPlanted({{L"v4\\Full", L"4.8.03761", L"1", k32}, {L"v4\\Full", L"4.8.03761", L"3", k64}}),
         L"4.8.03761SP 1"},
        {"keys without any version",
         ReadPlanted({{L"v4\\Client", nullptr, L"1", k32}, {L"CDF", nullptr, nullptr, k64}}), L"0"},
        {"an empty setup key", ReadPlanted({}), L"0"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.result.GetString(), c.expected) << c.name;
    // A setup key that does not exist reads the same as an empty one.
    EXPECT_STREQ(ReadDotNetVersion(HKEY_LOCAL_MACHINE, L"SOFTWARE\\AltivoTests\\NoSuchKey").GetString(), L"0");
}

TEST(DotNetVersion, TheMachinesAnswerIsKeptEvenWhenItIsNone)
{
    const CString first = GetDotNetVersion();
    EXPECT_STREQ(first.GetString(), ReadDotNetVersion(HKEY_LOCAL_MACHINE, kDotNetSetupKey).GetString());
    // The test prefix has no .NET Framework, so the kept answer is "0".
    EXPECT_STREQ(first.GetString(), L"0");
    EXPECT_STREQ(GetDotNetVersion().GetString(), L"0");
}
