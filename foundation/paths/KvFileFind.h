#pragma once
// The walk over the entries of one folder (the entry itself: KvFileSystemItem.h).
//
//   KvOSAL::KvFileFind find(KvOSAL::KvPath(L"C:\\Altivo\\modules\\"), L"*");
//   for (bool more = find.HasItem(); more; more = find.FindNext())
//   {
//       const KvOSAL::KvFileSystemItem& item = find.GetItem();   // folders end with a backslash
//       if (item.IsDirectory() && !item.IsDotEntry()) ...
//   }
//
// Everything an entry tells (attributes, sizes, times) comes from the record
// the enumeration itself returned: no second call per file. "." and ".." are
// yielded like any other entry; names that end in white space are passed over.
#include "foundation/files/KvFileSystemItem.h"
#include "foundation/paths/KvPath.h"
#include "foundation/text/KvString.h"

#include "platform/Handles.h"

#include <windows.h>

namespace KvOSAL
{
class KvFileFind
{
  public:
    // Starts the walk at once: the first entry of folder that matches the
    // pattern is the current item when HasItem answers true.
    KvFileFind(const KvPath& folder, const KvString& pattern);
    virtual ~KvFileFind() = default;
    KvFileFind(const KvFileFind&) = delete;
    KvFileFind& operator=(const KvFileFind&) = delete;

    // The next entry; false at the end (the walk cannot be restarted).
    virtual bool FindNext();

    [[nodiscard]] bool HasItem() const { return m_hasItem; }
    [[nodiscard]] const KvFileSystemItem& GetItem() const { return m_item; }
    // The system's error code after the last search call.
    [[nodiscard]] DWORD GetLastErrorCode() const { return m_lastError; }

  private:
    void TakeEntry(const WIN32_FIND_DATAW& entry);

    bool m_hasItem = false;
    DWORD m_lastError = 0;
    UniqueFindHandle m_search;
    KvFileSystemItem m_item;
    KvPath m_searchPath;
};
} // namespace KvOSAL
