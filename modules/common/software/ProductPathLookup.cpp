/*
 * Tells which stored program a path belongs to by walking the store's products in order and
 * comparing upper-cased folders. The store is loaded under the lock by the first call that
 * succeeds and searched in memory from then on, so later changes to the file are not seen by the
 * same object.
 */
#include "modules/common/software/ProductPathLookup.h"
#include "modules/common/software/ScanText.h"
#include "modules/common/software/SoftwareProducts.h"

#include <windows.h>

#include <cwctype>

namespace software
{
namespace
{
constexpr wchar_t kNoIcon[] = L"NON";

bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}
} // namespace

bool IsPathInFolder(const std::wstring& path, const std::wstring& folder)
{
    if (folder.empty() || path.size() < folder.size() || path.compare(0, folder.size(), folder) != 0)
        return false;
    // "C:\A" holds "C:\A\x.exe", never "C:\AB\x.exe".
    return path.size() == folder.size() || IsSeparator(folder.back()) || IsSeparator(path[folder.size()]);
}

int ProductPathLookup::Find(const std::wstring& path, std::wstring& iconPath, std::wstring& name)
{
    CSingleLock lock(m_lock);
    if (!m_loaded)
    {
        m_store.Clear();
        if (GetFileAttributesW(m_storeFile.c_str()) == INVALID_FILE_ATTRIBUTES ||
            !m_store.LoadFromFile(CString(m_storeFile.c_str())))
            return kNoStoreToSearch;
        m_loaded = true;
    }
    const std::wstring wanted = Upper(path);
    for (size_t i = 0; i < m_store.GetChildCount(); ++i)
    {
        SimpleXMLElement* product = m_store.GetChild(i);
        SimpleXMLElement* folder = product->FindChild(L"Path");
        SimpleXMLElement* id = product->FindChild(L"ID");
        // A product lacking a folder or an ID is passed over. The first match in store order wins,
        // not the deepest: with "C:\A" stored before "C:\A\B", a file in "C:\A\B" belongs to the
        // first.
        if (!folder || !id || !IsPathInFolder(wanted, Upper(folder->GetValue().GetString())))
            continue;
        // With no usable icon or no name element, the caller's string keeps what it held before
        // the call.
        if (SimpleXMLElement* icon = product->FindChild(L"IconPath"); icon && icon->GetValue() != kNoIcon)
            iconPath = icon->GetValue().GetString();
        if (SimpleXMLElement* productName = product->FindChild(L"Name"))
            name = productName->GetValue().GetString();
        return id->GetValueInt();
    }
    return kNoProductFound;
}

int CSoftwareProducts::FindProductIdByPath(const std::wstring& path, std::wstring& iconPath, std::wstring& name)
{
    static ProductPathLookup lookup(DefaultStoreFolder() + kStoreFileName);
    return lookup.Find(path, iconPath, name);
}
} // namespace software
