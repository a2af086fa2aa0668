#pragma once
// The highest .NET Framework version the setup keys name, with its service
// pack: "4.7.02053SP 0", or "0" when none is installed.
#include "platform/PlatformString.h"

#include <windows.h>

constexpr wchar_t kDotNetSetupKey[] = L"SOFTWARE\\Microsoft\\NET Framework Setup\\NDP";

// Kept: ReadDotNetVersion of the machine's setup key; "0" is kept like any other answer.
CString GetDotNetVersion();

// Reads ndpPath below root in the 32-bit, then the 64-bit view. Each sub-key
// gives its "Version", or the highest "Version" of its own sub-keys, with the
// "SP" beside it; the highest over all wins, the first seen on a tie.
CString ReadDotNetVersion(HKEY root, const wchar_t* ndpPath);
