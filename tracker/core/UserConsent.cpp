/*
 * Keeps one usage-data choice as a registry string under the caller's key, and Write checks its
 * own work through Read.
 */
#include "tracker/core/UserConsent.h"

#include "foundation/registry/RegRead.h"
#include "foundation/registry/RegistryValues.h"

namespace
{
constexpr wchar_t kValueName[] = L"Consent";
// Longer than any choice, so a longer value is not read as one.
constexpr size_t kChoiceChars = 4;
} // namespace

namespace UserConsent
{
Choice Read(HKEY root, const std::wstring& key)
{
    const UniqueKey opened = OpenRegKey(root, key, KEY_READ | KEY_WOW64_32KEY);
    if (!opened)
        return Choice::None;
    if (!HasValue(opened.Get(), kValueName))
        return Choice::None;
    // A missing value has already answered None, so from here a failed read, another registry type
    // or a text such as "01" counts as Withdrawn.
    const std::optional<StringValue> value = ReadStringValue(opened.Get(), kValueName, kChoiceChars, false);
    return value && value->type == REG_SZ && value->text == L"1" ? Choice::Given : Choice::Withdrawn;
}

bool Write(HKEY root, const std::wstring& key, bool given)
{
    // The value is read back, so true means that Read now gives the same choice.
    return RegWriteStringValue(root, key.c_str(), kValueName, given ? L"1" : L"0", false) >= 0 &&
           Read(root, key) == (given ? Choice::Given : Choice::Withdrawn);
}
} // namespace UserConsent
