#pragma once
// The platform class library's array of strings, as far as the INI handles
// hand lists out and take them in.
#include "platform/PlatformString.h"

#include <windows.h>

#include <vector>

namespace webscrub
{
class CStringArray
{
  public:
    // The index of the new item.
    INT_PTR Add(const CString& text)
    {
        m_items.push_back(text);
        return static_cast<INT_PTR>(m_items.size()) - 1;
    }
    [[nodiscard]] INT_PTR GetSize() const { return static_cast<INT_PTR>(m_items.size()); }
    [[nodiscard]] const CString& GetAt(INT_PTR index) const { return m_items[static_cast<size_t>(index)]; }
    void SetAt(INT_PTR index, const CString& text) { m_items[static_cast<size_t>(index)] = text; }
    void RemoveAll() { m_items.clear(); }

  private:
    std::vector<CString> m_items;
};
} // namespace webscrub
