/*
 * Turns a Windows language identifier into a short code such as "de_DE" and tests the region after
 * the underscore. GetLanguageCode does a binary search in a constant table and falls back to the
 * number in brackets; the two user functions feed it the current user's default language and keep
 * no result between calls. IsLanguageCodeRegion works on the text alone, so it also takes codes
 * that come from elsewhere.
 */
#include "foundation/paths/LocalizedTexts.h"

#include <algorithm>
#include <iterator>

namespace
{
// One table row. Rows must stay in ascending order of id, or the binary search can miss entries
// that are there. A code may occur under several identifiers, as "fr_FR" does for 1036 and 7180,
// so it cannot be turned back into one identifier.
struct LanguageCode
{
    LANGID id;
    const wchar_t* code;
};

// Sent as they stand, including the odd ones ("sk_K", "en_UK", "gd", "yi").
// Sorted by identifier.
constexpr LanguageCode kLanguageCodes[] = {
    {1025, L"ar_SA"},  {1026, L"bg_BG"},  {1027, L"ca_ES"},  {1028, L"zh_TW"},  {1029, L"cs_CZ"},  {1030, L"da_DK"},
    {1031, L"de_DE"},  {1032, L"el_GR"},  {1033, L"en_US"},  {1034, L"es_ES"},  {1035, L"fi_FI"},  {1036, L"fr_FR"},
    {1037, L"he_IL"},  {1038, L"hu_HU"},  {1039, L"is_IS"},  {1040, L"it_IT"},  {1041, L"ja_JP"},  {1042, L"ko_KR"},
    {1043, L"nl_NL"},  {1044, L"no_NO"},  {1045, L"pl_PL"},  {1046, L"pt_BR"},  {1047, L"rm_CH"},  {1048, L"ro_RO"},
    {1049, L"ru_RU"},  {1050, L"hr_HR"},  {1051, L"sk_K"},   {1052, L"sq_AL"},  {1053, L"sv_SE"},  {1054, L"th_TH"},
    {1055, L"tr_TR"},  {1056, L"ur_PK"},  {1057, L"id_ID"},  {1058, L"uk_UA"},  {1059, L"be_BY"},  {1060, L"sl_SI"},
    {1061, L"et_EE"},  {1062, L"lv_LV"},  {1063, L"lt_LT"},  {1064, L"tg_TJ"},  {1065, L"fa_IR"},  {1066, L"vi_VN"},
    {1067, L"hy_AM"},  {1068, L"az_AZ"},  {1069, L"eu_ES"},  {1070, L"hsb_DE"}, {1071, L"mk_MK"},  {1072, L"nso_ZA"},
    {1073, L"ts_TS"},  {1074, L"tn_ZA"},  {1076, L"xh_ZA"},  {1077, L"zu_ZA"},  {1078, L"af_ZA"},  {1079, L"ka_GE"},
    {1080, L"fo_FO"},  {1081, L"hi_IN"},  {1082, L"mt_MT"},  {1083, L"se_FI"},  {1084, L"gd"},     {1085, L"yi"},
    {1086, L"ms_MY"},  {1087, L"kk_KZ"},  {1088, L"ky_KG"},  {1089, L"sw_KE"},  {1090, L"tk_TM"},  {1091, L"uz_UZ"},
    {1092, L"tt_RU"},  {1093, L"bn_IN"},  {1094, L"pa_IN"},  {1095, L"gu_IN"},  {1096, L"or_IN"},  {1097, L"ta_IN"},
    {1098, L"te_IN"},  {1099, L"kn_IN"},  {1100, L"ml_IN"},  {1101, L"as_IN"},  {1102, L"mr_IN"},  {1103, L"sa_IN"},
    {1104, L"mn_MN"},  {1105, L"bo_CN"},  {1106, L"cy_GB"},  {1107, L"kh_KH"},  {1108, L"lo_LA"},  {1110, L"gl_ES"},
    {1111, L"kok_IN"}, {1114, L"syr_SY"}, {1115, L"si_LK"},  {1118, L"am_ET"},  {1120, L"ks_IN"},  {1121, L"ne_NP"},
    {1122, L"fy_NL"},  {1124, L"fil_PH"}, {1125, L"dv_MV"},  {1136, L"ig_NG"},  {1153, L"mi_NZ"},  {2049, L"ar_IQ"},
    {2052, L"zh_CN"},  {2055, L"de_CH"},  {2057, L"en_UK"},  {2058, L"es_MX"},  {2060, L"fr_BE"},  {2064, L"it_CH"},
    {2067, L"nl_BE"},  {2068, L"no_NO"},  {2070, L"pt_PT"},  {2072, L"ro_MO"},  {2073, L"ru_MO"},  {2074, L"sr_SP"},
    {2077, L"sv_FI"},  {2080, L"ur_IN"},  {2092, L"az_AZ"},  {2094, L"dsb_DE"}, {2107, L"se_SE"},  {2108, L"gd_IE"},
    {2110, L"ms_BN"},  {2115, L"uz_UZ"},  {2117, L"bn_BN"},  {2128, L"mn_MN"},  {3073, L"ar_EG"},  {3076, L"zh_HK"},
    {3079, L"de_AT"},  {3081, L"en_AU"},  {3082, L"es_ES"},  {3084, L"fr_CA"},  {3098, L"sr_SP"},  {3131, L"se_FI"},
    {4097, L"ar_LY"},  {4100, L"zh_SG"},  {4103, L"de_LU"},  {4105, L"en_CA"},  {4106, L"es_GT"},  {4108, L"fr_CH"},
    {4155, L"smj_NO"}, {5121, L"ar_DZ"},  {5124, L"zh_MO"},  {5127, L"de_LI"},  {5129, L"en_NZ"},  {5130, L"es_CR"},
    {5132, L"fr_LU"},  {5146, L"bs_BA"},  {5179, L"smj_SE"}, {6145, L"ar_MA"},  {6153, L"en_IE"},  {6154, L"es_PA"},
    {6156, L"fr_MC"},  {6203, L"sma_NO"}, {7169, L"ar_TN"},  {7177, L"en_ZA"},  {7178, L"es_DO"},  {7180, L"fr_FR"},
    {7227, L"sma_SE"}, {8193, L"ar_OM"},  {8201, L"en_JM"},  {8202, L"es_VE"},  {8251, L"sms_FI"}, {9217, L"ar_YE"},
    {9225, L"en_CB"},  {9226, L"es_CO"},  {9228, L"fr_FR"},  {9275, L"smn_FI"}, {10241, L"ar_SY"}, {10249, L"en_BZ"},
    {10250, L"es_PE"}, {10252, L"fr_SN"}, {11265, L"ar_JO"}, {11273, L"en_TT"}, {11274, L"es_AR"}, {11276, L"fr_FR"},
    {12289, L"ar_LB"}, {12297, L"en_ZW"}, {12298, L"es_EC"}, {12300, L"fr_FR"}, {13313, L"ar_KW"}, {13321, L"en_PH"},
    {13322, L"es_CL"}, {13324, L"fr_FR"}, {14337, L"ar_AE"}, {14346, L"es_UY"}, {14348, L"fr_MA"}, {15361, L"ar_BH"},
    {15370, L"es_PY"}, {16385, L"ar_QA"}, {16393, L"en_IN"}, {16394, L"es_BO"}, {17418, L"es_SV"}, {18442, L"es_HN"},
    {19466, L"es_NI"}, {20490, L"es_PR"}, {21514, L"es_US"},
};
} // namespace

