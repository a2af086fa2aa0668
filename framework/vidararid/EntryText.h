#pragma once
// An entry's text from a Texts.ini format with one value put in.
#include <string>

// The first "%s" (else "%d") of the text replaced by the value: the texts
// come from Texts.ini and are never handed to printf as a format.
[[nodiscard]] std::wstring FillEntryText(const std::wstring& text, const std::wstring& value);
