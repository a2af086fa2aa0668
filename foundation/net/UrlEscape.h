#pragma once
// The system's URL escaping, as the URL object uses it.
#include "foundation/text/KvString.h"

// Escaped segment by segment (URL_ESCAPE_SEGMENT_ONLY: "/", "?" and "\" are
// escaped too); empty for an empty text or on failure.
KvString UrlEscapeText(const KvString& text);
// Unescaped up to a query or fragment part, which stays as it is
// (URL_DONT_UNESCAPE_EXTRA_INFO); empty on failure.
KvString UrlUnescapeText(const KvString& text);
