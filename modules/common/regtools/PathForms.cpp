// The forms a file reference takes in a registry value: path kinds, damaged
// drive colons, and command arguments behind the file.
#include "modules/common/regtools/FilePaths.h"

#include "modules/common/regtools/PathFolders.h"
#include "modules/common/regtools/TextRoutines.h"

#include <cwchar>
#include <string>
#include <vector>

namespace regtools
{
namespace
{

bool IsDriveLetter(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// The position of the next cut, or npos when none applies. Cuts are looked
// for only behind the last backslash, so arguments are never taken out of
// the folders of the path itself.
size_t NextCut(const wchar_t* work, size_t lastSlash)
{
    // With no backslash in the text lastSlash is 0, so a match at position 0 is refused as well
    // and a cut always leaves at least one character.
    constexpr size_t kNone = std::wstring::npos;
    auto behind = [&](const wchar_t* at) { return at && static_cast<size_t>(at - work) > lastSlash; };

    // The cuts go from the surest sign of an argument to the weakest. For "C:\a\b.exe -x /y"
    // lastSlash is 4 and " -" is found at 10, so one cut removes both switches.
    if (const wchar_t* at = FindLastText(work, L" -"); behind(at))
    {
        return static_cast<size_t>(at - work);
    }
    if (const wchar_t* at = FindLastText(work, L" /"); behind(at))
    {
        return static_cast<size_t>(at - work);
    }
    // The search starts at index 2 to pass over the path's own drive colon at index 1; the length
    // test keeps work + 2 inside the text.
    if (wcslen(work) > 2)
    {
        // A second drive ("... D:\data"): cut before its letter.
        if (const wchar_t* at = FindLastChar(work + 2, L':'); at && behind(at - 1))
        {
            return static_cast<size_t>(at - 1 - work);
        }
    }
    // Only the last word goes each round, so a file name that contains blanks is tested at every
    // length on the way.
    if (const wchar_t* at = FindLastChar(work, L' '); behind(at))
    {
        return static_cast<size_t>(at - work);
    }
    // An icon index such as "b.exe,3" matches at 1 and is cut at 5, on the comma, which keeps the
    // extension.
    if (const wchar_t* at = FindLastTextNoCase(work, L".exe,"); behind(at))
    {
        return static_cast<size_t>(at - work) + 4;
    }
    if (const wchar_t* at = FindLastTextNoCase(work, L".dll,"); behind(at))
    {
        return static_cast<size_t>(at - work) + 4;
    }
    return kNone;
}
} // namespace

// Each && chain tests the characters in order, so a short text fails at its terminator before
// anything behind it is read. One leading quote is skipped, and a closing one is not required.
int GetPathKind(const wchar_t* path)
{
    if (!path)
    {
        return PathKind::kNone;
    }
    const wchar_t* p = path[0] == L'"' ? path + 1 : path;
    if (p[0] == L'.' && p[1] == L'\\' && IsValidFileNameChar(p[2]))
    {
        return PathKind::kDotRelative;
    }
    if (p[0] == L'.' && p[1] == L'.' && p[2] == L'\\' && IsValidFileNameChar(p[3]))
    {
        return PathKind::kDotDotRelative;
    }
    if (p[0] == L'\\' && p[1] == L'\\')
    {
        if (p[2] == L'?' && p[3] == L'\\' && IsValidFileNameChar(p[4]))
        {
            return PathKind::kLongPrefix;
        }
        return CharIsAlpha(p[2]) ? PathKind::kUnc : PathKind::kNone;
    }
    if (IsDriveLetter(p[0]))
    {
        if (p[1] == L':' && p[2] == L'\\' && IsValidFileNameChar(p[3]))
        {
            return PathKind::kDriveRooted;
        }
        if (p[1] == L':' && IsValidFileNameChar(p[2]))
        {
            return PathKind::kDriveRelative;
        }
        // This is the damaged form that FixDriveColon repairs, so it gets a kind of its own
        // instead of kNone.
        if (p[1] == L'?' && p[2] == L'\\' && IsValidFileNameChar(p[3]))
        {
            return PathKind::kDriveQuestion;
        }
    }
    return PathKind::kNone;
}

// Relies on the numeric order of the PathKind constants: a kind added or moved there changes what
// this range accepts.
bool IsAbsoluteOrRelativePath(const wchar_t* path)
{
    const int kind = GetPathKind(path);
    return kind >= PathKind::kDotRelative && kind < PathKind::kDriveQuestion;
}

// Replaces one character in place, so the text keeps its length and any quote. True only when
// something was changed.
bool FixDriveColon(wchar_t* path)
{
    if (!path)
    {
        return false;
    }
    wchar_t* p = path[0] == L'"' ? path + 1 : path;
    if (IsDriveLetter(p[0]) && p[1] == L'?' && p[2] == L'\\')
    {
        p[1] = L':';
        return true;
    }
    return false;
}

// Shortens path in place and returns the number of cuts. If no shorter form exists either, the
// text stays cut as far as NextCut could go; the original is not restored.
int StripCommandArguments(wchar_t* path, ExistenceProbe& probe)
{
    if (!path || !*path)
    {
        return 0;
    }
    const wchar_t* start = path;
    while (*start == L' ')
    {
        ++start;
    }
    if (*start == L'"')
    {
        const wchar_t* closing = FindFirstChar(start + 1, L'"');
        // The copy is needed because start lies inside path, and wmemcpy must not be given
        // overlapping ranges. Without a closing quote the rest of the text is taken and 0 is
        // returned.
        std::wstring quoted(start + 1, closing ? closing : start + wcslen(start));
        wmemcpy(path, quoted.c_str(), quoted.size() + 1);
        TrimText(path);
        return closing ? 1 : 0;
    }
    // The whole text, however long: a cut copy could name a file that is not meant.
    std::vector<wchar_t> buffer(start, start + wcslen(start) + 1);
    wchar_t* work = buffer.data();
    const wchar_t* slash = FindLastChar(work, L'\\');
    const size_t lastSlash = slash ? static_cast<size_t>(slash - work) : 0;
    int cuts = 0;
    for (;;)
    {
        TrimText(work);
        // The uncut text is tested first, so an existing file whose name contains " -" or a comma
        // keeps its full name.
        if (!*work || probe.Exists(work))
        {
            break;
        }
        const size_t cut = NextCut(work, lastSlash);
        if (cut == std::wstring::npos)
        {
            break;
        }
        work[cut] = 0;
        ++cuts;
    }
    wmemcpy(path, work, wcslen(work) + 1);
    TrimText(path);
    return cuts;
}

// Any doubt the probe collects is lost here; callers that must tell "missing" from "unknown" need
// the overload that takes one.
int StripCommandArguments(wchar_t* path)
{
    ExistenceProbe probe;
    return StripCommandArguments(path, probe);
}

} // namespace regtools
