#include "modules/appremover/engine/LeftoverFolders.h"

#include "modules/junksweep/data/ProtectedPaths.h"
#include "modules/softrefresh/engine/SoftwareProducts.h"

#include "foundation/files/FinalPath.h"
#include "foundation/paths/ShellFolders.h"
#include "platform/Handles.h"

#include <windows.h>

#include <shlobj.h>

#include <algorithm>

namespace appremover
{
namespace
{
std::vector<std::wstring> Canonical(const std::vector<std::wstring>& folders)
{
    std::vector<std::wstring> result;
    for (const std::wstring& folder : folders)
    {
        if (folder.empty())
            continue;
        const junksweep::CanonicalFolderResult canonical = junksweep::CanonicalFolder(folder);
        if (!canonical.path.empty())
            result.push_back(canonical.path);
    }
    return result;
}

std::wstring WithSlash(std::wstring path)
{
    if (!path.empty() && path.back() != L'\\')
        path.push_back(L'\\');
    return path;
}

// The folder as its handle names it after every link on the way is resolved.
std::wstring ResolvedFolder(const std::wstring& folder)
{
    const UniqueHandle handle(CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle)
        return {};
    return WithSlash(FinalPathOf(handle.Get()));
}
} // namespace

std::wstring LeftoverFolderOf(const softrefresh::UninstallEntry& entry)
{
    if (!entry.ProductKey.empty())
        return {};
    for (const std::wstring* folder : {&entry.CommonDataFolder, &entry.InstallFolder, &entry.UserDataFolder})
        if (!folder->empty())
            return *folder;
    return {};
}

const wchar_t* RefusalName(LeftoverRefusal refusal)
{
    switch (refusal)
    {
    case LeftoverRefusal::None:
        return L"none";
    case LeftoverRefusal::NotThere:
        return L"not there";
    case LeftoverRefusal::DriveRoot:
        return L"a drive root";
    case LeftoverRefusal::ShellFolder:
        return L"a shell folder or one holding it";
    case LeftoverRefusal::OtherProgram:
        return L"holds another program's folder";
    case LeftoverRefusal::ReparsePoint:
        return L"a link";
    }
    return L"?";
}

LeftoverGuard::LeftoverGuard(const std::vector<std::wstring>& shellFolders,
                             const std::vector<std::wstring>& otherProgramFolders, const std::wstring& userAppData)
    : m_shellFolders(Canonical(shellFolders)), m_programFolders(Canonical(otherProgramFolders))
{
    const std::vector<std::wstring> appData = Canonical({userAppData});
    if (!appData.empty())
        m_userAppData = appData.front();
}

LeftoverGuard LeftoverGuard::ForMachine(softrefresh::CSoftwareProducts& products)
{
    std::vector<std::wstring> shell;
    for (const int csidl :
         {CSIDL_WINDOWS, CSIDL_SYSTEM, CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86, CSIDL_COMMON_APPDATA, CSIDL_APPDATA,
          CSIDL_LOCAL_APPDATA, CSIDL_PROFILE, CSIDL_DESKTOPDIRECTORY, CSIDL_PERSONAL})
        shell.push_back(ShellFolder(csidl));
    wchar_t temp[MAX_PATH + 1] = {};
    if (GetTempPathW(MAX_PATH + 1, temp) != 0)
        shell.emplace_back(temp);
    shell.push_back(products.GetStoreFolder());
    std::vector<std::wstring> programs;
    for (const softrefresh::SoftwareProductRecord& record : products.CopyProducts())
    {
        // A removed program's key is emptied: its folders are the leftovers themselves.
        if (record.ProductKey.empty())
            continue;
        programs.push_back(record.Path);
        programs.push_back(record.CContent);
        programs.push_back(record.UContent);
    }
    return LeftoverGuard(shell, programs, ShellFolder(CSIDL_APPDATA));
}

LeftoverVerdict LeftoverGuard::Vet(const std::wstring& folder) const
{
    LeftoverVerdict verdict;
    if (folder.empty())
        return verdict;
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return verdict;
    const junksweep::CanonicalFolderResult canonical = junksweep::CanonicalFolder(folder);
    if (canonical.path.empty())
        return verdict;
    verdict.folder = canonical.path;
    verdict.userData = !m_userAppData.empty() && junksweep::IsInsideBase(verdict.folder, m_userAppData) &&
                       _wcsicmp(verdict.folder.c_str(), m_userAppData.c_str()) != 0;
    // Canonical folders end in a backslash: "C:\" and "\\server\share\" have no folder above them.
    const size_t separators = std::count(verdict.folder.begin(), verdict.folder.end(), L'\\');
    const bool unc = verdict.folder.rfind(L"\\\\", 0) == 0;
    if ((!unc && separators <= 1) || (unc && separators <= 4))
    {
        verdict.refusal = LeftoverRefusal::DriveRoot;
        return verdict;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
    {
        verdict.refusal = LeftoverRefusal::ReparsePoint;
        return verdict;
    }
    const std::wstring resolved = ResolvedFolder(verdict.folder);
    if (resolved.empty() || _wcsicmp(resolved.c_str(), verdict.folder.c_str()) != 0)
    {
        // A link somewhere above it: the folder is not where its path says.
        verdict.refusal = LeftoverRefusal::ReparsePoint;
        return verdict;
    }
    const auto holds = [&](const std::wstring& inner) {
        return _wcsicmp(inner.c_str(), verdict.folder.c_str()) == 0 || junksweep::IsInsideBase(inner, verdict.folder);
    };
    for (const std::wstring& shell : m_shellFolders)
        if (holds(shell))
        {
            verdict.refusal = LeftoverRefusal::ShellFolder;
            return verdict;
        }
    for (const std::wstring& program : m_programFolders)
        if (holds(program))
        {
            verdict.refusal = LeftoverRefusal::OtherProgram;
            return verdict;
        }
    verdict.refusal = LeftoverRefusal::None;
    return verdict;
}
} // namespace appremover
