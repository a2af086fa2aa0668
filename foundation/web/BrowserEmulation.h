#pragma once
// The web browser control renders pages in an old compatibility mode unless
// the program names a newer one under the feature-control key of the user.
#include <windows.h>

namespace BrowserEmulation
{
constexpr wchar_t kFeatureKey[] = L"Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\"
                                  L"FEATURE_BROWSER_EMULATION";
// Internet Explorer 8 standards mode.
constexpr DWORD kStandardsMode = 8000;

// Opens (creating) the key and raises the DWORD named valueName to
// kStandardsMode when it is missing or lower; a higher value stays. Registry
// failures are ignored: the control then keeps its default mode.
void Raise(HKEY root, const wchar_t* keyPath, const wchar_t* valueName);
// Raise for the running program's file name under HKEY_CURRENT_USER.
void RaiseForThisProgram();
} // namespace BrowserEmulation
