/*
 * Maps an installation's language, registration key, module and product text to a market code, an
 * edition name and two figures. GetMarketInfo reads the settings and leaves the decision to
 * GetMarketInfoFor, which depends on its arguments alone. The language picks a row and the key or
 * product text picks a column; both join into one cell index that reads two tables of the same
 * shape, built at compile time. Unknown input is no error: it ends at the international row or at
 * column 0.
 */
#include "foundation/system/MarketInfo.h"

#include "foundation/paths/InstallConfig.h"

#include <array>
#include <string>

namespace
{
// A row's position in kMarkets is its language index, so the order must stay in step with the
// figure tables and with kInternationalLanguage, which points at "ii_ii".
struct Market
{
    const wchar_t* language;
    const wchar_t* code;
};

// In language-index order; "ii_ii" and "en_ii" both mean the international market.
constexpr Market kMarkets[] = {
    {L"de_de", L"D"},  {L"es_es", L"ES"}, {L"fr_fr", L"F"},  {L"it_it", L"I"},  {L"nl_nl", L"NL"},
    {L"en_uk", L"UK"}, {L"en_us", L"US"}, {L"ii_ii", L"II"}, {L"ru_ru", L"RU"}, {L"pl_pl", L"PL"},
    {L"pt_pt", L"PT"}, {L"da_dk", L"DK"}, {L"fi_fi", L"FL"}, {L"no_no", L"NO"}, {L"sv_se", L"SE"},
};

struct Edition
{
    const wchar_t* word; // searched in the lower-cased product text
    const wchar_t* name;
};

// Searched in this order; the first found wins.
constexpr Edition kEditions[] = {
    {L"basic", L"Basic"},       {L"plus", L"Plus"},   {L"pro", L"Professional"},
    {L"ultimate", L"Ultimate"}, {L"trial", L"Trial"},
};
// The words of kEditions take columns 0 to 4 and the partner editions 5 and 6, which fills the
// seven columns. A word added to kEditions would take column 5 as well.
constexpr int kPartnerEdition = 5;
constexpr int kPartnerModuleEdition = 6;

constexpr int kCells = MarketTables::kLanguages * MarketTables::kEditions;

// Placeholder figures until the makers' own are filled in: each cell tells its
// language and edition, so a wrong index shows at once.
constexpr std::array<int, kCells> MakeTable(int base)
{
    std::array<int, kCells> table{};
    // Cell 24 is row 3, column 3, so base 1000 gives 1000 + 30 + 3 = 1033. Columns stay below 10
    // and so never run into the tens.
    for (int cell = 0; cell < kCells; ++cell)
        table[cell] = base + (cell / MarketTables::kEditions) * 10 + cell % MarketTables::kEditions;
    return table;
}
constexpr std::array<int, kCells> kFirstFigures = MakeTable(1000);
constexpr std::array<int, kCells> kSecondFigures = MakeTable(2000);

std::wstring Lower(const KvString& text)
{
    std::wstring lower = text.GetString();
    for (wchar_t& c : lower)
        c = static_cast<wchar_t>(towlower(c));
    return lower;
}
} // namespace

MarketInfo GetMarketInfoFor(const KvString& language, const KvString& regKey, const KvString& module,
                            const KvString& product)
{
    MarketInfo info;
    const std::wstring lowerLanguage = Lower(language);
    int languageIndex = MarketTables::kInternationalLanguage;
    for (int i = 0; i < MarketTables::kLanguages; ++i)
    {
        if (lowerLanguage == kMarkets[i].language)
        {
            languageIndex = i;
            info.marketCode = kMarkets[i].code;
        }
    }
    // "en_ii" has no row of its own: the index keeps its starting value 7, the same row as
    // "ii_ii".
    if (lowerLanguage == L"en_ii")
        info.marketCode = L"II";

    int editionIndex = 0;
    const std::wstring lowerRegKey = Lower(regKey);
    // The partner word is tested first, and a key that holds it settles the edition without a look
    // at the product text. The edition name is then the whole key in lower case.
    if (lowerRegKey.find(Lower(MarketTables::kPartnerWord)) != std::wstring::npos)
    {
        info.editionName = KvString(lowerRegKey.c_str());
        editionIndex = Lower(module) == Lower(MarketTables::kPartnerModule) ? kPartnerModuleEdition : kPartnerEdition;
    }
    else
    {
        const std::wstring lowerProduct = Lower(product);
        for (int i = 0; i < static_cast<int>(std::size(kEditions)); ++i)
        {
            // "Pro Trial" gives Professional, as "pro" stands before "trial" in the list. With no
            // match the column stays 0, which "basic" also uses, but the name stays empty.
            if (lowerProduct.find(kEditions[i].word) != std::wstring::npos)
            {
                editionIndex = i;
                info.editionName = kEditions[i].name;
                break;
            }
        }
    }
    // French (2) with Plus (1) gives 2 * 7 + 1 = 15, and so the figures 1021 and 2021.
    const int cell = languageIndex * MarketTables::kEditions + editionIndex;
    info.firstFigure = kFirstFigures[cell];
    info.secondFigure = kSecondFigures[cell];
    return info;
}

MarketInfo GetMarketInfo(const KvString& product)
{
    return GetMarketInfoFor(ReadInstallCfgString(L"install", L"Language", L"en_ii"),
                            ReadInstallCfgString(L"install", L"RegKey"), ReadInstallCfgString(L"install", L"Module"),
                            product);
}
