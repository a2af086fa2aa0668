// The handle's life over the process cache, and the operations that pass
// straight to the shared content.
#include "modules/webscrub/ini/KVIniFile.h"

#include "modules/webscrub/ini/IniClock.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <algorithm>
#include <new>
#include <vector>

namespace webscrub
{
namespace
{
// Gives each INI handle access to content shared through one process-wide cache, and passes
// profile reads and writes on to it. The constructor takes the cache, has it find or load the
// content, and keeps one reference, which Close gives back. Reads and writes first put a guard on
// the content's lock and go on only if the guard reports a content, so a handle whose open failed
// answers with defaults, zero or false. The cache's lock covers its map; each content's own lock
// covers operations on that content. Lifetime follows reference counts: one for the map, one per
// handle, one more while pinned.
CKVIniFileCache* volatile g_cache = nullptr;

// The order of the tests settles combined flags: 0x50 (0x10 and 0x40) gives UTF-16 LE, and 0x60
// (0x20 and 0x40) gives ANSI. With none of the three set the result is kNone.
int EncodingFromFlags(DWORD flags)
{
    if (flags & IniOpenFlag::kSaveUtf16Le)
        return IniEncoding::kUtf16Le;
    if (flags & IniOpenFlag::kSaveAnsi)
        return IniEncoding::kAnsi;
    if (flags & IniOpenFlag::kSaveUtf16Be)
        return IniEncoding::kUtf16Be;
    return IniEncoding::kNone;
}

// Each string of a double-zero list of count characters.
void AppendList(const std::vector<wchar_t>& list, DWORD count, CStringArray& out)
{
    // For "General\0Cache\0\0" the walk reads at 0, steps 7 + 1 to 8, then 5 + 1 to 14, where the
    // empty string ends it. Each CString reads up to the next zero, so the vector must hold a
    // terminator after its last string.
    for (DWORD at = 0; at < count && list[at] != L'\0';)
    {
        const CString item(&list[at]);
        out.Add(item);
        at += static_cast<DWORD>(item.GetLength()) + 1;
    }
}
} // namespace

// --- the cache ---

CKVIniFileCache::CKVIniFileCache() = default;

// Takes no lock: racing threads may each build a cache, but the compare-exchange lets a single one
// be published.
CKVIniFileCache* CKVIniFileCache::Acquire()
{
    if (!g_cache)
    {
        auto* made = new (std::nothrow) CKVIniFileCache();
        if (made)
        {
            // This reference belongs to g_cache and must be set before the pointer is published.
            // The caller's is added below, so the first Acquire leaves the count at 2 and
            // ReleaseReference brings it back to 1.
            made->m_references = 1;
            made->m_created = IniTickNow();
            if (InterlockedCompareExchangePointer(reinterpret_cast<PVOID volatile*>(&g_cache), made, nullptr) !=
                nullptr)
            {
                // Another thread published first, so this unpublished cache can go; the read below
                // picks up the winner's.
                delete made;
                Sleep(0);
            }
        }
    }
    CKVIniFileCache* cache = g_cache;
    if (cache)
        InterlockedIncrement(&cache->m_references);
    return cache;
}

void CKVIniFileCache::ReleaseReference()
{
    // The process-wide pointer keeps its own reference: the cache lives as long as the process.
    InterlockedDecrement(&m_references);
}

// path must not be null, since it goes straight into a std::wstring; the handle's constructor
// filters null and empty paths. Lookup, load and insertion share one hold of the lock, so two
// threads opening the same key do not load it twice.
CIniContent* CKVIniFileCache::Open(const wchar_t* path, BYTE unquoteMode, DWORD flags,
                                   const SECURITY_ATTRIBUTES* security)
{
    CSingleLock hold(m_lock);
    const bool noFile = (flags & IniOpenFlag::kNoFile) != 0;
    const auto key = std::make_pair(std::wstring(path), noFile);
    const auto found = m_map.find(key);
    if (found != m_map.end())
    {
        CIniContent* content = found->second;
        if (!content->HasFlag(IniContentFlag::kDeleted))
        {
            // On a hit the content keeps the settings of its first opener: this call's
            // unquoteMode, security, encoding and pin flags are not applied, as the key consists
            // of the path and the no-file flag alone.
            content->AddRef();
            content->AddHandle();
            return content;
        }
        // A deleted content holds nothing any more; the path is opened afresh.
        m_map.erase(found);
        // Drops the map's reference. Handles still open on the deleted content keep it through
        // their own, while new opens get a different object.
        content->Release();
    }
    if (flags & IniOpenFlag::kOnlyIfCached)
        return nullptr;
    auto* content = new (std::nothrow) CIniContent(this, path, noFile, security, EncodingFromFlags(flags), unquoteMode);
    if (!content)
        return nullptr;
    // This reference becomes the map's once the content is inserted; if loading failed it is given
    // back and nothing is cached.
    content->AddRef();
    if (!content->IsLoaded())
    {
        content->Release();
        return nullptr;
    }
    m_map.emplace(key, content);
    // A no-file content has no file to be read from again, so it is pinned too. The extra
    // reference keeps the count at 2 or more even with no handle open, which Purge's test for
    // exactly 1 passes over.
    if (flags & (IniOpenFlag::kPin | IniOpenFlag::kNoFile))
    {
        content->AddRef();
        content->SetFlag(IniContentFlag::kPinned);
    }
    // The handle's own reference: a fresh pinned content leaves here with 3 (map, pin, handle), an
    // unpinned one with 2.
    content->AddRef();
    content->AddHandle();
    return content;
}

void CKVIniFileCache::Purge()
{
    // Whoever turns m_purging from 0 to 1 does the work; others return at once instead of waiting
    // for the map's lock.
    if (InterlockedCompareExchange(&m_purging, 1, 0) != 0)
        return;
    {
        CSingleLock hold(m_lock);
        const DWORD now = IniTickNow();
        // The DWORD subtraction stays right when the tick count wraps: now 0x10 and m_created
        // 0xFFFFFFF0 give 32 ms.
        if (!m_map.empty() && (m_forcePurge || now - m_created > kIdleMilliseconds))
        {
            for (auto it = m_map.begin(); it != m_map.end();)
            {
                CIniContent* content = it->second;
                if (m_forcePurge && content->HasFlag(IniContentFlag::kPinned))
                {
                    content->ClearFlag(IniContentFlag::kPinned);
                    content->Release();
                }
                // A count of 1 means that the map alone refers to the content. New handles come
                // through Open, which needs the lock held here.
                if (content->GetReferenceCount() == 1 &&
                    (content->HasFlag(IniContentFlag::kDeleted) || now - content->GetLastUse() > kIdleMilliseconds))
                {
                    // Erasing first yields the next valid iterator; the content pointer was copied
                    // beforehand, so its last reference can still be released.
                    it = m_map.erase(it);
                    content->Release();
                }
                else
                    ++it;
            }
        }
    }
    InterlockedExchange(&m_purging, 0);
}

// --- the guard ---

CKVIniFile::CBaseInternLock::CBaseInternLock(CCriticalSection* lockable, bool alreadyHeld)
    : m_lockable(lockable), m_alreadyHeld(alreadyHeld), m_locked(lockable != nullptr)
{
    // With alreadyHeld the guard neither locks nor unlocks, yet IsLocked is true. IsLocked
    // therefore tells callers that a content exists, and stays true even after Unlock.
    if (m_lockable && !m_alreadyHeld)
        m_lockable->Lock();
}

CKVIniFile::CBaseInternLock::~CBaseInternLock()
{
    CBaseInternLock::Unlock();
}

bool CKVIniFile::CBaseInternLock::Unlock()
{
    // m_unlocked makes an early Unlock and the destructor's later call release the lock once
    // between them.
    if (!m_locked || m_alreadyHeld || m_unlocked)
        return false;
    m_lockable->Unlock();
    m_unlocked = true;
    return true;
}

// --- the handle ---

CKVIniFile::CKVIniFile(const wchar_t* path, DWORD flags, const SECURITY_ATTRIBUTES* security)
    : CKVIniFile(path, 1, flags, security)
{
}

// A null or empty path, or a failed open, leaves m_content null; no exception reports it, so
// callers learn it from IsOpen.
CKVIniFile::CKVIniFile(const wchar_t* path, BYTE unquoteMode, DWORD flags, const SECURITY_ATTRIBUTES* security)
{
    if (!path || !*path)
        return;
    CKVIniFileCache* cache = CKVIniFileCache::Acquire();
    if (!cache)
        return;
    m_content = cache->Open(path, unquoteMode, flags, security);
    cache->ReleaseReference();
    // Locks after Open has returned, so waiting for another holder of the content does not keep
    // the cache's lock busy.
    if (m_content && (flags & IniOpenFlag::kLockAtOpen))
        Lock();
}

CKVIniFile::~CKVIniFile()
{
    CKVIniFile::Close();
}

CIniContent* CKVIniFile::Writable() const
{
    return m_content && !m_content->HasFlag(IniContentFlag::kReadOnly) ? m_content : nullptr;
}

bool CKVIniFile::IsOpen()
{
    CBaseInternLock guard(GetCriticalSection(), m_holdsLock);
    return guard.IsLocked() && m_content->IsLoaded();
}

// Null without a content, which is what makes a guard report itself as not locked.
CCriticalSection* CKVIniFile::GetCriticalSection()
{
    return m_content ? &m_content->GetLock() : nullptr;
}

bool CKVIniFile::IsLoaded()
{
    return IsOpen();
}

// Does not nest: a second Lock on the same handle does nothing, and one Unlock ends the hold.
// m_holdsLock belongs to the handle and not to a thread, so the handle has to stay on the thread
// that locked it until Unlock.
void CKVIniFile::Lock()
{
    if (!m_content || m_holdsLock)
        return;
    m_content->GetLock().Lock();
    m_holdsLock = true;
}

void CKVIniFile::Unlock()
{
    if (!m_holdsLock)
        return;
    m_holdsLock = false;
    m_content->GetLock().Unlock();
}

void CKVIniFile::Touch()
{
    if (m_content)
        m_content->Touch();
}

// Can be called repeatedly; after the first call m_content is null and nothing happens.
void CKVIniFile::Close()
{
    CIniContent* content = m_content;
    if (!content)
        return;
    // Relies on the lock being re-entrant: if the handle already holds it, this is a second level,
    // and the two unlocks below undo both.
    content->GetLock().Lock();
    content->Touch();
    content->RemoveHandle();
    if (m_holdsLock)
    {
        m_holdsLock = false;
        content->GetLock().Unlock();
    }
    content->GetLock().Unlock();
    m_content = nullptr;
    // Comes after the unlock because this may be the last reference, and the lock lives inside the
    // content.
    content->Release();
}

// The result says whether the content was pinned, not whether the file was removed; it is also
// false for a handle without content.
bool CKVIniFile::Delete()
{
    if (!m_content)
        return false;
    bool wasPinned = false;
    {
        CBaseInternLock guard(GetCriticalSection(), m_holdsLock);
        wasPinned = m_content->HasFlag(IniContentFlag::kPinned);
        if (wasPinned)
        {
            // This handle's own reference keeps the content alive.
            m_content->ClearFlag(IniContentFlag::kPinned);
            m_content->Release();
        }
        // From here on Open treats the cached entry as absent and replaces it, and Purge may drop
        // it without waiting for the idle time.
        m_content->SetFlag(IniContentFlag::kDeleted);
        m_content->DeleteOwnFile();
    }
    // The guard's scope has to end first: Close may release the last reference, and the guard's
    // destructor would then touch a destroyed lock.
    Close();
    return wasPinned;
}

bool CKVIniFile::Flush()
{
    CBaseInternLock guard(GetCriticalSection(), m_holdsLock);
    return guard.IsLocked() && m_content->SaveOwnFile();
}

bool CKVIniFile::HasSection(const wchar_t* name)
{
    CBaseInternLock guard(GetCriticalSection(), m_holdsLock);
    return guard.IsLocked() && m_content->HasSection(name);
}

bool CKVIniFile::Merge(CKVIniFile& other)
{
    // The source's lock is held until MergeContent returns, so the source cannot change midway. If
    // both handles share one content, the inner guard re-enters the same lock.
    CBaseInternLock otherGuard(other.GetCriticalSection(), other.m_holdsLock);
    return otherGuard.IsLocked() && MergeContent(*other.m_content);
}

// Locks this handle's content only; a caller passing a content directly must keep that one stable
// itself.
bool CKVIniFile::MergeContent(CKVIniFileReader& content)
{
    CBaseInternLock guard(GetCriticalSection(), m_holdsLock);
    if (!guard.IsLocked())
        return false;
    // A content merged into itself is already all there.
    return &content == m_content || m_content->Merge(content);
}

// --- the content's own reads and writes ---

DWORD CKVIniFile::GetPrivateProfileString(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue,
                                          wchar_t* buffer, DWORD size)
{
    CBaseInternLock guard(GetCriticalSection(), m_holdsLock);
    if (!guard.IsLocked())
    {
        if (!buffer || size == 0)
            return 0;
        // Leaves room for the terminator: the default "profile" with size 5 is stored as "prof"
        // and 4 is returned. A null default gives an empty string and 0. size - 1 cannot wrap, as
        // size 0 has returned above.
        const size_t length = defaultValue ? std::min<size_t>(wcslen(defaultValue), size - 1) : 0;
        std::copy(defaultValue, defaultValue + length, buffer);
        buffer[length] = L'\0';
        return static_cast<DWORD>(length);
    }
    return m_content->GetPrivateProfileString(section, key, defaultValue, buffer, size);
}

int CKVIniFile::GetPrivateProfileInt(const wchar_t* section, const wchar_t* key, int defaultValue)
{
    CBaseInternLock guard(GetCriticalSection(), m_holdsLock);
    return guard.IsLocked() ? m_content->GetPrivateProfileInt(section, key, defaultValue) : defaultValue;
}

bool CKVIniFile::WritePrivateProfileString(const wchar_t* section, const wchar_t* key, const wchar_t* value)
{
    CBaseInternLock guard(GetCriticalSection(), m_holdsLock);
    return guard.IsLocked() && Writable() && m_content->WritePrivateProfileString(section, key, value) == 1;
}

DWORD CKVIniFile::GetPrivateProfileSectionNames(wchar_t* buffer, DWORD size)
{
    CBaseInternLock guard(GetCriticalSection(), m_holdsLock);
    return guard.IsLocked() ? m_content->GetPrivateProfileSectionNames(buffer, size) : 0;
}

DWORD CKVIniFile::GetPrivateProfileSection(const wchar_t* section, wchar_t* buffer, DWORD size)
{
    CBaseInternLock guard(GetCriticalSection(), m_holdsLock);
    return guard.IsLocked() ? m_content->GetPrivateProfileSection(section, buffer, size) : 0;
}

int CKVIniFile::WritePrivateProfileSection(const wchar_t* section, const wchar_t* text)
{
    CBaseInternLock guard(GetCriticalSection(), m_holdsLock);
    // Any nonzero result becomes exactly 1, the value the array form of WriteSection compares
    // with.
    return guard.IsLocked() && Writable() && m_content->WritePrivateProfileSection(section, text) ? 1 : 0;
}

int CKVIniFile::GetProfileInt(const wchar_t* section, const wchar_t* key, int defaultValue)
{
    return GetPrivateProfileInt(section, key, defaultValue);
}

int CKVIniFile::GetInt(const wchar_t* section, const wchar_t* key, int defaultValue)
{
    return GetPrivateProfileInt(section, key, defaultValue);
}

// Reaches the content through GetProfileInt and GetPrivateProfileInt, both virtual, so an override
// of either also changes this result.
int CKVIniFile::GetIntValue(const wchar_t* section, const wchar_t* key, int defaultValue)
{
    return GetProfileInt(section, key, defaultValue);
}

CString CKVIniFile::GetProfileString(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue)
{
    // Room for 1023 characters and the terminator; a longer value does not fit and needs the form
    // that takes a caller's buffer.
    std::vector<wchar_t> buffer(kProfileStringCharacters, L'\0');
    GetPrivateProfileString(section, key, defaultValue, buffer.data(), kProfileStringCharacters);
    return CString(buffer.data());
}

KvString CKVIniFile::GetProfileKvString(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue)
{
    // Four times the room of the CString form: 4095 characters and the terminator.
    std::vector<wchar_t> buffer(kProfileKvStringCharacters, L'\0');
    GetPrivateProfileString(section, key, defaultValue, buffer.data(), kProfileKvStringCharacters);
    return KvString(buffer.data());
}

CString CKVIniFile::GetString(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue)
{
    return GetProfileString(section, key, defaultValue);
}

DWORD CKVIniFile::GetString(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue, wchar_t* buffer,
                            DWORD size)
{
    return GetPrivateProfileString(section, key, defaultValue, buffer, size);
}

KvString CKVIniFile::GetKvString(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue)
{
    return GetProfileKvString(section, key, defaultValue);
}

bool CKVIniFile::WriteString(const wchar_t* section, const wchar_t* key, const wchar_t* value)
{
    return WritePrivateProfileString(section, key, value);
}

DWORD CKVIniFile::GetSectionNames(wchar_t* buffer, DWORD size)
{
    return GetPrivateProfileSectionNames(buffer, size);
}

DWORD CKVIniFile::GetSection(const wchar_t* section, wchar_t* buffer, DWORD size)
{
    return GetPrivateProfileSection(section, buffer, size);
}

int CKVIniFile::WriteSection(const wchar_t* section, const wchar_t* text)
{
    return WritePrivateProfileSection(section, text);
}

// --- lists ---

bool CKVIniFile::GetSectionNames(CStringArray& names)
{
    CBaseInternLock guard(GetCriticalSection(), m_holdsLock);
    if (!guard.IsLocked())
        return false;
    // A null buffer asks for the size needed. The guard spans both calls, so the list cannot grow
    // between measuring and reading.
    const DWORD size = m_content->GetPrivateProfileSectionNames(nullptr, 0);
    if (size == 0)
        return false;
    // The extra zero keeps the last string terminated even if the content fills all size
    // characters.
    std::vector<wchar_t> list(size + 1, L'\0');
    AppendList(list, m_content->GetPrivateProfileSectionNames(list.data(), size), names);
    return true;
}

bool CKVIniFile::GetSection(const wchar_t* section, CStringArray& lines)
{
    CBaseInternLock guard(GetCriticalSection(), m_holdsLock);
    if (!guard.IsLocked())
        return false;
    const DWORD size = m_content->GetPrivateProfileSection(section, nullptr, 0);
    if (size == 0)
        return false;
    std::vector<wchar_t> list(size + 1, L'\0');
    // Lines are added behind whatever the caller's array already holds; it is not cleared.
    AppendList(list, m_content->GetPrivateProfileSection(section, list.data(), size), lines);
    return true;
}

// Both arrays should arrive empty: the loop starts at index 0, so older entries in keys would be
// split as well, and older ones in values make the index check fail.
bool CKVIniFile::GetSection(const wchar_t* section, CStringArray& keys, CStringArray& values)
{
    if (!GetSection(section, keys))
        return false;
    for (INT_PTR index = 0; index < keys.GetSize(); ++index)
    {
        const std::wstring line = keys.GetAt(index).GetString();
        // Splits at the first equals sign: "Path=a=b" gives the key "Path" and the value "a=b". A
        // line without one ends the call with false, leaving earlier entries split and later ones
        // as whole lines.
        const size_t equals = line.find(L'=');
        if (equals == std::wstring::npos)
            return false;
        if (values.Add(CString(line.c_str() + equals + 1)) != index)
            return false;
        keys.SetAt(index, CString(line.c_str(), static_cast<int>(equals)));
    }
    return true;
}

bool CKVIniFile::WriteSection(const wchar_t* section, const CStringArray& lines)
{
    // An empty array is refused before any write, so it cannot be used to clear a section.
    if (lines.GetSize() == 0)
        return false;
    std::wstring text;
    // Builds a double-zero list: "a=1" and "b=2" become "a=1\0b=2\0\0". An empty string among the
    // lines would read as the end of the list, because no length is passed along.
    for (INT_PTR index = 0; index < lines.GetSize(); ++index)
        text.append(lines.GetAt(index).GetString()).push_back(L'\0');
    text.push_back(L'\0');
    return WritePrivateProfileSection(section, text.c_str()) == 1;
}
} // namespace webscrub
