/*
 * Ties one parsed INI text to its file. Construction loads it and settles whether it may be
 * written; the handles and references counted afterwards decide when it is saved and when it goes.
 * The read-only and no-file flags hold back every save made here, and the destructor makes the
 * last attempt. Deleting takes the other way: changes are dropped first, then the file is copied
 * to a backup and removed.
 */
#include "modules/webscrub/ini/IniContent.h"

#include "modules/webscrub/ini/IniAccess.h"
#include "modules/webscrub/ini/KVIniFile.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <shlwapi.h>

namespace webscrub
{
namespace
{
constexpr wchar_t kBackupSuffix[] = L".bak";
}

CIniContent::CIniContent(CKVIniFileCache* cache, const wchar_t* path, bool noFile, const SECURITY_ATTRIBUTES* security,
                         int encoding, BYTE unquoteMode)
    : m_saveEncoding(encoding), m_security(security), m_cache(cache)
{
    if (!path || !*path || PathIsRelativeW(path))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"INI ## \"%s\" is no full path; not opened", path ? path : L"");
        return;
    }
    SetUnquoteMode(unquoteMode);
    if (noFile)
        SetFlag(IniContentFlag::kNoFile);
    else
    {
        const DWORD attributes = GetFileAttributesW(path);
        if (attributes == INVALID_FILE_ATTRIBUTES)
        {
            // A file that is not there yet counts as writable when its folder is, since the first
            // save has to create it.
            if (!HasReadWriteAccess(ParentOfPath(path)))
                SetFlag(IniContentFlag::kReadOnly);
        }
        else if ((attributes & FILE_ATTRIBUTE_READONLY) || !HasReadWriteAccess(path))
            SetFlag(IniContentFlag::kReadOnly);
    }
    // A missing file loads as an empty content that keeps its path for the first save;
    // a content without a file keeps no path, so nothing can ever write one.
    if (noFile)
        (void)Load(nullptr);
    else if (!Load(path))
        CrashHandlerTraceW(TraceLevel::kError, L"INI ## \"%s\" could not be read; not opened", path);
    Touch();
}

CIniContent::~CIniContent()
{
    SaveOwnFile();
    // The reader's own save on destruction must not write what this content may not.
    MarkClean();
}

LONG CIniContent::AddRef()
{
    return InterlockedIncrement(&m_references);
}

LONG CIniContent::Release()
{
    // Copied before the decrement: once this reference is given up another thread may delete the
    // object, and its members can no longer be read.
    CKVIniFileCache* cache = m_cache;
    const LONG left = InterlockedDecrement(&m_references);
    if (left == 0)
        delete this;
    else if (left == 1 && cache)
        cache->Purge();
    return left;
}

bool CIniContent::SaveOwnFile()
{
    if (HasFlag(IniContentFlag::kReadOnly) || HasFlag(IniContentFlag::kNoFile))
        return false;
    if (IsDirty() && !Save(m_security.Get(), m_saveEncoding, nullptr, false))
        CrashHandlerTraceW(TraceLevel::kError, L"INI ## changes to \"%s\" not saved; the file stays as it was",
                           GetPath() ? GetPath() : L"");
    return true;
}

void CIniContent::RemoveHandle()
{
    if (InterlockedDecrement(&m_handles) == 0 && IsDirty())
        SaveOwnFile();
}

bool CIniContent::DeleteOwnFile()
{
    // Marked clean first, so that the save in the destructor does not bring the dropped data back.
    MarkClean();
    if (HasFlag(IniContentFlag::kReadOnly))
        return false;
    const std::wstring path = TakePathAndClear();
    if (HasFlag(IniContentFlag::kNoFile) || path.empty())
        return true;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return true;
    if (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"INI ## \"%s\" is a link or a folder; not deleted", path.c_str());
        return false;
    }
    // The backup name is tested as well, because CopyFileW would write through a symbolic link
    // there and overwrite its target.
    const std::wstring backup = path + kBackupSuffix;
    const DWORD backupAttributes = GetFileAttributesW(backup.c_str());
    if (backupAttributes != INVALID_FILE_ATTRIBUTES &&
        (backupAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"INI ## \"%s\" is a link or a folder; \"%s\" not deleted",
                           backup.c_str(), path.c_str());
        return false;
    }
    // FALSE lets the copy replace an older backup, so only the last deleted text is kept.
    if (!CopyFileW(path.c_str(), backup.c_str(), FALSE))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"INI ## no backup of \"%s\" (error %lu); not deleted", path.c_str(),
                           GetLastError());
        return false;
    }
    // Forgotten before the file goes, so that no kept text outlives it. Should the deletion fail,
    // the next Get reads the file again.
    CIniTextStore::Instance().Forget(path);
    if (!DeleteFileW(path.c_str()))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"INI ## \"%s\" not deleted (error %lu)", path.c_str(), GetLastError());
        return false;
    }
    CrashHandlerTraceW(TraceLevel::kInfo, L"INI ## \"%s\" deleted; its last text is kept in \"%s\"", path.c_str(),
                       backup.c_str());
    return true;
}
} // namespace webscrub
