#include "modules/appremover/engine/LeftoverFolders.h"

#include "modules/common/paths/ProtectedPaths.h"
#include "modules/common/software/ScanText.h"

#include <windows.h>

#include <algorithm>
#include <set>

namespace appremover
{
namespace
{
// Each spelling is made canonical once: a long name costs a walk of the disk,
// and the registry names the same folders many times.
std::vector<std::wstring> Canonical(const std::vector<std::wstring>& folders)
{
    std::set<std::wstring> spellings;
    std::set<std::wstring> seen;
    std::vector<std::wstring> result;
    for (const std::wstring& folder : folders)
    {
        if (folder.empty() || !spellings.insert(software::Upper(folder)).second)
            continue;
        const paths::CanonicalFolderResult canonical = paths::CanonicalFolder(folder);
        if (!canonical.path.empty() && seen.insert(software::Upper(canonical.path)).second)
            result.push_back(canonical.path);
    }
    return result;
}
} // namespace

std::wstring LeftoverFolderOf(const software::UninstallEntry& entry)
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
    case LeftoverRefusal::SystemFolder:
        return L"the Windows folder, below or holding it";
    case LeftoverRefusal::OwnFolder:
        return L"a folder of ours, below or holding one";
    }
    return L"?";
}

LeftoverGuard::LeftoverGuard(const GuardFolders& folders)
    : m_shellFolders(Canonical(folders.shell)), m_systemFolders(Canonical(folders.system)),
      m_ownFolders(Canonical(folders.own)), m_programFolders(Canonical(folders.programs))
{
    const std::vector<std::wstring> appData = Canonical({folders.userAppData});
    if (!appData.empty())
        m_userAppData = appData.front();
}

LeftoverVerdict LeftoverGuard::Vet(const std::wstring& folder) const
{
    LeftoverVerdict verdict;
    if (folder.empty())
        return verdict;
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return verdict;
    const paths::CanonicalFolderResult canonical = paths::CanonicalFolder(folder);
    if (canonical.path.empty())
        return verdict;
    verdict.folder = canonical.path;
    verdict.userData = !m_userAppData.empty() && paths::IsInsideBase(verdict.folder, m_userAppData) &&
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
    const std::wstring resolved = paths::ResolvedFolder(verdict.folder);
    if (resolved.empty() || _wcsicmp(resolved.c_str(), verdict.folder.c_str()) != 0)
    {
        // A link somewhere above it: the folder is not where its path says.
        verdict.refusal = LeftoverRefusal::ReparsePoint;
        return verdict;
    }
    const auto holds = [&](const std::wstring& inner) {
        return _wcsicmp(inner.c_str(), verdict.folder.c_str()) == 0 || paths::IsInsideBase(inner, verdict.folder);
    };
    // The first rule that applies names the refusal: a folder above a shell
    // folder and ours (the profile, ProgramData) is told as the shell's.
    const auto refuse = [&](const std::vector<std::wstring>& folders, bool below, LeftoverRefusal refusal) {
        const bool applies = std::any_of(folders.begin(), folders.end(), [&](const std::wstring& protectedFolder) {
            return holds(protectedFolder) || (below && paths::IsInsideBase(verdict.folder, protectedFolder));
        });
        if (applies)
            verdict.refusal = refusal;
        return applies;
    };
    if (refuse(m_systemFolders, true, LeftoverRefusal::SystemFolder) ||
        refuse(m_shellFolders, false, LeftoverRefusal::ShellFolder) ||
        refuse(m_ownFolders, true, LeftoverRefusal::OwnFolder) ||
        refuse(m_programFolders, false, LeftoverRefusal::OtherProgram))
        return verdict;
    verdict.refusal = LeftoverRefusal::None;
    return verdict;
}
} // namespace appremover
