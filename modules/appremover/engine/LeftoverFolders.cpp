/*
 * Decides whether a folder left behind by a removed program may be offered for deletion. Building
 * a guard brings the caller's lists of folders, profiles and makers into canonical, duplicate-free
 * form once; Vet then takes one folder through the rules against those lists, the index of paths
 * in use and the disk itself. The rules run in a fixed order and the first to apply gives both the
 * refusal and the text saying who holds the folder, so moving a rule changes what is reported.
 * Folders are compared without regard to case and with a closing backslash, which the prefix and
 * separator arithmetic relies on. Maker names are compared as plain words, so case, punctuation,
 * marks and company forms do not hide a match.
 */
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
    // Two sets because two spellings can lead to one folder: the first saves a repeated disk walk,
    // the second drops a folder already reached by another spelling. The order of first appearance
    // is kept, and a folder without a canonical path is dropped.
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

// An empty path stays empty, and the rules read that as absent: without a profiles folder the
// check by position below it is skipped, and without an AppData folder nothing is marked as user
// data.
std::wstring CanonicalOne(const std::wstring& folder)
{
    return folder.empty() ? std::wstring() : paths::CanonicalFolder(folder).path;
}

bool IsLetterOrDigit(wchar_t c)
{
    WORD type = 0;
    return GetStringTypeW(CT_CTYPE1, &c, 1, &type) && (type & (C1_ALPHA | C1_DIGIT)) != 0;
}

// The range test covers the common combining marks directly; the character type query adds
// nonspacing marks of other scripts.
bool IsMarkOnLetter(wchar_t c)
{
    WORD type = 0;
    return (c >= 0x300 && c <= 0x36F) || (GetStringTypeW(CT_CTYPE3, &c, 1, &type) && (type & C3_NONSPACING) != 0);
}

