/*
 * Takes the Bootcompact entry out of the BootExecute list once the configuration file it names
 * shows a finished mode. MarkBootAfterCompaction drives the rest: it splits the registry value
 * into strings, finds the entry, derives the file name from it and reads the mode from that file.
 * Each check that fails returns before anything is written. The file is marked and read back
 * first, and the list is rewritten after that.
 */
#include "outside/vorevureztask/BootMark.h"

#include "platform/Handles.h"

#include <vector>

namespace vorevureztask
{

namespace
{
constexpr wchar_t kProgram[] = L"Bootcompact.exe";
// The terminator is not counted, so this is 15, which is also the index of the character right
// after the program name in an entry.
constexpr int kProgramChars = static_cast<int>(sizeof(kProgram) / sizeof(wchar_t)) - 1;
constexpr wchar_t kBootOk[] = L"BootFailSkip";
// What Hivetidy reads of the value at most; a longer list is not one it wrote to.
constexpr DWORD kListBytes = 8192;
constexpr DWORD kModeChars = 64;

void Trace(const std::wstring& line)
{
    OutputDebugStringW((L"VorEvurezTask: " + line + L"\n").c_str());
}

bool EqualsNoCase(const std::wstring& text, const wchar_t* other)
{
    return CompareStringOrdinal(text.c_str(), -1, other, -1, TRUE) == CSTR_EQUAL;
}

// A prefix test only: "Bootcompact.exe2" passes too, and ConfigNameOfEntry turns it down for
// lacking the blank.
bool StartsWithProgram(const std::wstring& text)
{
    return text.size() >= static_cast<size_t>(kProgramChars) &&
           CompareStringOrdinal(text.c_str(), kProgramChars, kProgram, kProgramChars, TRUE) == CSTR_EQUAL;
}

// The end of the data counts as a terminator, so a last string without one is kept: L"a\0b" with 3
// characters gives "a" and "b".
std::vector<std::wstring> Split(const wchar_t* data, size_t characters)
{
    std::vector<std::wstring> strings;
    size_t start = 0;
    for (size_t at = 0; at <= characters; ++at)
    {
        if (at < characters && data[at] != L'\0')
            continue;
        if (at == start)
            break; // the empty string ends the list
        strings.emplace_back(data + start, at - start);
        start = at + 1;
    }
    return strings;
}

bool IsPlainFile(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

// A missing file or key reads as an empty mode, which IsModeDone treats as unfinished.
std::wstring ReadMode(const std::wstring& config)
{
    wchar_t mode[kModeChars] = {};
    GetPrivateProfileStringW(L"Session", L"Mode", L"", mode, kModeChars, config.c_str());
    return mode;
}
} // namespace

std::wstring ConfigNameOfEntry(const std::wstring& entry)
{
    if (!StartsWithProgram(entry) || entry.size() == static_cast<size_t>(kProgramChars) || entry[kProgramChars] != L' ')
        return {};
    size_t start = kProgramChars;
    while (start < entry.size() && entry[start] <= L' ')
        ++start;
    std::wstring name = entry.substr(start);
    constexpr wchar_t kExtension[] = L".cfg";
    // More than 4 characters, so a bare ".cfg" is refused and size() - 4 cannot wrap below zero.
    const bool isConfig = name.size() > 4 && EqualsNoCase(name.substr(name.size() - 4), kExtension);
    // Only a name inside Bootcompact's own folder: the entry is never a way to another file.
    if (!isConfig || name.find_first_of(L"\\/:") != std::wstring::npos || name.find(L"..") != std::wstring::npos)
        return {};
    return name;
}

bool IsModeDone(const std::wstring& mode)
{
    // No mode, the compaction itself, or a restore still to come: Bootcompact's work is not over.
    return !mode.empty() && !EqualsNoCase(mode, L"RegCompact") && !EqualsNoCase(mode, L"RegRestore");
}

BootMark MarkBootAfterCompaction(const BootMarkPlaces& places)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExW(places.root, places.sessionManagerKey.c_str(), 0,
                      KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_WOW64_64KEY, &opened) != ERROR_SUCCESS)
    {
        Trace(L"the Session Manager key cannot be opened");
        return BootMark::kNoEntry;
    }
    const UniqueKey key(opened);
    // One element more than the query may fill, so the data is followed by a zero even at full
    // length.
    std::vector<wchar_t> data(kListBytes / sizeof(wchar_t) + 1, L'\0');
    DWORD type = REG_NONE;
    // In the buffer's size, out the bytes read; a larger value makes the query fail and ends in
    // kNoEntry.
    DWORD bytes = kListBytes;
    if (RegQueryValueExW(key.Get(), L"BootExecute", nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &bytes) !=
            ERROR_SUCCESS ||
        type != REG_MULTI_SZ)
    {
        Trace(L"BootExecute is missing, too long or no list");
        return BootMark::kNoEntry;
    }
    std::vector<std::wstring> list = Split(data.data(), bytes / sizeof(wchar_t));
    auto entry = list.begin();
    while (entry != list.end() && !StartsWithProgram(*entry))
        ++entry;
    if (entry == list.end())
        return BootMark::kNoEntry;

    const std::wstring name = ConfigNameOfEntry(*entry);
    const std::wstring config = places.systemFolder + L"\\" + name;
    if (name.empty() || !IsPlainFile(config))
    {
        Trace(L"the entry \"" + *entry + L"\" names no configuration file of the system folder");
        return BootMark::kNoConfig;
    }
    const std::wstring mode = ReadMode(config);
    if (!IsModeDone(mode))
    {
        Trace(L"Bootcompact has not finished (Mode \"" + mode + L"\"), nothing changed");
        return BootMark::kPending;
    }
    // A file already marked is not written again, so a run after a failed list update goes
    // straight to removing the entry.
    if (!EqualsNoCase(mode, kBootOk))
    {
        WritePrivateProfileStringW(L"Session", L"Mode", kBootOk, config.c_str());
        // With all names null this flushes cached profile data; the read-back below decides
        // success, not the return values.
        WritePrivateProfileStringW(nullptr, nullptr, nullptr, config.c_str());
        if (!EqualsNoCase(ReadMode(config), kBootOk))
        {
            Trace(L"the boot could not be marked in " + config);
            return BootMark::kFailed;
        }
    }

    list.erase(entry);
    std::wstring joined;
    for (const std::wstring& text : list)
        joined += text + L'\0';
    // The extra terminator closes the list: "a" and "b" become L"a\0b\0\0", 5 characters or 10
    // bytes.
    joined += L'\0';
    if (RegSetValueExW(key.Get(), L"BootExecute", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(joined.data()),
                       static_cast<DWORD>(joined.size() * sizeof(wchar_t))) != ERROR_SUCCESS)
    {
        Trace(L"the Bootcompact entry could not be removed from BootExecute");
        return BootMark::kFailed;
    }
    Trace(L"boot marked good in " + config + L", Bootcompact's entry removed");
    return BootMark::kMarked;
}

} // namespace vorevureztask
