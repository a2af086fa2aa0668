#pragma once
// The text of one HTTP header value as it may be sent: a caller's text (a
// product name, a URL sent as the referrer) must never end its header line
// or begin another, so every control character is dropped from it.
//
//   HeaderValue(L"Prod\r\nX-Injected: 1")   -> L"ProdX-Injected: 1"
#include <string>

// The text without C0 controls (CR, LF, tab and the rest), DEL, C1 controls
// and the Unicode line and paragraph separators.
[[nodiscard]] std::wstring HeaderValue(const std::wstring& text);
