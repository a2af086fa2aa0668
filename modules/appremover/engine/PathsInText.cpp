#include "modules/appremover/engine/PathsInText.h"

#include "modules/common/software/ScanRules.h"
#include "modules/common/software/ScanText.h"

#include "foundation/system/Environment.h"

#include <windows.h>

#include <cwctype>

namespace appremover
{
namespace
{
constexpr wchar_t kNtPrefix[] = L"\\??\\";
constexpr wchar_t kLocalPrefix[] = L"\\\\?\\";
constexpr wchar_t kSystemRoot[] = L"\\SystemRoot\\";

// The variables a program of either bitness writes for the program-files
// folders, and the names that give the 64-bit folder to every reader.
constexpr const wchar_t* kBitnessVariables[][2] = {
    {L"%ProgramFiles%", L"%ProgramW6432%"},
    {L"%CommonProgramFiles%", L"%CommonProgramW6432%"},
};

bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix)
{
    const size_t length = wcslen(prefix);
    return text.size() >= length && _wcsnicmp(text.c_str(), prefix, length) == 0;
}

bool IsDriveLetter(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

bool IsWordCharacter(wchar_t c)
{
    return iswalnum(c) != 0 || c == L'_';
}

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t';
}

// A path begins at index: "X:\" where no word runs into it (but a one-letter
// switch such as -fC:\ may), "X:/" after no word at all, or "\\server".
bool PathStartsAt(const std::wstring& text, size_t index)
{
    if (index + 2 >= text.size())
        return false;
    const wchar_t before = index > 0 ? text[index - 1] : L' ';
    if (IsDriveLetter(text[index]) && text[index + 1] == L':')
    {
        // "C:/" after a slash is part of a web address.
        if (text[index + 2] == L'/')
            return !IsWordCharacter(before) && before != L'/';
        if (text[index + 2] != L'\\')
            return false;
        const bool afterSwitch = index >= 2 && (text[index - 2] == L'-' || text[index - 2] == L'/');
        return !IsWordCharacter(before) || (afterSwitch && IsDriveLetter(before));
    }
    // "\\?\" and "\??\" are prefixes of a drive's path, found at its letter.
    return text[index] == L'\\' && text[index + 1] == L'\\' && IsWordCharacter(text[index + 2]) && before != L'\\';
}

// The disk may be asked about a path: on a local drive. A share or a
// network drive may keep a search waiting for a server that is not there.
bool OnLocalDrive(const std::wstring& path)
{
    if (!IsDriveLetter(path[0]))
        return false;
    const wchar_t root[] = {path[0], L':', L'\\', L'\0'};
    const UINT type = GetDriveTypeW(root);
    return type == DRIVE_FIXED || type == DRIVE_REMOVABLE || type == DRIVE_RAMDISK;
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The folder the candidate names something in exists: the candidate is a
// path, whatever follows the last name.
bool ParentExists(const std::wstring& candidate)
{
    const size_t slash = candidate.find_last_of(L'\\');
    if (slash == std::wstring::npos || slash + 1 == candidate.size())
        return false;
    const DWORD attributes = GetFileAttributesW(candidate.substr(0, slash + 1).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// An argument may begin at index, after an unquoted path: at a quote, a
// list's semicolon, a rundll32 entry's comma (what follows names no folder),
// or a blank before a switch, a quote or another path. A blank before a plain
// word is taken as part of a name ("C:\Program Files\Quill Works").
bool IsArgumentBoundary(const std::wstring& text, size_t index)
{
    const wchar_t c = text[index];
    if (c == L'"' || c == L';' || c == L'|')
        return true;
    if (c == L',')
    {
        const size_t blank = text.find_first_of(L" \t", index);
        const size_t end = blank == std::wstring::npos ? text.size() : blank;
        return text.find(L'\\', index) >= end;
    }
    if (!IsBlank(c) || index + 1 >= text.size())
        return false;
    const wchar_t next = text[index + 1];
    return next == L'/' || next == L'-' || next == L'"' || PathStartsAt(text, index + 1);
}

// Where an unquoted path ends: at the longest cut the disk bears out (the
// cut is there, or only arguments without a folder follow the first cut and
// the folder before them is there), so "C:\Program Files\A - B\x.exe /S"
// keeps its folder's dash; where nothing of it is there, at the first cut.
size_t EndOfUnquoted(const std::wstring& text, size_t start)
{
    std::vector<size_t> cuts;
    for (size_t index = start + 3; index < text.size(); ++index)
    {
        if (IsArgumentBoundary(text, index))
            cuts.push_back(index);
    }
    cuts.push_back(text.size());
    const size_t first = cuts.front();
    if (!OnLocalDrive(text.substr(start)))
        return first;
    for (auto cut = cuts.rbegin(); cut != cuts.rend(); ++cut)
    {
        if (Exists(text.substr(start, *cut - start)))
            return *cut;
        const bool onlyArguments = text.find(L'\\', first) >= *cut;
        if (onlyArguments && ParentExists(text.substr(start, first - start)))
            return first;
    }
    return first;
}

void ReplaceAllNoCase(std::wstring& text, const wchar_t* from, const wchar_t* to)
{
    const size_t fromLength = wcslen(from);
    const size_t toLength = wcslen(to);
    for (size_t at = 0; at + fromLength <= text.size();)
    {
        if (_wcsnicmp(text.c_str() + at, from, fromLength) == 0)
        {
            text.replace(at, fromLength, to);
            at += toLength;
        }
        else
        {
            ++at;
        }
    }
}

// The text with its variables expanded, once for each program-files folder it may mean.
std::vector<std::wstring> Expansions(const std::wstring& text)
{
    if (text.find(L'%') == std::wstring::npos)
        return {text};
    std::vector<std::wstring> expansions = {ExpandEnvironment(text)};
    std::wstring wide = text;
    for (const auto& [variable, wideVariable] : kBitnessVariables)
        ReplaceAllNoCase(wide, variable, wideVariable);
    if (wide != text)
    {
        std::wstring expanded = ExpandEnvironment(wide);
        if (_wcsicmp(expanded.c_str(), expansions.front().c_str()) != 0)
            expansions.push_back(std::move(expanded));
    }
    return expansions;
}

void AddPathsOf(const std::wstring& text, std::vector<std::wstring>& paths)
{
    for (size_t index = 0; index < text.size();)
    {
        if (!PathStartsAt(text, index))
        {
            ++index;
            continue;
        }
        size_t end = text.size();
        if (index > 0 && text[index - 1] == L'"')
        {
            end = text.find(L'"', index);
            if (end == std::wstring::npos)
                end = text.size();
        }
        else
        {
            end = EndOfUnquoted(text, index);
        }
        std::wstring path = software::TrimSet(text.substr(index, end - index), L" \t");
        if (!path.empty())
            paths.push_back(std::move(path));
        index = end;
    }
}
} // namespace

std::vector<std::wstring> PathsInText(const std::wstring& text)
{
    std::vector<std::wstring> paths;
    for (const std::wstring& expanded : Expansions(text))
        AddPathsOf(expanded, paths);
    return paths;
}

std::vector<std::wstring> ExpandedPath(const std::wstring& text)
{
    return Expansions(text);
}

std::wstring ServiceImageFile(const std::wstring& imagePath, const std::wstring& windowsFolder)
{
    std::wstring text = software::TrimBlanks(imagePath);
    const bool quoted = !text.empty() && text.front() == L'"';
    if (quoted)
    {
        const size_t close = text.find(L'"', 1);
        text = close == std::wstring::npos ? text.substr(1) : text.substr(1, close - 1);
    }
    if (text.empty())
        return {};
    std::wstring windows = windowsFolder;
    while (!windows.empty() && windows.back() == L'\\')
        windows.pop_back();
    if (StartsWithNoCase(text, kNtPrefix) || StartsWithNoCase(text, kLocalPrefix))
        text = text.substr(wcslen(kNtPrefix));
    else if (StartsWithNoCase(text, kSystemRoot))
        text = windows.empty() ? std::wstring() : windows + text.substr(wcslen(kSystemRoot) - 1);
    else if (text.front() != L'\\' && !(text.size() >= 2 && iswalpha(text[0]) && text[1] == L':'))
        // A driver's "System32\drivers\x.sys" is read below the Windows folder.
        text = windows.empty() ? std::wstring() : windows + L"\\" + text;
    // Arguments follow an unquoted path after a blank that the path itself may hold.
    return quoted ? text : software::GetProgramFromCommand(text);
}

std::wstring ComponentKeyPathFile(const std::wstring& keyPath)
{
    std::wstring path = keyPath;
    // "C?\..." is a file whose use SharedDLLs counts; the drive is the same.
    if (path.size() >= 3 && iswalpha(path[0]) && path[1] == L'?' && path[2] == L'\\')
        path[1] = L':';
    const bool drive = path.size() >= 3 && iswalpha(path[0]) && path[1] == L':' && path[2] == L'\\';
    const bool share = path.size() > 2 && path[0] == L'\\' && path[1] == L'\\';
    return drive || share ? path : std::wstring();
}
} // namespace appremover
