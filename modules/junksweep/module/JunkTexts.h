#pragma once
// The module's texts from Texts.ini. A text that is missing there still gives
// a line that says what happened: its key followed by the arguments.
#include "foundation/text/TextFormat.h"

#include <initializer_list>
#include <string>

namespace junksweep
{
std::wstring JunkText(const wchar_t* key, std::initializer_list<TextArgument> arguments = {});
} // namespace junksweep
