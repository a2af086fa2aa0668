#pragma once
// One value of a URL (a query value, a path segment) in the encoding web
// services read: the text as UTF-8, letters, digits and "-._~" as they are,
// every other byte as "%" and two upper-case hexadecimal digits. A blank is
// "%20", never "+"; "/", "?", "&", "=" and "%" are encoded too, so a value
// never adds a part, a parameter or an escape of its own to the URL.
#include "foundation/text/KvString.h"

KvString PercentEncodeUtf8(const KvString& text);
