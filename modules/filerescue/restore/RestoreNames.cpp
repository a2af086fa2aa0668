/*
 * Builds file names by plain string work, without touching the disk: one safe component from a
 * recorded name, then numbered variants and a raw copy's name.
 */
#include "modules/filerescue/restore/RestoreNames.h"

#include <windows.h>

#include <cwctype>

namespace filerescue
{
namespace
{
constexpr wchar_t kReplacement = L'_';
constexpr wchar_t kUnsafe[] = L"\\/:*?\"<>|";

bool IsDeviceName(const std::wstring& name)
{
    // The device applies whatever follows a dot: "nul.txt" is NUL too.
    std::wstring stem = name.substr(0, name.find(L'.'));
    // Blanks before the dot are dropped too: "nul .txt" has the stem "nul ", which must still
    // match NUL.
    while (!stem.empty() && (stem.back() == L' '))
        stem.pop_back();
    for (wchar_t& c : stem)
        c = static_cast<wchar_t>(std::towupper(c));
    for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"})
        if (stem == device)
            return true;
    // COM1 to COM9 and LPT1 to LPT9 match; "COM0" and "COM10" pass as ordinary names.
    return stem.size() == 4 && (stem.rfind(L"COM", 0) == 0 || stem.rfind(L"LPT", 0) == 0) && stem[3] >= L'1' &&
           stem[3] <= L'9';
}
} // namespace

std::wstring SanitizeFileName(const std::wstring& name)
{
    std::wstring safe;
    safe.reserve(name.size());
    for (const wchar_t c : name)
        safe.push_back(c < 0x20 || std::wcschr(kUnsafe, c) ? kReplacement : c);
    // Win32 strips trailing dots and blanks from a path, so a name kept with them would land under
    // another one. The trimming can leave nothing: "..." becomes empty and then "_".
    while (!safe.empty() && (safe.back() == L'.' || safe.back() == L' '))
        safe.pop_back();
    if (safe.empty())
        return std::wstring(1, kReplacement);
    if (IsDeviceName(safe))
        safe.insert(safe.begin(), kReplacement);
    return safe;
}

std::wstring CandidateName(const std::wstring& name, unsigned n, ClashStyle style)
{
    if (n == 0)
        return name;
    const size_t dot = name.rfind(L'.');
    // A dot in first place starts no extension: ".profile" with n = 1 gives ".profile (1)", while
    // "a.tar.gz" with n = 2 gives "a.tar (2).gz".
    const std::wstring title = dot == std::wstring::npos || dot == 0 ? name : name.substr(0, dot);
    const std::wstring extension = dot == std::wstring::npos || dot == 0 ? std::wstring() : name.substr(dot);
    if (style == ClashStyle::Parenthesised)
        return title + L" (" + std::to_wstring(n) + L")" + extension;
    return title + L"_" + std::to_wstring(n) + extension;
}

std::wstring RawCopyName(const std::wstring& name)
{
    return name + L".bak";
}
} // namespace filerescue
