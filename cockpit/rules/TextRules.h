#pragma once
// How the cockpit fills its own texts from the language file.
#include <initializer_list>
#include <string>

namespace cockpit
{
// The text's "%s" taken in turn by the arguments; a text from the language file
// is never used as a format, so a stray directive in it prints as it stands,
// and an argument is never read for directives of its own.
[[nodiscard]] std::wstring FillInArguments(const std::wstring& text, std::initializer_list<std::wstring> arguments);
} // namespace cockpit
