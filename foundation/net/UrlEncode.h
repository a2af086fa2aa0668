#pragma once
// Form encoding of a text for a query value: the text in the ANSI code page, a
// blank as "+", letters, digits and "-_.!~*'()" as they are, every other byte
// as "%" and two upper-case hexadecimal digits.
#include "foundation/text/KvString.h"

#include <cstddef>
#include <string>
#include <string_view>

KvString UrlEncode(const KvString& text);

// A value put into a URL (a query parameter's value, a path segment): the
// text's UTF-8 bytes, the unreserved A-Z a-z 0-9 "-" "_" "." "~" as they are,
// every other byte as "%" and two upper-case hexadecimal digits. A server's
// standard decoder gives back exactly the text, one parameter however many
// "&", "=" or "#" it holds, letters beyond Latin-1 and beyond the BMP too; a
// lone surrogate, which has no UTF-8 form, arrives as U+FFFD.
std::wstring UrlEncodeComponent(std::wstring_view text);

// Every UTF-16 code unit as "%" and its code in upper-case hexadecimal
// without leading zeros (" " "%20", "." "%2E", a line feed "%A"); with
// keepAlphanumerics, letters and digits by the system's classification
// (letters beyond ASCII too) stay as they are. Not a URL encoding any server
// decodes ("%A" and "%20AC" read as other text): URLs take UrlEncodeComponent.
KvString UrlEncodeCodeUnits(const KvString& text, bool keepAlphanumerics);

// The encoding step on narrow text; target receives the zero-terminated result
// and needs 3 x the source length + 1 bytes (less is cut, still terminated).
// False when the target is missing or too small.
bool UrlEncodeBuffer(const char* source, char* target, size_t targetSize);

// UrlEncodeCodeUnits under the name the tray's library gives it.
inline KvString PercentEscape(const KvString& text, bool keepAlphanumerics)
{
    return UrlEncodeCodeUnits(text, keepAlphanumerics);
}

// The value of two hexadecimal digits, the first the high one; -1 unless both are digits.
int HexPairValue(char high, char low);

// Form decoding: "+" a blank, "%" and two hexadecimal digits the byte of that
// value; a "%" without two digits after it (also at the end) becomes "?" and
// what follows is decoded as usual. The result is never longer than the
// source; target receives it zero-terminated (cut to targetSize - 1 bytes).
// Returns the bytes written without the zero.
size_t UrlDecodeBuffer(const char* source, char* target, size_t targetSize);
// The decoding on the text's bytes in the ANSI code page, read back through it.
KvString UrlDecode(const KvString& text);
