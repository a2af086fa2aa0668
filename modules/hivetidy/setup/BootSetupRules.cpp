/*
 * Decides names and list contents for the set-up without touching the machine; the functions work
 * on their arguments alone. SplitMultiString and JoinMultiString convert between the registry's
 * flat characters and a vector, and AddBootExecuteEntry edits that vector between the two.
 * BootExecuteEntry builds on BootConfigName, so the entry and the file on disk carry the same
 * name.
 */
#include "modules/hivetidy/setup/BootSetupRules.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>

namespace hivetidy
{

namespace
{
std::wstring Lower(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return towlower(c); });
    return text;
}
} // namespace

// Version 5.1 gets the 32-bit image whatever windows64 says. 5.2 and 6.5 match no branch and give
// nullptr, while 10 matches with any minor number.
const wchar_t* BootcompactVariant(unsigned major, unsigned minor, bool windows64)
{
    if (major == 5 && minor == 1)
        return L"BootcompactXP_32.exe";
    if (major == 6 && minor == 0)
        return windows64 ? L"BootcompactVista_64.exe" : L"BootcompactVista_32.exe";
    if ((major == 6 && minor >= 1 && minor <= 4) || major == 10)
        return windows64 ? L"BootcompactWin7_64.exe" : L"BootcompactWin7_32.exe";
    return nullptr;
}

std::wstring NativeSystemFolder(const std::wstring& systemFolder, bool wow64Process)
{
    if (!wow64Process)
        return systemFolder;
    // The folder comes without its final backslash; the name must match whole.
    std::wstring path = systemFolder;
    const bool addedSlash = path.empty() || path.back() != L'\\';
    if (addedSlash)
        path += L'\\';
    // Lower changes characters one for one, so a position found in the lowered text is valid in
    // the original. "C:\Windows\System32" becomes "C:\Windows\Sysnative"; "C:\Windows\System32Old"
    // stays as it is. The 10 is the length of "\system32\".
    const size_t at = Lower(path).find(L"\\system32\\");
    if (at != std::wstring::npos)
        path.replace(at, 10, L"\\Sysnative\\");
    if (addedSlash)
        path.pop_back();
    return path;
}

std::wstring BootConfigName(const std::wstring& sessionId)
{
    return std::wstring(kBootcompactStem) + L" " + sessionId + L".cfg";
}

std::wstring BootExecuteEntry(const std::wstring& sessionId)
{
    return std::wstring(kBootcompactStem) + L".exe " + BootConfigName(sessionId);
}

// "ab", null, "cd", null, null is 7 characters: strings start at 0 and 3, and the empty one at 6
// ends the loop. A null pointer gives an empty list.
std::vector<std::wstring> SplitMultiString(const wchar_t* data, size_t characters)
{
    std::vector<std::wstring> strings;
    size_t start = 0;
    while (data && start < characters)
    {
        size_t end = start;
        while (end < characters && data[end] != L'\0')
            ++end;
        if (end == start)
            break;
        strings.emplace_back(data + start, end - start);
        start = end + 1;
    }
    return strings;
}

// An empty string inside the vector would read as the end of the list when split again, hiding
// what follows it.
std::wstring JoinMultiString(const std::vector<std::wstring>& strings)
{
    std::wstring joined;
    for (const std::wstring& text : strings)
    {
        joined += text;
        joined += L'\0';
    }
    joined += L'\0';
    return joined;
}

// Compares only the start, so an entry from any earlier session matches. A text shorter than the
// program name compares unequal.
bool IsBootcompactEntry(const std::wstring& text)
{
    const std::wstring program = Lower(std::wstring(kBootcompactStem) + L".exe");
    return Lower(text.substr(0, program.size())) == program;
}

BootExecuteEdit AddBootExecuteEntry(std::vector<std::wstring>& list, const std::wstring& entry)
{
    if (list.empty())
        return BootExecuteEdit::kEmptyList;
    // Works on a copy, so a refusal further down leaves the caller's list unchanged.
    std::vector<std::wstring> edited = list;
    auto older = std::find_if(edited.begin(), edited.end(), IsBootcompactEntry);
    // Dropping the earlier entry keeps repeated arming from piling up entries. A list holding just
    // that entry is still accepted, since the empty check came before.
    if (older != edited.end())
        edited.erase(older);
    if (std::any_of(edited.begin(), edited.end(), IsBootcompactEntry))
        return BootExecuteEdit::kSecondEntry;
    edited.push_back(entry);
    // At most 4095 characters pass, or 8190 bytes, which fits the 8192 bytes ReadBootExecute
    // reads, so an accepted list can be read back whole.
    if (JoinMultiString(edited).size() >= kBootExecuteCharacterLimit)
        return BootExecuteEdit::kTooLong;
    list = std::move(edited);
    return BootExecuteEdit::kAdded;
}

} // namespace hivetidy
