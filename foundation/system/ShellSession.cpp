/*
 * Three independent helpers for the clipboard, the shell and the logon session. They share no
 * state, and each gives back the handles and memory it acquired before it returns.
 */
#include "foundation/system/ShellSession.h"

#include "platform/Handles.h"

#include <cwchar>

namespace
{
// Frees the list SHParseDisplayName allocates on every way out of GetShellDescriptionId.
struct ItemIdList
{
    ~ItemIdList()
    {
        if (list)
            CoTaskMemFree(list);
    }
    PIDLIST_ABSOLUTE list = nullptr;
};
} // namespace

void CopyTextToClipboard(const wchar_t* text)
{
    // Null counts as empty text, so the clipboard's old content is still replaced.
    const wchar_t* source = text ? text : L"";
    if (!OpenClipboard(nullptr))
        return;
    EmptyClipboard();
    // Includes the terminating null: "abc" takes (3 + 1) * 2 = 8 bytes.
    const size_t bytes = (wcslen(source) + 1) * sizeof(wchar_t);
    // SetClipboardData requires movable memory, which must be locked to be written.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (block != nullptr)
    {
        if (void* target = GlobalLock(block))
        {
            memcpy(target, source, bytes);
            GlobalUnlock(block);
            // The clipboard owns the block once it took it.
            if (SetClipboardData(CF_UNICODETEXT, block) == nullptr)
                GlobalFree(block);
        }
        else
        {
            GlobalFree(block);
        }
    }
    CloseClipboard();
}

HRESULT GetShellDescriptionId(const wchar_t* parsingName, SHDESCRIPTIONID* description)
{
    if (parsingName == nullptr || description == nullptr)
        return E_INVALIDARG;
    ItemIdList item;
    HRESULT result = SHParseDisplayName(parsingName, nullptr, &item.list, 0, nullptr);
    if (FAILED(result))
        return result;
    IShellFolder* parent = nullptr;
    PCUITEMID_CHILD child = nullptr;
    // The child id points into item.list, so item must outlive its use; parent is a reference of
    // its own, released below.
    result = SHBindToParent(item.list, IID_IShellFolder, reinterpret_cast<void**>(&parent), &child);
    if (FAILED(result))
        return result;
    result = SHGetDataFromIDListW(parent, child, SHGDFIL_DESCRIPTIONID, description, sizeof *description);
    parent->Release();
    return FAILED(result) ? result : S_OK;
}

uint64_t GetLogonSessionId()
{
    UniqueHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Receive()))
        return 0;
    TOKEN_STATISTICS statistics{};
    DWORD size = 0;
    if (!GetTokenInformation(token.Get(), TokenStatistics, &statistics, sizeof statistics, &size))
        return 0;
    // The high part fills the upper 32 bits: high 1 and low 2 give 0x100000002.
    return (static_cast<uint64_t>(static_cast<uint32_t>(statistics.AuthenticationId.HighPart)) << 32) |
           statistics.AuthenticationId.LowPart;
}
