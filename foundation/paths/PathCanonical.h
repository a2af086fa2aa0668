#pragma once
#include "foundation/text/KvString.h"

namespace KvOSAL
{
// Resolves the "." and ".." segments of a backslash-separated directory text
// as the platform's PathCanonicalizeW does for such texts, but without its
// 260-character limit: ".." removes the segment before it, never a leading
// "\" root, and stays when a relative text has nothing left to remove.
// A trailing backslash is kept.
KvString CanonicalizeDirectoryText(const KvString& directory);
} // namespace KvOSAL
