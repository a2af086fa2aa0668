#pragma once
// Titles that went through a narrow code page on their way here may hold the
// bytes of UTF-8 text as single characters ("Ã¼" for "ü").
#include "foundation/text/KvString.h"

// The text turned back into the thread's code page and read as UTF-8; when
// those bytes are not valid UTF-8 (or the text does not fit the code page),
// the text as it came.
KvString RedecodeUtf8Text(const KvString& text);
