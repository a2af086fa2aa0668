#pragma once
// The page's and the restore dialog's texts from the module's section of Texts.ini.
#include "platform/PlatformString.h"

#include <string>

namespace filerescue
{
[[nodiscard]] CString PageText(const wchar_t* key);
// A text with one text argument ("%s"); a missing text still shows the argument.
[[nodiscard]] std::wstring FormatPageText(const wchar_t* key, const std::wstring& argument);
} // namespace filerescue
