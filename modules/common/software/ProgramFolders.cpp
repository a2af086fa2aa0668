/*
 * Works out where a program is installed, where its data folders lie and which executable is its
 * main one. Candidate folders come from the record, the registry key or guesses built from maker
 * and name, and pass through ValidateProgramFolder, which refuses system and shared folders and
 * those that do not exist. Folder tests go through the scan's listing where the reference folders
 * carry one, and otherwise to the file system. An atomic counter shared by the whole process adds
 * up the probes. The search for the main executable works on the record's folder, so that has to
 * be filled in first.
 */
#include "modules/common/software/ProgramFolders.h"

#include "foundation/paths/HostFiles.h"
#include "foundation/registry/RegistryValues.h"
#include "foundation/system/Environment.h"
#include "foundation/system/FolderTools.h"
#include "modules/common/software/ScanRules.h"
#include "modules/common/software/ScanText.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Handles.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <set>
#include <vector>

namespace software
{
namespace
{
constexpr int kTraceFunction = 16;
constexpr int kTraceBestExe = 14;
// The longest folder text still refused, closing backslash included: "C:\A\" has five characters
// and fails, "C:\AB\" has six and passes.
constexpr size_t kShortestFolder = 5;
constexpr size_t kLongerThanReference = 2;
constexpr int64_t kFileTimeOf1970 = 116444736000000000LL;
constexpr int64_t kFileTimeTicksPerSecond = 10000000LL;

std::atomic<uint64_t> g_folderProbes{0};

std::wstring WithBackslash(std::wstring folder)
{
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    return folder;
}

std::wstring Special(int csidl)
{
    return GetSpecialFolder(csidl).GetString();
}

std::wstring ExpandedFolder(const wchar_t* variable)
{
    const std::wstring expanded = ExpandEnvironment(variable);
    // A percent sign left in the result means a variable was not replaced; that counts as no
    // folder rather than as a path.
    return expanded.empty() || expanded.find(L'%') != std::wstring::npos ? std::wstring() : WithBackslash(expanded);
}

// Every entry of folder matching pattern, counted as one folder probe.
template <typename Visit> void ForEachEntry(const std::wstring& folder, const wchar_t* pattern, Visit visit)
{
    ++g_folderProbes;
    ForEachFolderEntry(folder, pattern, visit);
}

// Every entry of the folder with its short name where it has one, "." and ".."
// left out; counted as one folder probe.
template <typename Visit> void ForEachEntryWithShortName(const std::wstring& folder, Visit visit)
{
    ++g_folderProbes;
    WIN32_FIND_DATAW found{};
    // FindExInfoStandard is needed here: the basic level leaves cAlternateFileName empty, and
    // MatchesExePattern could then not match by short name.
    const UniqueFindHandle search(FindFirstFileExW((folder + L"*").c_str(), FindExInfoStandard, &found,
                                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!search)
        return;
    do
    {
        if (wcscmp(found.cFileName, L".") != 0 && wcscmp(found.cFileName, L"..") != 0)
            visit(found);
    } while (FindNextFileW(search.Get(), &found));
}

bool EndsWithExe(const wchar_t* name)
{
    const size_t length = wcslen(name);
    return length >= 4 && _wcsicmp(name + length - 4, L".exe") == 0;
}

// What a search for "*.exe" finds: a long name ending in ".exe", or a short
// name that does ("setup.exe1" is found through "SETUP~1.EXE").
bool MatchesExePattern(const WIN32_FIND_DATAW& found)
{
    return EndsWithExe(found.cFileName) || (found.cAlternateFileName[0] != 0 && EndsWithExe(found.cAlternateFileName));
}

// The folder part of a path: all up to its last backslash, that included.
std::wstring FolderOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

bool HasExtension(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L'\\');
    const size_t dot = path.find_last_of(L'.');
    return dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash);
}

// Too close to a reference folder: the folder itself or a name of one character below it.
bool TooCloseTo(const std::wstring& folder, const std::wstring& reference)
{
    // The empty check comes first because find would see an empty reference in every path. For
    // "C:\WINDOWS\" with its 11 characters, folders containing it are refused up to a length of
    // 12.
    return !reference.empty() && folder.find(reference) != std::wstring::npos &&
           folder.size() < reference.size() + kLongerThanReference;
}

std::wstring WithoutBlanks(std::wstring text)
{
    ReplaceAll(text, L" ", L"");
    return text;
}

std::wstring Joined(const std::wstring& base, const std::wstring& middle, const std::wstring& last)
{
    // "." and an unknown maker add no step: the folder's name stays canonical.
    std::wstring path = WithBackslash(base);
    if (!middle.empty() && middle != L".")
        path += middle + L"\\";
    return path + last;
}

// True when the rest of a path names a folder strictly below the one it is
// appended to: at least one name, and none of "." or "..", which would name
// that folder itself or what holds it.
bool NamesAFolderBelow(const std::wstring& rest)
{
    bool named = false;
    // After the last separator the search gives npos, which min turns into the text's length;
    // begin then moves past it and the loop ends. "A\..\B" fails at its second name, while "\"
    // holds only empty names and so names nothing.
    for (size_t begin = 0; begin <= rest.size();)
    {
        const size_t end = std::min(rest.find_first_of(L"\\/", begin), rest.size());
        const std::wstring name = rest.substr(begin, end - begin);
        if (name == L"." || name == L"..")
            return false;
        named = named || !name.empty();
        begin = end + 1;
    }
    return named;
}

// current[j] is the length of the common run that ends at a[i-1] and b[j-1], so only the row
// before is needed. Column 0 stays 0 in both rows, which lets j start at 1 without a special case.
// "SETUP" and "UPSET" give 3, for "SET".
size_t LongestCommonRun(const std::wstring& a, const std::wstring& b)
{
    std::vector<size_t> previous(b.size() + 1, 0);
    std::vector<size_t> current(b.size() + 1, 0);
    size_t longest = 0;
    for (size_t i = 1; i <= a.size(); ++i)
    {
        for (size_t j = 1; j <= b.size(); ++j)
        {
            current[j] = a[i - 1] == b[j - 1] ? previous[j - 1] + 1 : 0;
            longest = std::max(longest, current[j]);
        }
        std::swap(previous, current);
    }
    return longest;
}

} // namespace

