#pragma once
#include "foundation/text/KvString.h"

namespace KvOSAL
{
// A file (not a folder) exists at the path.
bool IsExistingFile(const KvString& path);
// A folder exists at the path.
bool IsExistingFolder(const KvString& path);
} // namespace KvOSAL
