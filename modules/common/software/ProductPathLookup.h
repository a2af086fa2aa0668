#pragma once
// Which stored program a file belongs to, by the program folders of a store
// file: the update task asks this for every program the user starts, so the
// store is read once and kept.
#include "foundation/xml/SimpleXMLElement.h"

#include "platform/CriticalSection.h"

#include <string>

namespace software
{
class ProductPathLookup
{
  public:
    explicit ProductPathLookup(std::wstring storeFile) : m_storeFile(std::move(storeFile)) {}

    // The stored ID of the first program whose folder holds the path, with its
    // icon (unless "NON") and name; -1 when none does; -99 while the store file
    // cannot be loaded (tried again on every call).
    int Find(const std::wstring& path, std::wstring& iconPath, std::wstring& name);

  private:
    std::wstring m_storeFile;
    SimpleXMLElement m_store;
    bool m_loaded = false;
    CCriticalSection m_lock;
};

// The folder holds the path: the path is the folder or lies below it. Both upper case.
[[nodiscard]] bool IsPathInFolder(const std::wstring& path, const std::wstring& folder);
} // namespace software
