#pragma once
// A text of the data manager's own section of Texts.ini, placeholders expanded.
#include "platform/PlatformString.h"

namespace dataminder
{
[[nodiscard]] CString DataminderText(const wchar_t* key);
} // namespace dataminder
