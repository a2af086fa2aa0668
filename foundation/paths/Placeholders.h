#pragma once
#include "platform/PlatformString.h"

// Replaces the product placeholders in a user text: %company%, %companyfull%,
// %pro1% to %pro4%, %prosilver%, %promobile% and %function_vidararid%, each
// also with a capital first letter (same value) and in capitals (the value in
// capitals). The values come from [install] of the product configuration,
// read once per program or DLL.
void ExpandPlaceholders(CString& text);
