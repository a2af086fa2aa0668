/*
 * Expands the product placeholders in user texts. A fixed table of names and defaults is filled
 * from the product configuration on first need and then kept for the life of the module. The value
 * of prosilver is copied from the bundle product, which install.cfg alone decides. Expansion then
 * makes three passes over the text, one for each way of writing a marker.
 */
#include "foundation/paths/Placeholders.h"

#include "foundation/paths/InstallConfig.h"

#include <array>
#include <cwchar>
#include <string>

namespace
{
struct Placeholder
{
    const wchar_t* name; // the key in [install] and the placeholder without its % signs
    const wchar_t* defaultValue;
};

// In the order of replacement. prosilver has no key of its own.
constexpr std::array<Placeholder, 9> kPlaceholders = {{
    {L"company", L"corvanti"},
    {L"companyfull", L"corvanti GmbH"},
    {L"pro1", L"corvanti Altivo"},
    {L"pro2", L"norvifast"},
    {L"pro3", L"norviclean"},
    {L"pro4", L"norvisafe"},
    {L"prosilver", nullptr},
    {L"promobile", L"norviclean Mobile"},
    {L"function_vidararid", L"Vidararid"},
}};
// These two indexes, and the numbers in kProductChoices, are positions in kPlaceholders:
// reordering that table means changing them too.
constexpr size_t kPro1 = 2;
constexpr size_t kProSilver = 6;

struct ProductChoice
{
    // Null leaves the row to be matched by its module alone.
    const wchar_t* product; // [install] norviproduct, or null
    const wchar_t* module;  // [install] Module
    size_t placeholder;
};

// The bundle product of this installation, first match wins.
constexpr std::array<ProductChoice, 4> kProductChoices = {{
    {nullptr, L"avo_avo", kPro1},
    {L"fast", L"fast_avo", 3},
    {L"clean", L"clean_avo", 4},
    {L"safe", L"safe_avo", 5},
}};

// Both arrays share the indexes of kPlaceholders.
struct PlaceholderValues
{
    std::array<std::wstring, kPlaceholders.size()> plain;
    std::array<std::wstring, kPlaceholders.size()> upper;
};

size_t ProductPlaceholder()
{
    // From install.cfg alone, never from product.cfg.
    const KvString product = ReadInstallCfgString(L"install", L"norviproduct", L"");
    const KvString module = ReadInstallCfgString(L"install", L"Module", L"");
    for (const ProductChoice& choice : kProductChoices)
    {
        // One of the two settings is enough, and row order decides conflicts: Module "avo_avo"
        // wins over norviproduct "safe", because its row comes first.
        if ((choice.product && product.CompareNoCase(choice.product) == 0) || module.CompareNoCase(choice.module) == 0)
            return choice.placeholder;
    }
    return kPro1;
}

std::wstring UpperCased(std::wstring text)
{
    if (!text.empty())
        CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

PlaceholderValues ReadValues()
{
    const KvString productConfig = GetProductConfigPath().GetPathString();
    PlaceholderValues values;
    for (size_t i = 0; i < kPlaceholders.size(); ++i)
    {
        // A null default marks the entry that has no key to read; its value is filled in below.
        if (kPlaceholders[i].defaultValue)
            values.plain[i] =
                ReadIniString(L"install", kPlaceholders[i].name, kPlaceholders[i].defaultValue, productConfig)
                    .GetString();
    }
    // Must stand between the two loops: it copies a value the first has read, and the second makes
    // the capitals from it.
    values.plain[kProSilver] = values.plain[ProductPlaceholder()];
    for (size_t i = 0; i < kPlaceholders.size(); ++i)
        values.upper[i] = UpperCased(values.plain[i]);
    return values;
}

const PlaceholderValues& Values()
{
    // Initialized once, even when several threads arrive together. A later change of the
    // configuration is not seen until the module is loaded again.
    static const PlaceholderValues values = ReadValues();
    return values;
}

std::wstring Marker(const wchar_t* name, bool capitalFirst, bool allCapitals)
{
    std::wstring marker = std::wstring(L"%") + name + L"%";
    for (size_t i = 1; i + 1 < marker.size(); ++i)
    {
        // Index 1 is the first letter after the percent sign, so "pro1" gives "%Pro1%" or
        // "%PRO1%". Digits and the underscore stay as they are.
        if ((allCapitals || (capitalFirst && i == 1)) && marker[i] >= L'a' && marker[i] <= L'z')
            marker[i] = static_cast<wchar_t>(marker[i] - (L'a' - L'A'));
    }
    return marker;
}
} // namespace

void ExpandPlaceholders(CString& text)
{
    // Texts without a percent sign return here and never cause the configuration to be read.
    if (text.IsEmpty() || !wcschr(text.GetString(), L'%'))
        return;
    const PlaceholderValues& values = Values();
    // Each replacement works on the result of the ones before, so a configured value that itself
    // holds a marker still to come is expanded as well.
    for (size_t i = 0; i < kPlaceholders.size(); ++i)
        text.Replace(Marker(kPlaceholders[i].name, false, false).c_str(), values.plain[i].c_str());
    for (size_t i = 0; i < kPlaceholders.size(); ++i)
        text.Replace(Marker(kPlaceholders[i].name, true, false).c_str(), values.plain[i].c_str());
    for (size_t i = 0; i < kPlaceholders.size(); ++i)
        text.Replace(Marker(kPlaceholders[i].name, false, true).c_str(), values.upper[i].c_str());
}
