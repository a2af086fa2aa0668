#include "modules/appremover/engine/LeftoverFolders.h"

#include "modules/common/paths/ProtectedPaths.h"
#include "modules/common/software/ScanText.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <set>
#include <string_view>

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

std::wstring CanonicalOne(const std::wstring& folder)
{
    return folder.empty() ? std::wstring() : paths::CanonicalFolder(folder).path;
}

bool EqualNoCase(std::wstring_view a, std::wstring_view b)
{
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// The names of a path, empty ones (a trailing or doubled backslash, a share's start) left out.
std::vector<std::wstring_view> Names(const std::wstring& path)
{
    std::vector<std::wstring_view> names;
    const std::wstring_view text(path);
    for (size_t start = 0; start <= text.size();)
    {
        size_t end = text.find(L'\\', start);
        if (end == std::wstring_view::npos)
            end = text.size();
        if (end > start)
            names.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// The words of a name, lower case: runs of letters and digits.
std::vector<std::wstring> Words(const std::wstring& name)
{
    std::vector<std::wstring> words;
    std::wstring word;
    for (const wchar_t c : name + L" ")
    {
        if (iswalnum(c))
        {
            word += static_cast<wchar_t>(towlower(c));
        }
        else if (!word.empty())
        {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

// The folder's last name, and the folder above it (canonical, ending in a backslash).
std::pair<std::wstring, std::wstring> SplitLast(const std::wstring& folder)
{
    const size_t end = folder.size() > 1 && folder.back() == L'\\' ? folder.size() - 1 : folder.size();
    const size_t slash = folder.find_last_of(L'\\', end - 1);
    if (slash == std::wstring::npos)
        return {};
    return {folder.substr(0, slash + 1), folder.substr(slash + 1, end - slash - 1)};
}
} // namespace

bool SpelledAtOrBelow(const std::wstring& path, const std::wstring& folder, const std::wstring& shortFolder)
{
    const std::vector<std::wstring_view> names = Names(path);
    const std::vector<std::wstring_view> longNames = Names(folder);
    std::vector<std::wstring_view> shortNames = Names(shortFolder);
    // An 8.3 form keeps every name; one that does not is no form of this folder.
    if (shortNames.size() != longNames.size())
        shortNames = longNames;
    if (longNames.empty() || names.size() < longNames.size())
        return false;
    for (size_t index = 0; index < longNames.size(); ++index)
    {
        if (!EqualNoCase(names[index], longNames[index]) && !EqualNoCase(names[index], shortNames[index]))
            return false;
    }
    return true;
}

bool IsMakersName(const std::wstring& name, const std::wstring& maker)
{
    std::wstring joinedName;
    for (const std::wstring& word : Words(name))
        joinedName += word;
    if (joinedName.empty())
        return false;
    // "QuillWorks" and "Quill Works Ltd" name the same maker.
    std::wstring joinedMaker;
    for (const std::wstring& word : Words(maker))
    {
        joinedMaker += word;
        if (joinedMaker == joinedName)
            return true;
        if (joinedMaker.size() >= joinedName.size())
            return false;
    }
    return false;
}

bool StartsWithMakersName(const std::wstring& name, const std::wstring& maker)
{
    const std::vector<std::wstring> nameWords = Words(name);
    const std::vector<std::wstring> makerWords = Words(maker);
    return (!nameWords.empty() && !makerWords.empty() && nameWords.front() == makerWords.front()) ||
           IsMakersName(name, maker);
}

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
        return L"the Windows folder or Windows' data, below or holding one";
    case LeftoverRefusal::OwnFolder:
        return L"a folder of ours, below or holding one";
    case LeftoverRefusal::FileInUse:
        return L"holds a file Windows Installer or SharedDLLs counts as in use";
    case LeftoverRefusal::OtherProfile:
        return L"another user's profile, below or holding one";
    case LeftoverRefusal::MakersFolder:
        return L"a shared folder of a maker whose program stays installed";
    }
    return L"?";
}

LeftoverGuard::LeftoverGuard(const GuardFolders& folders)
    : m_shellFolders(Canonical(folders.shell)), m_systemFolders(Canonical(folders.system)),
      m_windowsData(Canonical(folders.windowsData)), m_ownFolders(Canonical(folders.own)),
      m_programFolders(Canonical(folders.programs)), m_profilesFolder(CanonicalOne(folders.profilesFolder)),
      m_userProfile(CanonicalOne(folders.userProfile)), m_sharedParents(Canonical(folders.sharedParents)),
      m_vendorParents(Canonical(folders.vendorParents)), m_userAppData(CanonicalOne(folders.userAppData))
{
    // Spelt out once on the text: each leftover is compared with all of them.
    std::set<std::wstring> spellings;
    for (const std::wstring& file : folders.filesInUse)
    {
        std::wstring spelling = paths::FullSpelling(file);
        if (!spelling.empty() && spellings.insert(software::Upper(spelling)).second)
            m_filesInUse.push_back(std::move(spelling));
    }
    for (std::wstring& profile : Canonical(folders.profiles))
    {
        if (_wcsicmp(profile.c_str(), m_userProfile.c_str()) != 0)
            m_otherProfiles.push_back(std::move(profile));
    }
    std::set<std::wstring> makers;
    for (const std::wstring& maker : folders.makers)
    {
        if (!Words(maker).empty() && makers.insert(software::Upper(maker)).second)
            m_makers.push_back(maker);
    }
}

bool LeftoverGuard::HoldsFileInUse(const std::wstring& folder) const
{
    if (m_filesInUse.empty())
        return false;
    wchar_t shortPath[MAX_PATH] = {};
    const DWORD length = GetShortPathNameW(folder.c_str(), shortPath, MAX_PATH);
    const std::wstring shortFolder = length > 0 && length < MAX_PATH ? std::wstring(shortPath, length) : folder;
    return std::any_of(m_filesInUse.begin(), m_filesInUse.end(),
                       [&](const std::wstring& file) { return SpelledAtOrBelow(file, folder, shortFolder); });
}

bool LeftoverGuard::IsOtherProfile(const std::wstring& folder) const
{
    const auto atOrBelow = [&](const std::wstring& profile) {
        return _wcsicmp(profile.c_str(), folder.c_str()) == 0 || paths::IsInsideBase(folder, profile);
    };
    const auto above = [&](const std::wstring& profile) { return paths::IsInsideBase(profile, folder); };
    if (std::any_of(m_otherProfiles.begin(), m_otherProfiles.end(),
                    [&](const std::wstring& profile) { return atOrBelow(profile) || above(profile); }))
        return true;
    // A profile the list no longer names (a removed account's, the Default one
    // where the list lacks it) is still someone's.
    if (m_profilesFolder.empty() || !paths::IsInsideBase(folder, m_profilesFolder))
        return false;
    const size_t end = folder.find(L'\\', m_profilesFolder.size());
    const std::wstring profile = folder.substr(0, end + 1);
    return _wcsicmp(profile.c_str(), m_userProfile.c_str()) != 0;
}

bool LeftoverGuard::IsMakersFolder(const std::wstring& folder) const
{
    const auto anyMaker = [&](const std::wstring& name, bool (*rule)(const std::wstring&, const std::wstring&)) {
        return std::any_of(m_makers.begin(), m_makers.end(),
                           [&](const std::wstring& maker) { return rule(name, maker); });
    };
    for (const std::wstring& parent : m_sharedParents)
    {
        if (!paths::IsInsideBase(folder, parent))
            continue;
        const size_t end = folder.find(L'\\', parent.size());
        if (anyMaker(folder.substr(parent.size(), end - parent.size()), StartsWithMakersName))
            return true;
    }
    const auto [parent, name] = SplitLast(folder);
    return std::any_of(
               m_vendorParents.begin(), m_vendorParents.end(),
               [&](const std::wstring& vendorParent) { return _wcsicmp(vendorParent.c_str(), parent.c_str()) == 0; }) &&
           anyMaker(name, IsMakersName);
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
    const auto guards = [&](const std::vector<std::wstring>& folders, bool below) {
        return std::any_of(folders.begin(), folders.end(), [&](const std::wstring& protectedFolder) {
            return holds(protectedFolder) || (below && paths::IsInsideBase(verdict.folder, protectedFolder));
        });
    };
    // The first rule that applies names the refusal: a folder above a shell
    // folder and ours (the profile, ProgramData) is told as the shell's.
    if (guards(m_systemFolders, true))
        verdict.refusal = LeftoverRefusal::SystemFolder;
    else if (guards(m_shellFolders, false))
        verdict.refusal = LeftoverRefusal::ShellFolder;
    else if (guards(m_windowsData, true))
        verdict.refusal = LeftoverRefusal::SystemFolder;
    else if (guards(m_ownFolders, true))
        verdict.refusal = LeftoverRefusal::OwnFolder;
    else if (IsOtherProfile(verdict.folder))
        verdict.refusal = LeftoverRefusal::OtherProfile;
    else if (guards(m_programFolders, false))
        verdict.refusal = LeftoverRefusal::OtherProgram;
    else if (HoldsFileInUse(verdict.folder))
        verdict.refusal = LeftoverRefusal::FileInUse;
    else if (IsMakersFolder(verdict.folder))
        verdict.refusal = LeftoverRefusal::MakersFolder;
    else
        verdict.refusal = LeftoverRefusal::None;
    return verdict;
}
} // namespace appremover
