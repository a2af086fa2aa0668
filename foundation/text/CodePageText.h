#pragma once
// Narrow text of a code page to wide text and back, the older generation's
// way: a failure empties the output and answers null, and a byte order mark
// can be skipped (EF BB BF in front of narrow text longer than 2 bytes; U+FEFF
// or U+FFFE in front of wide text).
#include "foundation/text/KvString.h"

#include <string>

// out's characters, or null when nothing was converted.
const wchar_t* MultiByteToText(KvString& out, const char* text, UINT codePage, bool skipMark);
const wchar_t* MultiByteToText(KvString& out, const std::string& text, UINT codePage, bool skipMark);
// out's bytes, or null when nothing was converted (also for 2^30 characters or more).
const char* TextToMultiByte(std::string& out, const wchar_t* text, UINT codePage, bool skipMark);
