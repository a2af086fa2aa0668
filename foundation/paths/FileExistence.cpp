/*
 * Tells files from folders with one attribute query for each call; an empty path or a failed query
 * counts as neither.
 */
#include "foundation/paths/FileExistence.h"

namespace KvOSAL
{
bool IsExistingFile(const KvString& path)
{
    if (path.IsEmpty())
        return false;
    const DWORD attributes = GetFileAttributesW(path.GetString());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsExistingFolder(const KvString& path)
{
    if (path.IsEmpty())
        return false;
    // INVALID_FILE_ATTRIBUTES has every bit set, the folder bit too, so it must be ruled out
    // before that bit is tested.
    const DWORD attributes = GetFileAttributesW(path.GetString());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}
} // namespace KvOSAL
