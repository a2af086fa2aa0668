/*
 * Builds the product's data folder below a shell folder, creating the company and product levels
 * when they are missing. The product level is named after the program's version information, or
 * after its file when that gives no usable name. Each of the two public getters keeps its own path
 * and lock, so the folder work runs once per folder after it succeeds.
 */
#include "foundation/paths/ProductFolders.h"

#include "foundation/paths/HostFiles.h"
#include "foundation/paths/ShellFolders.h"
#include "foundation/system/FileVersionInfo.h"
#include "platform/CriticalSection.h"
#include "platform/DataFolderDoor.h"

#include <windows.h>

#include <shlobj.h>

#include <string>

namespace
{
// The folder with its trailing backslash taken off.
std::wstring WithoutBackslash(std::wstring folder)
{
    while (!folder.empty() && folder.back() == L'\\')
        folder.pop_back();
    return folder;
}

// Whatever already exists under the name counts as present. The result of the creation is not
// passed on, so callers get the path either way.
void EnsureFolder(const std::wstring& folder)
{
    if (GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES)
        (void)MakeOneFolder(folder.c_str());
}

CString ComputeProductFolder(int csidl)
{
    const std::wstring appData = WithoutBackslash(ShellFolder(csidl));
    // Without this stop the path would begin with "\Corvanti", at the root of the current drive.
    if (appData.empty())
        return CString();
    const std::wstring company = appData + L"\\" + kProductCompanyFolder;
    // The company folder must come first, because the product folder lies inside it.
    EnsureFolder(company);
    const CString program = GetHostProgramPath();
    const CString name = ProductFolderName(GetFileProductName(program.GetString()), program);
    const std::wstring folder = company + L"\\" + name.GetString();
    EnsureFolder(folder);
    return CString(folder.c_str());
}

struct KeptFolder
{
    CCriticalSection lock;
    CString path;
};

CString KeptProductFolder(KeptFolder& kept, int csidl)
{
    // The lock is held during the computation too, so a second thread waits for the first one's
    // path. An empty result is not treated as kept: the next call tries again.
    CSingleLock hold(kept.lock);
    if (kept.path.IsEmpty())
        kept.path = ComputeProductFolder(csidl);
    return kept.path;
}
} // namespace

CString ProductFolderName(const CString& productName, const CString& programPath)
{
    std::wstring product = productName.GetString();
    if (!product.empty() && product.find(L"TODO:") == std::wstring::npos)
    {
        for (wchar_t& c : product)
        {
            if (c == L' ')
                c = L'_';
        }
        return CString(product.c_str());
    }
    const std::wstring path = programPath.GetString();
    const size_t slash = path.find_last_of(L'\\');
    const size_t start = slash == std::wstring::npos ? 0 : slash + 1;
    const size_t dot = path.find_last_of(L'.');
    // A dot before the file name belongs to a folder: "C:\App.1\tool" gives "tool". Only the last
    // extension goes, so "tool.x.exe" gives "tool.x".
    const size_t end = dot == std::wstring::npos || dot < start ? path.size() : dot;
    const std::wstring title = path.substr(start, end - start);
    return CString(title.empty() ? kDefaultProductFolder : title.c_str());
}

CString GetUserProductFolder()
{
    static KeptFolder kept;
    return KeptProductFolder(kept, CSIDL_APPDATA);
}

CString GetCommonProductFolder()
{
    static KeptFolder kept;
    return KeptProductFolder(kept, CSIDL_COMMON_APPDATA);
}