ReferenceFolders ReferenceFolders::OfSystem()
{
    ReferenceFolders folders;
    folders.ProgramFiles = Special(38);
    folders.ProgramFiles32 = Special(42);
    // A 32-bit program on 64-bit Windows is given the 32-bit folder for both.
    if (ComparableFolder(folders.ProgramFiles) == ComparableFolder(folders.ProgramFiles32))
    {
        // If this variable gives nothing, both fields keep the same folder; FindProgramFolder then
        // skips the repeated candidates through its set of tried paths.
        const std::wstring native = ExpandedFolder(L"%ProgramW6432%");
        if (!native.empty())
            folders.ProgramFiles = native;
    }
    folders.AppData = Special(26);
    folders.CommonAppData = Special(35);
    folders.Windows = Special(36);
    folders.System = Special(37);
    folders.System32 = Special(41);
    wchar_t temp[MAX_PATH + 1] = {};
    if (GetTempPathW(MAX_PATH + 1, temp) != 0)
        folders.Temp = WithBackslash(temp);
    folders.ProgramData = ExpandedFolder(L"%Programdata%");
    return folders;
}

// Lists the folders as the fields name them at this moment, so the fields must be set before the
// call. Without a listing the probes below ask the file system each time.
void ReferenceFolders::ListBaseFolders()
{
    Listing = std::make_shared<BaseFolderListing>(
        std::vector<std::wstring>{WithBackslash(ProgramFiles), WithBackslash(ProgramFiles32), WithBackslash(AppData),
                                  WithBackslash(CommonAppData), WithBackslash(ProgramData)});
}

// Makes a text for comparing only: trimmed, in upper case and with doubled backslashes reduced.
// Both sides of a comparison must go through it, or a difference in case would hide a match.
std::wstring ComparableFolder(const std::wstring& path)
{
    std::wstring text = Upper(TrimBlanks(path));
    ReplaceAll(text, L"\\\\", L"\\");
    return text;
}