// The words of a name, lower case and without marks on letters: runs of letters and digits.
std::vector<std::wstring> Words(const std::wstring& name)
{
    // Letters with marks are split into the letter and its marks, which are dropped.
    std::wstring folded(name.size() * 4 + 1, L'\0');
    // Composite folding turns "é" into "e" followed by a combining mark, so "Société" ends up as
    // "societe". An empty name, or one that outgrows the buffer, gives zero here and is used
    // unfolded.
    const int length = FoldStringW(MAP_COMPOSITE, name.c_str(), static_cast<int>(name.size()), folded.data(),
                                   static_cast<int>(folded.size()));
    folded.resize(length > 0 ? static_cast<size_t>(length) : 0);
    if (length <= 0)
        folded = name;
    std::vector<std::wstring> words;
    std::wstring word;
    // The added space ends the last word; without it a name ending in a letter or digit would lose
    // that word.
    for (const wchar_t c : folded + L" ")
    {
        // Marks are skipped before the letter test, since one that counted as a separator would
        // cut the word in two.
        if (IsMarkOnLetter(c))
            continue;
        if (IsLetterOrDigit(c))
        {
            word += c;
        }
        else if (!word.empty())
        {
            CharLowerBuffW(word.data(), static_cast<DWORD>(word.size()));
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

// Company forms as their words, lower case: "Co. KG" is "co", "kg" and "S.A." "s", "a".
const std::vector<std::vector<std::wstring>>& CompanyForms()
{
    static const std::vector<std::vector<std::wstring>> forms = {
        {L"inc"},
        {L"incorporated"},
        {L"ltd"},
        {L"limited"},
        {L"llc"},
        {L"l", L"l", L"c"},
        {L"llp"},
        {L"plc"},
        {L"corp"},
        {L"corporation"},
        {L"co"},
        {L"company"},
        {L"gmbh"},
        {L"mbh"},
        {L"ag"},
        {L"kg"},
        {L"kgaa"},
        {L"ug"},
        {L"e", L"v"},
        {L"se"},
        {L"sa"},
        {L"s", L"a"},
        {L"sas"},
        {L"s", L"a", L"s"},
        {L"sarl"},
        {L"s", L"a", L"r", L"l"},
        {L"srl"},
        {L"s", L"r", L"l"},
        {L"spa"},
        {L"s", L"p", L"a"},
        {L"sl"},
        {L"s", L"l"},
        {L"bv"},
        {L"b", L"v"},
        {L"nv"},
        {L"n", L"v"},
        {L"ab"},
        {L"as"},
        {L"a", L"s"},
        {L"asa"},
        {L"aps"},
        {L"oy"},
        {L"oyj"},
        {L"pty"},
        {L"pte"},
        {L"kk"},
        {L"k", L"k"},
        {L"sro"},
        {L"s", L"r", L"o"},
        {L"ltda"},
    };
    return forms;
}

// The words of a maker's name without the company forms at its end; a name
// that is nothing but a form keeps it.
std::vector<std::wstring> MakerWords(const std::wstring& name)
{
    std::vector<std::wstring> words = Words(name);
    // Repeats until a whole pass drops nothing, because removing one form can bare another earlier
    // in the list: "Quill GmbH & Co. KG" loses "kg" in the first pass, then "co" and "gmbh" in the
    // second, leaving "quill".
    for (bool dropped = true; dropped;)
    {
        dropped = false;
        for (const std::vector<std::wstring>& form : CompanyForms())
        {
            // The strict size test leaves at least one word standing, and also keeps the backward
            // comparison from running past the start of the words.
            if (words.size() > form.size() && std::equal(form.rbegin(), form.rend(), words.rbegin()))
            {
                words.resize(words.size() - form.size());
                dropped = true;
            }
        }
    }
    return words;
}

// The folder's last name, and the folder above it (canonical, ending in a backslash).
std::pair<std::wstring, std::wstring> SplitLast(const std::wstring& folder)
{
    // The pair holds the folder above first and the name second: "C:\Program Files\Quill\" gives
    // "C:\Program Files\" and "Quill". The closing backslash is left out of the search, or the
    // name would come out empty.
    const size_t end = folder.size() > 1 && folder.back() == L'\\' ? folder.size() - 1 : folder.size();
    const size_t slash = folder.find_last_of(L'\\', end - 1);
    if (slash == std::wstring::npos)
        return {};
    return {folder.substr(0, slash + 1), folder.substr(slash + 1, end - slash - 1)};
}
} // namespace

// Grows the maker's name word by word and compares after each, so a match ends at a word boundary
// of the maker: "Quill" matches "Quill Works Ltd", but "Quillwor" does not. A name without letters
// or digits matches no maker.
bool IsMakersName(const std::wstring& name, const std::wstring& maker)
{
    std::wstring joinedName;
    for (const std::wstring& word : MakerWords(name))
        joinedName += word;
    if (joinedName.empty())
        return false;
    // "QuillWorks" and "Quill Works Ltd" name the same maker.
    std::wstring joinedMaker;
    for (const std::wstring& word : MakerWords(maker))
    {
        joinedMaker += word;
        if (joinedMaker == joinedName)
            return true;
        // Already as long as the name and still different: further words can only make it longer.
        if (joinedMaker.size() >= joinedName.size())
            return false;
    }
    return false;
}

// Looser than IsMakersName: one shared first word is enough, so "Quill Shared" matches "Quill
// Works Ltd". The second test catches names joined differently, such as "QuillWorks", whose first
// word is not "quill".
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
    // Reached only by a value that is none of the enumerators; a new enumerator needs its own case
    // above.
    return L"?";
}

LeftoverGuard::LeftoverGuard(const GuardFolders& folders)
    : m_index(folders.use), m_profilesFolder(CanonicalOne(folders.profilesFolder)),
      m_userProfile(CanonicalOne(folders.userProfile)), m_sharedParents(Canonical(folders.sharedParents)),
      m_vendorParents(Canonical(folders.vendorParents)), m_userAppData(CanonicalOne(folders.userAppData))
{
    const auto listOf = [](const std::vector<std::wstring>& spellings, const wchar_t* what) {
        ProtectedList list;
        for (std::wstring& folder : Canonical(spellings))
        {
            // The text must be built before the folder is moved into the entry on the next line.
            std::wstring heldBy = std::wstring(what) + L" " + folder;
            list.push_back({std::move(folder), std::move(heldBy)});
        }
        return list;
    };
    m_shellFolders = listOf(folders.shell, L"the shell folder");
    m_systemFolders = listOf(folders.system, L"the Windows folder");
    m_windowsData = listOf(folders.windowsData, L"Windows' data");
    std::vector<std::wstring> windowsOwn;
    // Windows' own folders go to the index with all the other used paths, but are also listed here
    // so that folders below them are refused too.
    for (const UsedPath& used : folders.use.paths)
    {
        if (used.kind == UseKind::Windows)
            windowsOwn.push_back(used.path);
    }
    for (Protected& own : listOf(windowsOwn, L"Windows' own folder"))
        m_windowsData.push_back(std::move(own));
    m_ownFolders = listOf(folders.own, L"our folder");
    for (std::wstring& profile : Canonical(folders.profiles))
    {
        // The user's own profile is left out, since this list refuses everything below its entries
        // and the user's own leftovers lie there. If that profile is unknown, every listed profile
        // counts as another's.
        if (_wcsicmp(profile.c_str(), m_userProfile.c_str()) != 0)
            m_otherProfiles.push_back(std::move(profile));
    }
    std::set<std::wstring> makers;
    for (const MakerOfProgram& maker : folders.use.makers)
    {
        // Names without any word could match nothing and are skipped. For a maker with several
        // programs, the first one met is the one named in refusals.
        if (!Words(maker.maker).empty() && makers.insert(software::Upper(maker.maker)).second)
            m_makers.emplace_back(maker.maker, folders.use.holders.at(maker.holder));
    }
}

// A folder that is, or contains, a guarded one is always caught; one lying inside a guarded one
// only when below is set. The first match in list order is returned as a pointer into the guard's
// own list, null when there is none.
const LeftoverGuard::Protected* LeftoverGuard::Guarding(const ProtectedList& list, const std::wstring& folder,
                                                        bool below) const
{
    for (const Protected& guarded : list)
    {
        const bool holds =
            _wcsicmp(guarded.folder.c_str(), folder.c_str()) == 0 || paths::IsInsideBase(guarded.folder, folder);
        if (holds || (below && paths::IsInsideBase(folder, guarded.folder)))
            return &guarded;
    }
    return nullptr;
}

bool LeftoverGuard::IsOtherProfile(const std::wstring& folder, std::wstring& heldBy) const
{
    for (const std::wstring& profile : m_otherProfiles)
    {
        if (_wcsicmp(profile.c_str(), folder.c_str()) == 0 || paths::IsInsideBase(folder, profile) ||
            paths::IsInsideBase(profile, folder))
        {
            heldBy = L"the profile " + profile;
            return true;
        }
    }
    // A profile the list no longer names (a removed account's, the Default one
    // where the list lacks it) is still someone's.
    if (m_profilesFolder.empty() || !paths::IsInsideBase(folder, m_profilesFolder))
        return false;
    // Cuts the path after the first name below the profiles folder: with "C:\Users\" and
    // "C:\Users\old\AppData\X\" this gives "C:\Users\old\".
    const size_t end = folder.find(L'\\', m_profilesFolder.size());
    const std::wstring profile = folder.substr(0, end + 1);
    // Written even when the profile turns out to be the user's own and the answer is false, so the
    // caller must not read this text without checking the result.
    heldBy = L"the profile " + profile;
    return _wcsicmp(profile.c_str(), m_userProfile.c_str()) != 0;
}

bool LeftoverGuard::IsMakersFolder(const std::wstring& folder, std::wstring& heldBy) const
{
    const auto anyMaker = [&](const std::wstring& name, bool (*rule)(const std::wstring&, const std::wstring&)) {
        for (const auto& [maker, program] : m_makers)
        {
            if (rule(name, maker))
            {
                heldBy = L"the maker \"" + maker + L"\" of " + program;
                return true;
            }
        }
        return false;
    };
    for (const std::wstring& parent : m_sharedParents)
    {
        if (!paths::IsInsideBase(folder, parent))
            continue;
        // Only the first name below the shared parent is judged, whatever the depth: "Common
        // Files\Quill Shared\Fonts\" is refused through "Quill Shared".
        const size_t end = folder.find(L'\\', parent.size());
        if (anyMaker(folder.substr(parent.size(), end - parent.size()), StartsWithMakersName))
            return true;
    }
    // Here the folder must lie directly in a vendor parent and its whole name must be the maker's:
    // "C:\Program Files\Quill\" is refused, while "C:\Program Files\Quill\Editor\" is not caught
    // by this rule.
    const auto [parent, name] = SplitLast(folder);
    return std::any_of(
               m_vendorParents.begin(), m_vendorParents.end(),
               [&](const std::wstring& vendorParent) { return _wcsicmp(vendorParent.c_str(), parent.c_str()) == 0; }) &&
           anyMaker(name, IsMakersName);
}

// Starts from NotThere, so the early returns need set nothing. Once the canonical path is known,
// refusals carry the folder and the user data mark as well.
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
    // "C:\" has one backslash and "C:\Quill\" two; "\\server\share\" has four and a folder on that
    // share five.
    if ((!unc && separators <= 1) || (unc && separators <= 4))
    {
        verdict.refusal = LeftoverRefusal::DriveRoot;
        verdict.heldBy = L"the drive " + verdict.folder;
        return verdict;
    }
    // Tests the last folder itself, as the path was given; links further up show only in the
    // resolved path compared below.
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
        verdict.heldBy = resolved.empty() ? std::wstring() : L"a link to " + resolved;
        return verdict;
    }
    // The first rule that applies names the refusal: a folder above a shell
    // folder and ours (the profile, ProgramData) is told as the shell's.
    const auto refuse = [&](LeftoverRefusal refusal, const Protected* guarded) {
        if (guarded == nullptr)
            return false;
        verdict.refusal = refusal;
        verdict.heldBy = guarded->heldBy;
        return true;
    };
    // Shell folders are guarded without what lies below them, since leftovers normally lie there:
    // ProgramData is refused, a vendor's folder in it goes on to the next rules. Windows' data
    // comes after the shell so that ProgramData, which holds both, is reported as a shell folder.
    if (refuse(LeftoverRefusal::SystemFolder, Guarding(m_systemFolders, verdict.folder, true)) ||
        refuse(LeftoverRefusal::ShellFolder, Guarding(m_shellFolders, verdict.folder, false)) ||
        refuse(LeftoverRefusal::SystemFolder, Guarding(m_windowsData, verdict.folder, true)) ||
        refuse(LeftoverRefusal::OwnFolder, Guarding(m_ownFolders, verdict.folder, true)))
        return verdict;
    if (IsOtherProfile(verdict.folder, verdict.heldBy))
    {
        verdict.refusal = LeftoverRefusal::OtherProfile;
        return verdict;
    }
    wchar_t shortPath[MAX_PATH] = {};
    const DWORD length = GetShortPathNameW(verdict.folder.c_str(), shortPath, MAX_PATH);
    // Zero means the call failed, and a length of MAX_PATH or more that the buffer was too small;
    // the long form then stands in for the short one. Both forms are passed to the index, as a
    // used path may be recorded in 8.3 spelling.
    const std::wstring shortFolder = length > 0 && length < MAX_PATH ? std::wstring(shortPath, length) : verdict.folder;
    if (const std::optional<UseIndex::Hit> hit = m_index.Held(verdict.folder, shortFolder))
    {
        verdict.refusal = hit->kind == UseKind::Program ? LeftoverRefusal::OtherProgram : LeftoverRefusal::FileInUse;
        verdict.heldBy = hit->holder + L": " + hit->path;
        return verdict;
    }
    // The profile check may have left the user's own profile here; without clearing it, an
    // accepted folder would seem to be held.
    verdict.heldBy.clear();
    verdict.refusal =
        IsMakersFolder(verdict.folder, verdict.heldBy) ? LeftoverRefusal::MakersFolder : LeftoverRefusal::None;
    return verdict;
}
} // namespace appremover
