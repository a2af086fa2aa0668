#pragma once
// CKVIniFile: a handle on an INI file whose parsed content every handle on
// the same path in the process shares.
//
//   CKVIniFile ini(L"C:\\...\\profiles.ini", 0, nullptr);  // the first open reads the file
//   if (ini.IsOpen())
//       CString path = ini.GetString(L"Profile0", L"Path", L"");
//   ini.WriteInt(L"General", L"Version", 2);               // in memory, seen by every handle
//   ini.Close();                                          // the last handle saves a changed file
//
// The cache keys a content by the path text exactly as given (two spellings
// of one file are two contents) and by the no-file flag. A content no handle
// uses stays cached until it has been idle for 30 seconds. Every operation
// runs under the content's lock; Lock keeps it across several operations.
#include "foundation/text/KvString.h"
#include "modules/webscrub/ini/IniContent.h"
#include "modules/webscrub/ini/IniStringArray.h"
#include "platform/CriticalSection.h"
#include "platform/PlatformString.h"

#include <windows.h>

#include <map>
#include <string>
#include <utility>

namespace webscrub
{
namespace IniOpenFlag
{
constexpr DWORD kPin = 0x01;        // the content stays cached while the process runs
constexpr DWORD kNoFile = 0x02;     // only in memory; also pins; part of the cache key
constexpr DWORD kLockAtOpen = 0x04; // the handle calls Lock after opening
constexpr DWORD kOnlyIfCached = 0x08;
constexpr DWORD kSaveUtf16Le = 0x10;
constexpr DWORD kSaveUtf16Be = 0x20; // when neither 0x10 nor 0x40
constexpr DWORD kSaveAnsi = 0x40;    // when 0x10 is absent
} // namespace IniOpenFlag

// The process-wide map from path to content; created on first use and never destroyed.
class CKVIniFileCache
{
  public:
    static constexpr DWORD kIdleMilliseconds = 30000;

    // The cache with a reference for the caller; null when none could be made.
    [[nodiscard]] static CKVIniFileCache* Acquire();
    void ReleaseReference();

    // The content of the key with a reference for the caller; null when the open fails.
    [[nodiscard]] CIniContent* Open(const wchar_t* path, BYTE unquoteMode, DWORD flags,
                                    const SECURITY_ATTRIBUTES* security);
    // Drops contents that no handle uses and that are deleted or idle; skipped while another purge runs.
    void Purge();

  private:
    CKVIniFileCache();

    volatile LONG m_references = 0;
    volatile LONG m_purging = 0;
    CCriticalSection m_lock;
    std::map<std::pair<std::wstring, bool>, CIniContent*> m_map;
    bool m_forcePurge = false;
    DWORD m_created = 0;
};

class CKVIniFile
{
  public:
    using CCache = CKVIniFileCache;
    using FontCallback = void (*)(LOGFONTW* font);

    // The guard every operation takes on the content's lock, unless the handle already holds it.
    class CBaseInternLock
    {
      public:
        CBaseInternLock(CCriticalSection* lockable, bool alreadyHeld);
        virtual ~CBaseInternLock();
        CBaseInternLock(const CBaseInternLock&) = delete;
        CBaseInternLock& operator=(const CBaseInternLock&) = delete;
        // True when it unlocked, which it does only for a lock it took itself.
        virtual bool Unlock();
        [[nodiscard]] bool IsLocked() const { return m_locked; }

      private:
        CCriticalSection* m_lockable;
        bool m_alreadyHeld;
        bool m_locked;
        bool m_unlocked = false;
    };

    static constexpr int kProfileStringCharacters = 1024;
    static constexpr int kProfileKvStringCharacters = 4096;
    static constexpr int kRectCharacters = 128;
    static constexpr int kBinaryPieceBytes = 500;
    static constexpr wchar_t kBinaryNoEntry[] = L"{F188E7E1-532B-4677-8AF1-EC59C7FC20DC}_noEntry";

    CKVIniFile(const wchar_t* path, DWORD flags, const SECURITY_ATTRIBUTES* security);
    // unquoteMode 1 takes one pair of enclosing double quotes off values.
    CKVIniFile(const wchar_t* path, BYTE unquoteMode, DWORD flags, const SECURITY_ATTRIBUTES* security);
    virtual ~CKVIniFile();
    CKVIniFile(const CKVIniFile&) = delete;
    CKVIniFile& operator=(const CKVIniFile&) = delete;

