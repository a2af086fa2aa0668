#pragma once
// The uninstall dialog's texts as the product ships them, from the copy of
// Texts.ini in the build's fixtures: the module's section, then the general one.
#include "tests/support/ProgramFolder.h"

#include <windows.h>

#include <string>

namespace UninstallTest
{
inline std::wstring ShippedText(const wchar_t* key)
{
    const std::wstring file = TestSupport::ProgramFolder() + L"fixtures\\appremover\\Texts.ini";
    wchar_t value[1024]{};
    for (const wchar_t* section : {L"Appremover", L"general"})
        if (GetPrivateProfileStringW(section, key, L"", value, 1024, file.c_str()) > 0)
            return value;
    return {};
}
} // namespace UninstallTest
