#pragma once
// Conversions between wide text, UTF-8 bytes and the ANSI code page (the
// thread's). Byte strings are std::string; invalid UTF-8 decodes to U+FFFD.
#include "platform/PlatformString.h"

#include <string>

std::string TextToUtf8(const CString& text);
// For a text built as a standard string: no copy into a CString on the way.
std::string TextToUtf8(const wchar_t* text, size_t length);

// The UTF-8 bytes of the text held as a text of one character per byte, each
// byte read through the ANSI code page: the byte form the XML writer uses.
CString TextToUtf8Chars(const CString& text);

// Bytes held as a text of one character per byte, each byte read through the
// ANSI code page: how answers and byte documents travel as text.
CString BytesToAnsiChars(const std::string& bytes);

// The first count characters (negative: all) in the ANSI code page.
std::string TextToAnsi(const CString& text, int count = -1);

// Decoded from UTF-8; when that gives nothing, the bytes read through the ANSI code page.
CString Utf8ToText(const std::string& bytes);

// Decoded from UTF-8; empty when that gives nothing.
CString Utf8BytesToText(const char* bytes, int byteCount);

// Upper-cased in place by the platform's upper-casing (all letters, not only A-Z).
void MakeUpperText(CString& text);
