#pragma once
// The files of the store folder: the mutex that two processes take around the
// store file, and the reset's deletions, which never follow a link.
#include "platform/Handles.h"

#include <windows.h>

#include <string>

namespace software
{
// Held for a load or a save of one store file, across processes. The wait is
// bounded: a process that hangs holding it must not hang the other, which then
// goes on without it (and says so in the trace log).
class StoreFileMutex
{
  public:
    static constexpr DWORD kWaitMilliseconds = 10000;

    explicit StoreFileMutex(const std::wstring& storeFile);
    ~StoreFileMutex();
    StoreFileMutex(const StoreFileMutex&) = delete;
    StoreFileMutex& operator=(const StoreFileMutex&) = delete;

  private:
    UniqueHandle m_mutex;
    bool m_owned = false;
};

// Which version of a file lies on disk: its identity, size and last write. A
// save replaces the store file whole, so another process's save changes it.
struct FileStamp
{
    bool known = false; // false: missing or not readable, the same as no other stamp
    BY_HANDLE_FILE_INFORMATION info = {};

    [[nodiscard]] bool SameAs(const FileStamp& other) const;
};
[[nodiscard]] FileStamp StampOf(const std::wstring& path);

// A program icon of the store: 32 hexadecimal digits and ".png".
[[nodiscard]] bool IsStoreIconName(const std::wstring& name);
// Deletes the plain file itself; never a folder, a reparse point or what a link names.
bool DeletePlainFile(const std::wstring& path);
// Deletes the program icons directly in the folder, unless the folder is itself a link.
void DeleteStoreIcons(const std::wstring& folder);
} // namespace software