KvString GetLanguageCode(LANGID language)
{
    // Finds the first row whose id is not below language, which need not be a match: the table has
    // no 1075, so that value lands on the row of 1076. Past the last row, 21514, the result is the
    // end of the table. Both cases need the test that follows.
    const auto found = std::lower_bound(std::begin(kLanguageCodes), std::end(kLanguageCodes), language,
                                        [](const LanguageCode& entry, LANGID id) { return entry.id < id; });
    if (found != std::end(kLanguageCodes) && found->id == language)
        return KvString(found->code);
    KvString unknown;
    // Upper-case hexadecimal without padding: 1075 gives "[433]". Callers get a text that is not
    // empty even for an unknown language, and since it has no underscore, no region matches it.
    unknown.Format(L"[%X]", static_cast<unsigned>(language));
    return unknown;
}

KvString GetUserLanguageCode()
{
    // The user's default language, not the language of the user interface.
    return GetLanguageCode(GetUserDefaultLangID());
}

bool IsLanguageCodeRegion(const KvString& languageCode, const wchar_t* region)
{
    const int underscore = languageCode.Find(L'_');
    // Find gives -1 without an underscore, as for "gd" or "[433]", and 0 when no language stands
    // before it; neither has a region to compare.
    if (underscore <= 0)
        return false;
    KvString wanted(region);
    // Takes only as many characters as region has, so the comparison is one of beginnings,
    // ignoring case: "us" matches "en_US", and so does "U". An empty region matches every code
    // that gets this far.
    KvString part = languageCode.Mid(underscore + 1, wanted.GetLength());
    return part.CompareNoCase(wanted.GetString()) == 0;
}

bool IsUserLanguageRegion(const wchar_t* region)
{
    // For a user with language 2055 the code is "de_CH", so the region "CH" gives true.
    return IsLanguageCodeRegion(GetUserLanguageCode(), region);
}
