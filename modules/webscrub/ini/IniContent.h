#pragma once
// The parsed INI file that all CKVIniFile handles on one path share: the
// reader with a reference count, its flags, its lock and the rules for
// writing itself back.
//
// The cache creates a content with one reference for its map; every handle
// takes one more, and a pin (open flags 1 and 2) one more again. When the
// last handle lets go, a changed content is saved at once, not only when it
// leaves the cache.
#include "modules/webscrub/ini/IniClock.h"
#include "modules/webscrub/ini/KVIniFileReader.h"
#include "modules/webscrub/ini/SecurityAttributes.h"
#include "platform/CriticalSection.h"

#include <windows.h>

#include <atomic>

namespace webscrub
{
class CKVIniFileCache;

namespace IniContentFlag
{
constexpr unsigned kReadOnly = 0x01;
constexpr unsigned kNoFile = 0x02;
constexpr unsigned kPinned = 0x04;
constexpr unsigned kDeleted = 0x08;
} // namespace IniContentFlag

class CIniContent : public CKVIniFileReader
{
  public:
    // encoding: the one saves use (0: as read). A relative path stays unloaded.
    CIniContent(CKVIniFileCache* cache, const wchar_t* path, bool noFile, const SECURITY_ATTRIBUTES* security,
                int encoding, BYTE unquoteMode);
    ~CIniContent() override;

    virtual LONG AddRef();
    // At 0 the content is deleted; at 1 (only the cache's map holds it) the cache is purged.
    virtual LONG Release();
    // False for a read-only or no-file content; otherwise saves (the save's own result is logged) and true.
    virtual bool SaveOwnFile();

    [[nodiscard]] bool HasFlag(unsigned flag) const { return (m_flags.load() & flag) != 0; }
    void SetFlag(unsigned flag) { m_flags.fetch_or(flag); }
    void ClearFlag(unsigned flag) { m_flags.fetch_and(~flag); }
    [[nodiscard]] LONG GetReferenceCount() const { return m_references; }

    void Touch() { m_lastUse.store(IniTickNow()); }
    [[nodiscard]] DWORD GetLastUse() const { return m_lastUse.load(); }
    [[nodiscard]] CCriticalSection& GetLock() { return m_lock; }

    // A handle starts using the content; counted apart from the references so
    // that the last handle to leave can be told from the cache's own holds.
    void AddHandle() { InterlockedIncrement(&m_handles); }
    // Call with the lock held. Saves a changed content when no handle is left.
    void RemoveHandle();

    // A read-only content stays as it is. Otherwise the data is dropped and,
    // unless the content has no file, the file is removed after a backup copy
    // beside it ("<name>.bak"); a link is never removed. False when the file stays.
    bool DeleteOwnFile();

  private:
    volatile LONG m_references = 0;
    volatile LONG m_handles = 0;
    std::atomic<unsigned> m_flags{0};
    std::atomic<DWORD> m_lastUse{0};
    int m_saveEncoding = IniEncoding::kNone;
    CSecurityAttributes m_security;
    CCriticalSection m_lock;
    CKVIniFileCache* m_cache = nullptr;
};
} // namespace webscrub