bool ProbeFolder(const std::wstring& path)
{
    ++g_folderProbes;
    if (path.empty())
        return false;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool ProbePlainFolder(const std::wstring& path)
{
    ++g_folderProbes;
    std::wstring entry = path;
    // FindFirstFileExW fails on a name that ends in a backslash, so these are cut off before the
    // entry is asked for.
    while (!entry.empty() && entry.back() == L'\\')
        entry.pop_back();
    if (entry.empty())
        return false;
    // The folder's own directory entry: its attributes tell a link, which a
    // test through the path would follow.
    WIN32_FIND_DATAW found{};
    const UniqueFindHandle search(
        FindFirstFileExW(entry.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0));
    return search && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !IsReparsePoint(found);
}

namespace
{
// ProbeFolder and ProbePlainFolder with the scan's listing: an entry directly
// below a listed folder is answered by it, a path whose first name it lacks is
// not there, and only the rest is asked of the system.
bool ProbeFolderIn(const ReferenceFolders& folders, const std::wstring& path)
{
    // No value means that the listing cannot answer for this path. A value is final, even
    // INVALID_FILE_ATTRIBUTES, which says that the entry is not there, and the file system is not
    // asked again.
    const std::optional<DWORD> listed = folders.Listing ? folders.Listing->Attributes(path) : std::nullopt;
    if (!listed)
        return (!folders.Listing || folders.Listing->MayExist(path)) && ProbeFolder(path);
    // Counted here because ProbeFolder, which counts its own calls, is not reached. A path that
    // MayExist rules out is not counted at all.
    ++g_folderProbes;
    return *listed != INVALID_FILE_ATTRIBUTES && (*listed & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool ProbePlainFolderIn(const ReferenceFolders& folders, const std::wstring& path)
{
    const std::optional<DWORD> listed = folders.Listing ? folders.Listing->Attributes(path) : std::nullopt;
    if (!listed)
        return (!folders.Listing || folders.Listing->MayExist(path)) && ProbePlainFolder(path);
    ++g_folderProbes;
    // A link is refused from the listed attributes, to agree with the answer ProbePlainFolder
    // gives.
    return *listed != INVALID_FILE_ATTRIBUTES && (*listed & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (*listed & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}
} // namespace

uint64_t CountFolderProbes()
{
    return g_folderProbes;
}

// Returns the text trimmed and with doubled backslashes reduced when it names an acceptable,
// existing folder, and an empty string otherwise. The upper-cased copy serves only the
// comparisons, so the result keeps the case it was written in. The probe comes last, so a folder
// refused by its name costs no query.
std::wstring ValidateProgramFolder(const std::wstring& text, const ReferenceFolders& folders)
{
    if (TrimBlanks(text).empty())
        return std::wstring();
    const std::wstring folder = ComparableFolder(HasExtension(text) ? FolderOf(text) : text + L"\\");
    // The order matters, because the first reference contained in the folder ends the loop. The
    // system folders stand before Windows, which holds them: were Windows tested first,
    // "C:\WINDOWS\SYSTEM32\" would be long enough to pass it and would never be held against
    // System32.
    for (const std::wstring* reference : {&folders.System, &folders.System32, &folders.Windows, &folders.CommonAppData,
                                          &folders.AppData, &folders.ProgramData, &folders.Temp})
    {
        const std::wstring comparable = ComparableFolder(*reference);
        if (comparable.empty() || folder.find(comparable) == std::wstring::npos)
            continue;
        if (TooCloseTo(folder, comparable))
            return std::wstring();
        break;
    }
    for (const std::wstring* reference : {&folders.ProgramFiles, &folders.ProgramFiles32})
    {
        if (TooCloseTo(folder, ComparableFolder(*reference)))
            return std::wstring();
    }
    if (folder.size() <= kShortestFolder)
        return std::wstring();
    std::wstring result = TrimBlanks(text);
    ReplaceAll(result, L"\\\\", L"\\");
    return ProbeFolderIn(folders, result) ? result : std::wstring();
}

std::wstring FindProgramFolder(const SoftwareProductRecord& record, HKEY key, const ReferenceFolders& folders)
{
    // A recorded path settles the matter: if it is refused, the result is empty and no other
    // source is tried.
    if (!record.Path.empty())
        return ValidateProgramFolder(record.Path, folders);
    std::wstring folder;
    if (key != nullptr)
    {
        folder = GetProgramFromCommand(RegReadStringValue(key, CString(L"InstallLocation")).GetString());
        // The location may be a folder that holds several programs. For "C:\Apps\" and the name
        // "Tool", "C:\Apps\Tool\" is preferred when it exists.
        const std::wstring named = folder + record.DisplayName + L"\\";
        if (!folder.empty() && ProbeFolderIn(folders, named))
            folder = named;
        // Asked only when InstallLocation gave nothing; a location that is present but refused
        // below does not lead back here.
        if (folder.empty())
            folder = RegReadStringValue(key, CString(L"Inno Setup: App Path")).GetString();
    }
    folder = ValidateProgramFolder(folder, folders);
    if (!folder.empty())
        return folder;

    const std::wstring& name = record.DisplayName;
    if (name.find(L"OpenOffice") == std::wstring::npos)
    {
        std::vector<std::wstring> lasts = {name, WithoutBlanks(name)};
        // A closing bracket adds a third spelling without the bracketed part: "Tool (x64)" is cut
        // to "Tool " and trimmed to "Tool" in the loop.
        if (!name.empty() && name.back() == L')')
            lasts.push_back(name.substr(0, name.find(L'(')));
        std::set<std::wstring> tried;
        for (const std::wstring* base : {&folders.ProgramFiles, &folders.ProgramFiles32})
        {
            if (base->empty())
                continue;
            // Tries the program directly below the base first, then below its maker, then below
            // the maker written without blanks. With two bases and three spellings of the name
            // that makes at most 2 x 3 x 3 = 18 candidates, and the first one accepted is
            // returned.
            for (const std::wstring& middle :
                 {std::wstring(L"."), record.Manufacturer, WithoutBlanks(record.Manufacturer)})
            {
                for (const std::wstring& last : lasts)
                {
                    const std::wstring trimmedLast = TrimBlanks(last);
                    if (trimmedLast.empty())
                        continue;
                    const std::wstring candidate = Joined(*base, TrimBlanks(middle), trimmedLast);
                    // A maker or name without blanks gives the same folder twice: tried once.
                    if (!tried.insert(Upper(candidate)).second || !ProbeFolderIn(folders, candidate))
                        continue;
                    std::wstring valid = ValidateProgramFolder(candidate, folders);
                    if (!valid.empty())
                        return valid;
                }
            }
        }
    }
    else if (!folders.ProgramFiles.empty())
    {
        // The pattern allows for anything after the name, such as a version. The folder variable
        // is empty on arrival, since an accepted folder has already been returned, so the test
        // inside keeps the first entry and ignores the rest.
        ForEachEntry(folders.ProgramFiles, L"OpenOffice*.*", [&](const WIN32_FIND_DATAW& found) {
            if (folder.empty())
                folder = folders.ProgramFiles + found.cFileName;
        });
        if (!folder.empty() && ProbeFolderIn(folders, folder))
            return ValidateProgramFolder(folder, folders);
    }

    // The last resort is the folder of the icon file. An index such as ",0" needs no care, as it
    // is cut off with the file name. The uninstaller's folder is used only when the icon has no
    // folder part, as with "NON"; an icon folder that is then refused does not lead to it.
    std::wstring icon = TrimSet(TrimBlanks(record.IconPath), L"\"");
    folder = FolderOf(icon);
    if (folder.empty())
        folder = FolderOf(record.UninstallerPath);
    return ValidateProgramFolder(folder, folders);
}

std::wstring FindDataFolder(const SoftwareProductRecord& record, const std::wstring& base,
                            const ReferenceFolders& folders)
{
    if (base.empty())
        return std::wstring();
    std::wstring rest = record.Path;
    // Drops one leading name per round and looks for the rest below the base. For "C:\Program
    // Files\Acme\Tool\" it tries "Program Files\Acme\Tool\", then "Acme\Tool\", then "Tool\", so
    // the most specific match comes first. Each round shortens the text, which ends the walk, and
    // a continue still runs the search for the next backslash.
    for (size_t slash = rest.find(L'\\', 1); slash != std::wstring::npos; slash = rest.find(L'\\', 1))
    {
        rest = rest.substr(slash + 1);
        // The walk's end is the base folder itself, which is never a program's data
        // folder, whichever reference folder the base lies below; it is not asked for.
        if (!NamesAFolderBelow(rest))
            continue;
        // A link here would lead the leftover search, which starts from these folders, elsewhere.
        const std::wstring candidate = WithBackslash(base) + rest;
        // The first folder that exists ends the walk, even if validation then turns it down and
        // the result is empty.
        if (ProbePlainFolderIn(folders, candidate))
            return ValidateProgramFolder(candidate, folders);
        const std::wstring compact = WithBackslash(base) + WithoutBlanks(rest);
        // Without blanks in the rest both spellings are the same, and a second probe would only
        // repeat the first.
        if (compact != candidate && ProbePlainFolderIn(folders, compact))
            return ValidateProgramFolder(compact, folders);
    }
    return std::wstring();
}

// Scores a file title by the longest run of characters it shares with the program's name, as a
// percentage of the name's length. "TOOL" against "ACME TOOL" shares 4 of 9 characters, about
// 44.4; being part of the icon's path adds 25, and START or LAUNCH in the title adds 50, so a
// score can exceed 100. An empty name scores 0 there, which avoids a division by zero. All three
// texts must already be in upper case.
double ScoreExeTitle(const std::wstring& upperTitle, const std::wstring& upperName, const std::wstring& upperIcon)
{
    if (upperTitle == upperName)
        return 100.0;
    double score = upperName.empty()
                       ? 0.0
                       : static_cast<double>(LongestCommonRun(upperTitle, upperName)) / upperName.size() * 100.0;
    if (upperIcon.find(upperTitle) != std::wstring::npos)
        score += 25.0;
    if (upperTitle.find(L"START") != std::wstring::npos || upperTitle.find(L"LAUNCH") != std::wstring::npos)
        score += 50.0;
    return score;
}

// Picks the best-scoring executable in the record's folder and its direct sub-folders and returns
// its score rounded up, or -1 when there is none. It changes the record: Path is left with exactly
// one closing backslash, and ExePath is set only when a candidate is found. The stamp, if asked
// for, describes the same file as ExePath and is likewise left alone when nothing is found.
int FindBestExeForSoftwareProduct(SoftwareProductRecord& record, MainFileStamp* bestStamp)
{
    CrashHandlerTraceW(kTraceFunction, L"SU ### Function: %s", L"FindBestExeForSoftwareProduct");
    CrashHandlerTraceW(kTraceFunction, L"SU ### Product: %s", record.DisplayName.c_str());
    while (!record.Path.empty() && record.Path.back() == L'\\')
        record.Path.pop_back();
    record.Path = WithBackslash(record.Path);

    // Quotes and the icon index are taken off so that titles are looked for in the path alone.
    std::wstring icon = Upper(record.IconPath);
    ReplaceAll(icon, L"\"", L"");
    const size_t comma = icon.find_last_of(L',');
    if (comma != std::wstring::npos)
        icon.erase(comma);
    const std::wstring name = Upper(record.DisplayName);

    // Starts below the lowest possible score, so that an executable with nothing in common with
    // the name, scoring 0, is still chosen over none.
    double best = -1.0;
    const auto consider = [&](const std::wstring& folder, const WIN32_FIND_DATAW& found) {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || IsReparsePoint(found))
            return;
        std::wstring title = found.cFileName;
        const size_t dot = title.find_last_of(L'.');
        if (dot != std::wstring::npos)
            title.erase(dot);
        const double score = ScoreExeTitle(Upper(title), name, icon);
        // Strictly greater, so the first of equal scores stays. As the program's own folder is
        // walked before its sub-folders, its files win a tie.
        if (score > best)
        {
            best = score;
            record.ExePath = folder + found.cFileName;
            // The stamp comes from the listing entry already at hand, which spares a separate
            // query of the file.
            if (bestStamp != nullptr)
                *bestStamp = StampOfListed(found);
        }
    };
    if (!record.Path.empty())
    {
        // One listing of the folder gives both its program files, in the order a
        // "*.exe" search gives them, and its sub-folders, walked after them.
        std::vector<std::wstring> subFolders;
        ForEachEntryWithShortName(record.Path, [&](const WIN32_FIND_DATAW& found) {
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            {
                if (MatchesExePattern(found))
                    consider(record.Path, found);
            }
            else if (!IsReparsePoint(found))
                subFolders.push_back(record.Path + found.cFileName + L"\\");
        });
        // Goes one level down only: files are considered here, but folders found inside a
        // sub-folder are not followed.
        for (const std::wstring& sub : subFolders)
            ForEachEntry(sub, L"*.exe", [&](const WIN32_FIND_DATAW& exe) { consider(sub, exe); });
    }
    // Rounding up keeps a weak match apart from none: 44.4 becomes 45 and 0.2 becomes 1, so 0 is
    // left for an executable that shares nothing with the name.
    const int result = best < 0.0 ? -1 : static_cast<int>(std::ceil(best));
    CrashHandlerTraceW(kTraceBestExe, L"SU ### Best Exe: %s (%d)", record.ExePath.c_str(), result);
    return result;
}

uint64_t SumFolderSize(const std::wstring& folder)
{
    // The whole sum counts as a single probe here, whatever the folder holds.
    ++g_folderProbes;
    uint64_t total = 0;
    GetFolderSize(folder, total, true);
    return total;
}

int64_t FolderCreationTime(const std::wstring& folder)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    ++g_folderProbes;
    if (!GetFileAttributesExW((WithBackslash(folder) + L".").c_str(), GetFileExInfoStandard, &data))
        return 0;
    // The high half is widened before the shift; shifting a 32-bit value by 32 would be undefined.
    const int64_t ticks =
        (static_cast<int64_t>(data.ftCreationTime.dwHighDateTime) << 32) | data.ftCreationTime.dwLowDateTime;
    // Whole seconds since 1970: 10000000 ticks past the start give 1. A time at or before the
    // start gives 0, the same answer as a failed query, so callers cannot tell the two apart.
    return ticks <= kFileTimeOf1970 ? 0 : (ticks - kFileTimeOf1970) / kFileTimeTicksPerSecond;
}
} // namespace software
