/*
 * Reads and writes a per-user choice in the registry and combines it with a setting from the
 * configuration file. Read reduces the stored value to one of three answers, Write confirms its
 * own store through Read, and Holds needs the setting to be 1 and Read not to answer Withdrawn.
 * TrackerKey builds a key path of the form that these functions take.
 */
#include "foundation/identity/UsageConsent.h"

#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/Placeholders.h"
#include "foundation/registry/RegRead.h"
#include "foundation/registry/RegistryValues.h"

namespace
{
constexpr wchar_t kValueName[] = L"Consent";
// Longer than any choice, so a longer value is not read as one.
constexpr size_t kChoiceChars = 4;
} // namespace

namespace UsageConsent
{
Choice Read(HKEY root, const std::wstring& key)
{
    const UniqueKey opened = OpenRegKey(root, key, KEY_READ | KEY_WOW64_32KEY);
    if (!opened)
        return Choice::None;
    // Presence is tested apart from the read, so a value that exists but is not readable text ends
    // as Withdrawn, not as None.
    if (!HasValue(opened.Get(), kValueName))
        return Choice::None;
    const std::optional<StringValue> value = ReadStringValue(opened.Get(), kValueName, kChoiceChars, false);
    return value && value->type == REG_SZ && value->text == L"1" ? Choice::Given : Choice::Withdrawn;
}

bool Write(HKEY root, const std::wstring& key, bool given)
{
    return RegWriteStringValue(root, key.c_str(), kValueName, given ? L"1" : L"0", false) >= 0 &&
           Read(root, key) == (given ? Choice::Given : Choice::Withdrawn);
}
bool Holds(const std::wstring& configPath, HKEY root, const std::wstring& key)
{
    return ReadIniInt(L"install", L"tracking", 0, configPath.c_str()) == 1 && Read(root, key) != Choice::Withdrawn;
}

std::wstring TrackerKey(const std::wstring& configPath, const std::wstring& hostProductName)
{
    // A RegKey of "Demo" gives SOFTWARE\<company>\Demo\Statbeacon, whatever hostProductName holds.
    std::wstring regKey = ReadIniString(L"install", L"RegKey", KvString(), configPath.c_str()).GetString();
    if (regKey.empty())
        regKey = hostProductName.empty() ? L"Altivo" : hostProductName;
    CString company(L"SOFTWARE\\%company%\\");
    ExpandPlaceholders(company);
    return std::wstring(company.GetString()) + regKey + L"\\Statbeacon";
}
} // namespace UsageConsent
