#pragma once
// The market and edition of an installation, and the two figures the makers
// keep for each pair: from install.cfg [install] Language, RegKey and Module,
// and the product text.
#include "foundation/text/KvString.h"

struct MarketInfo
{
    KvString marketCode = L"II"; // "D", "ES", ..., "II" for the international market
    KvString editionName;        // empty for the standard edition
    int firstFigure = 0;
    int secondFigure = 0;
};

namespace MarketTables
{
constexpr int kLanguages = 15;
constexpr int kEditions = 7;
constexpr int kInternationalLanguage = 7;
// RegKey holding this word marks a partner edition (index 5, or 6 with the partner module).
constexpr const wchar_t* kPartnerWord = L"partnerline";
constexpr const wchar_t* kPartnerModule = L"PartnerModule";
} // namespace MarketTables

MarketInfo GetMarketInfo(const KvString& product);
// The rule behind GetMarketInfo for given settings (any letter case).
MarketInfo GetMarketInfoFor(const KvString& language, const KvString& regKey, const KvString& module,
                            const KvString& product);