    virtual bool IsLoaded();
    virtual bool Merge(CKVIniFile& other);
    virtual bool MergeContent(CKVIniFileReader& content);
    virtual CString GetString(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue);
    virtual DWORD GetString(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue, wchar_t* buffer,
                            DWORD size);
    virtual int GetInt(const wchar_t* section, const wchar_t* key, int defaultValue);
    virtual bool WriteString(const wchar_t* section, const wchar_t* key, const wchar_t* value);
    virtual bool GetSectionNames(CStringArray& names);
    virtual DWORD GetSectionNames(wchar_t* buffer, DWORD size);
    virtual bool GetSection(const wchar_t* section, CStringArray& keys, CStringArray& values);
    virtual bool GetSection(const wchar_t* section, CStringArray& lines);
    virtual DWORD GetSection(const wchar_t* section, wchar_t* buffer, DWORD size);
    virtual bool WriteSection(const wchar_t* section, const CStringArray& lines);
    virtual int WriteSection(const wchar_t* section, const wchar_t* text);
    virtual int GetIntValue(const wchar_t* section, const wchar_t* key, int defaultValue);
    virtual LONGLONG GetInt64(const wchar_t* section, const wchar_t* key, LONGLONG defaultValue);
    virtual double GetDouble(const wchar_t* section, const wchar_t* key, double defaultValue);
    virtual KvString GetKvString(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue);
    virtual bool GetBinary(const wchar_t* section, const wchar_t* key, BYTE* buffer, DWORD* size,
                           const BYTE* defaultBlock, DWORD defaultSize);
    virtual bool GetRect(const wchar_t* section, const wchar_t* key, RECT& rect);
    virtual bool GetFont(const wchar_t* section, const wchar_t* key, LOGFONTW& font, FontCallback callback);
    virtual ULONGLONG GetHex64(const wchar_t* section, const wchar_t* key, ULONGLONG defaultValue);
    virtual bool WriteUInt(const wchar_t* section, const wchar_t* key, UINT value);
    virtual bool WriteInt64(const wchar_t* section, const wchar_t* key, LONGLONG value);
    virtual bool WriteInt(const wchar_t* section, const wchar_t* key, int value);
    virtual bool WriteDouble(const wchar_t* section, const wchar_t* key, double value);
    virtual bool WriteBinary(const wchar_t* section, const wchar_t* key, const BYTE* buffer, DWORD size);
    virtual bool WriteRect(const wchar_t* section, const wchar_t* key, const RECT& rect);
    virtual bool WriteFont(const wchar_t* section, const wchar_t* key, const LOGFONTW& font);
    virtual bool WriteHex64(const wchar_t* section, const wchar_t* key, ULONGLONG value);
    virtual DWORD GetPrivateProfileString(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue,
                                          wchar_t* buffer, DWORD size);
    virtual int GetPrivateProfileInt(const wchar_t* section, const wchar_t* key, int defaultValue);
    virtual bool WritePrivateProfileString(const wchar_t* section, const wchar_t* key, const wchar_t* value);
    virtual DWORD GetPrivateProfileSectionNames(wchar_t* buffer, DWORD size);
    virtual DWORD GetPrivateProfileSection(const wchar_t* section, wchar_t* buffer, DWORD size);
    virtual int WritePrivateProfileSection(const wchar_t* section, const wchar_t* text);
    virtual int GetProfileInt(const wchar_t* section, const wchar_t* key, int defaultValue);
    virtual LONGLONG GetProfileInt64(const wchar_t* section, const wchar_t* key, LONGLONG defaultValue);
    virtual double GetProfileDouble(const wchar_t* section, const wchar_t* key, double defaultValue);
    virtual CString GetProfileString(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue);
    virtual KvString GetProfileKvString(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue);
    virtual bool GetProfileBinary(const wchar_t* section, const wchar_t* key, BYTE* buffer, DWORD* size,
                                  const BYTE* defaultBlock, DWORD defaultSize);
    virtual bool WriteProfileUInt(const wchar_t* section, const wchar_t* key, UINT value);
    virtual bool WriteProfileInt64(const wchar_t* section, const wchar_t* key, LONGLONG value);
    virtual bool WriteProfileInt(const wchar_t* section, const wchar_t* key, int value);
    virtual bool WriteProfileDouble(const wchar_t* section, const wchar_t* key, double value);
    virtual bool WriteProfileBinary(const wchar_t* section, const wchar_t* key, const BYTE* buffer, DWORD size);
    virtual bool HasSection(const wchar_t* name);
    // False for a read-only or no-file content; otherwise saves (a failed save is only logged) and true.
    virtual bool Flush();
    virtual void Lock();
    virtual void Unlock();
    // Deletes the file (after a backup beside it) and closes the handle; whether the content had been pinned.
    virtual bool Delete();
    virtual void Close();
    virtual void Touch();

    // Under the lock: the content is loaded.
    [[nodiscard]] bool IsOpen();
    [[nodiscard]] CCriticalSection* GetCriticalSection();

  private:
    // The content for a write, or null when there is none or it is read-only.
    [[nodiscard]] CIniContent* Writable() const;
    [[nodiscard]] bool ReadBinaryPieces(const wchar_t* section, const wchar_t* key, std::wstring& hex);

    CIniContent* m_content = nullptr;
    bool m_holdsLock = false;
};
} // namespace webscrub
