#pragma once
// Texts of a file's version resource. Each is empty when the file has no
// version resource or no such entry. Version texts have their commas made dots
// ("1, 2, 3, 4" gives "1. 2. 3. 4").
#include "platform/PlatformString.h"

CString GetFileVersionText(const wchar_t* filePath);
CString GetFileProductName(const wchar_t* filePath);
CString GetFileProductVersion(const wchar_t* filePath);
// The language of the first translation as a decimal text ("1033").
CString GetFileLanguageId(const wchar_t* filePath);
CString GetFileCompanyName(const wchar_t* filePath);
CString GetFileDescription(const wchar_t* filePath);

// GetFileVersionText of the program or DLL whose code calls it.
CString GetOwnModuleFileVersion();

// GetFileProductName of the host program's file.
CString GetHostProductName();
// Kept GetFileProductVersion of the host program's file.
CString GetHostProductVersion();
