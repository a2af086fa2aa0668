#pragma once
// Environment variables in text, expanded the one way every caller shares.
#include <string>

// The text with each %NAME% replaced by the variable's value, however long
// the result. A variable that is not set stays as written (%NAME%); when the
// expansion fails the text comes back as given.
[[nodiscard]] std::wstring ExpandEnvironment(const std::wstring& text);
