/*
 * Fills one struct from the install section of the product configuration, each value with its own
 * default for a missing key, and maps the product kind to an icon resource.
 */
#include "main/window/DialogInstallValues.h"

#include "main/resources/resource.h"

#include "foundation/paths/InstallConfig.h"

#include <cwchar>

namespace
{
KvString ProductValue(const wchar_t* key, const wchar_t* defaultValue)
{
    return ReadIniString(L"install", key, defaultValue, GetProductConfigPath().GetPathString());
}
} // namespace

DialogInstallValues ReadDialogInstallValues()
{
    DialogInstallValues values;
    values.productCode = ProductValue(L"productcode", L"ALTIVO");
    values.editionLabel = ProductValue(L"edition", L"FREE");
    values.defaultTitle = ProductValue(L"maindlgtitle", L"%pro1%");
    // Text that does not start with a number parses as 0, the kind without an icon of its own.
    values.productKind = static_cast<int>(wcstol(ProductValue(L"productkind", L"0").GetString(), nullptr, 10));
    // Nothing but the text 0 hides the foot bar.
    values.footBarShown = !(ProductValue(L"footbar", L"1") == L"0");
    return values;
}

int IconOfProductKind(int kind)
{
    if (kind >= 1 && kind <= 3)
        return IDI_ALTIVO + kind;
    return IDI_ALTIVO;
}
