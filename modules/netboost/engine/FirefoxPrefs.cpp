/*
 * Finds the prefs.js of the default Firefox profile and takes preference text apart and together
 * again. ChooseFirefoxPrefs reads profiles.ini, prefers the profile named by an install section,
 * falls back to one marked as default, and accepts the path only inside the allowed folder.
 * SplitPrefsLines and JoinPrefsLines are inverses, so lines nobody edits keep their exact text and
 * line ends. PrefPrefix and PrefLineValue work as a pair: the prefix that identifies a line also
 * tells where its value begins.
 */
#include "modules/netboost/engine/FirefoxPrefs.h"

#include "modules/netboost/engine/SettingFiles.h"

#include "foundation/paths/RelativeProfilePath.h"

#include <windows.h>

namespace netboost
{
namespace
{
constexpr DWORD kFirstIniBuffer = 1000;
constexpr DWORD kMaxIniBuffer = 1u << 20;

// An INI value of any length: the buffer doubles while the value fills it.
std::wstring IniValue(const std::wstring& file, const wchar_t* section, const wchar_t* key, const wchar_t* fallback)
{
    // The sizes run 1000, 2000, 4000 and so on up to 1024000; a value that does not fit even then
    // comes back empty, like a missing one.
    for (DWORD size = kFirstIniBuffer; size <= kMaxIniBuffer; size *= 2)
    {
        std::wstring value(size, L'\0');
        const DWORD length = GetPrivateProfileStringW(section, key, fallback, value.data(), size, file.c_str());
        // With a null section or key the list ends in two zeros: size - 2 means cut.
        if (length < size - 2)
        {
            value.resize(length);
            return value;
        }
    }
    return {};
}

std::vector<std::wstring> SectionNames(const std::wstring& file)
{
    std::vector<std::wstring> names;
    // A null section makes Windows return all section names, separated by zeros. The loop copes
    // with a last name with or without its closing zero.
    const std::wstring list = IniValue(file, nullptr, nullptr, L"");
    for (size_t start = 0; start < list.size();)
    {
        const size_t end = list.find(L'\0', start);
        const std::wstring name = list.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (!name.empty())
            names.push_back(name);
        if (end == std::wstring::npos)
            break;
        start = end + 1;
    }
    return names;
}

std::wstring Backslashed(std::wstring path)
{
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix)
{
    // Searching backwards from position 0 can match only at the very start.
    return LowerText(text).rfind(LowerText(prefix), 0) == 0;
}

} // namespace

// "a\r\nb" gives "a" with "\r\n" and "b" with no terminator. An empty line stays as an empty
// content, but a final line break adds no further line.
std::vector<PrefsLine> SplitPrefsLines(const std::wstring& text)
{
    std::vector<PrefsLine> lines;
    size_t start = 0;
    while (start < text.size())
    {
        const size_t end = text.find_first_of(L"\r\n", start);
        PrefsLine line;
        if (end == std::wstring::npos)
        {
            line.content = text.substr(start);
            lines.push_back(std::move(line));
            break;
        }
        line.content = text.substr(start, end - start);
        // Only "\r\n" is taken as a pair; a lone "\r" or "\n" ends a line by itself.
        const size_t length = text.compare(end, 2, L"\r\n") == 0 ? 2 : 1;
        line.terminator = text.substr(end, length);
        lines.push_back(std::move(line));
        start = end + length;
    }
    return lines;
}

std::wstring JoinPrefsLines(const std::vector<PrefsLine>& lines)
{
    std::wstring text;
    for (const PrefsLine& line : lines)
        text += line.content + line.terminator;
    return text;
}

std::wstring PrefPrefix(const std::wstring& name)
{
    // The closing quote belongs to the prefix, so looking for "a.b" does not also match "a.b.c".
    return L"user_pref(\"" + name + L"\"";
}

// Works by position alone: the content must start with the prefix and end with ");". For
// user_pref("a.b", 10); the prefix has 15 of 21 characters, so 2 characters are taken from
// position 17, giving 10.
std::wstring PrefLineValue(const std::wstring& content, const std::wstring& prefix, bool isString)
{
    constexpr size_t kSeparator = 2; // ", "
    constexpr size_t kEnd = 2;       // ");"
    if (content.size() < prefix.size() + kSeparator + kEnd)
        return {};
    std::wstring value = content.substr(prefix.size() + kSeparator, content.size() - prefix.size() - kSeparator - kEnd);
    // The size test keeps a single quote character from counting as both the opening and the
    // closing one.
    if (isString && value.size() >= 2 && value.front() == L'"' && value.back() == L'"')
        value = value.substr(1, value.size() - 2);
    return value;
}

// Both results stay unset when no profile is accepted, and reason tells why. firefoxFolder must
// end with a backslash, since file names are appended to it directly.
FirefoxPrefsPlace ChooseFirefoxPrefs(const std::wstring& firefoxFolder, const std::wstring& userFolder)
{
    FirefoxPrefsPlace place;
    const std::wstring list = firefoxFolder + L"profiles.ini";
    if (GetFileAttributesW(list.c_str()) == INVALID_FILE_ATTRIBUTES)
    {
        place.reason = L"no profiles.ini";
        return place;
    }
    const std::vector<std::wstring> sections = SectionNames(list);
    std::wstring path;
    bool relative = true;
    bool found = false;
    // The install section names the profile the browser starts with.
    for (const std::wstring& section : sections)
    {
        const std::wstring value = IniValue(list, section.c_str(), L"Default", L"");
        if (!StartsWithNoCase(section, L"Install") || value.empty())
            continue;
        path = value;
        // A first guess from the form of the path: "Profiles/x" is relative, while a colon or a
        // leading slash makes it absolute. A profile section with the same path overrules the
        // guess through IsRelative, and a missing IsRelative counts as relative.
        relative =
            Backslashed(value).find(L':') == std::wstring::npos && value.front() != L'\\' && value.front() != L'/';
        for (const std::wstring& profile : sections)
            if (StartsWithNoCase(profile, L"Profile") &&
                LowerText(Backslashed(IniValue(list, profile.c_str(), L"Path", L""))) == LowerText(Backslashed(value)))
                relative = IniValue(list, profile.c_str(), L"IsRelative", L"1") != L"0";
        place.reason = L"Default of [" + section + L"]";
        found = true;
        // The first install section with a Default wins, and found then keeps the loop below from
        // running.
        break;
    }
    // Sections are tried by number from Profile0, and a gap in the numbers is just skipped. The
    // section count bounds the search, so a number at or above it is not reached.
    for (size_t i = 0; !found && i < sections.size(); ++i)
    {
        const std::wstring section = L"Profile" + std::to_wstring(i);
        if (IniValue(list, section.c_str(), L"Default", L"") != L"1")
            continue;
        path = IniValue(list, section.c_str(), L"Path", L"");
        relative = IniValue(list, section.c_str(), L"IsRelative", L"1") != L"0";
        place.reason = L"[" + section + L"] is marked Default=1";
        found = true;
    }
    // A chosen section without a path ends here too, and its earlier reason is replaced.
    if (!found || path.empty())
    {
        place.reason = L"profiles.ini names no default profile";
        return place;
    }
    if (relative)
    {
        std::wstring safe;
        if (!MakeRelativeProfilePath(path, safe))
        {
            place.reason += L"; refused, the relative path leaves the Firefox folder: " + path;
            return place;
        }
        place.base = firefoxFolder.c_str();
        place.prefsPath = (firefoxFolder + safe + L"prefs.js").c_str();
        return place;
    }
    // Both paths are brought to their full long form first, so short names or ".." parts cannot
    // distort the comparison of their beginnings.
    std::wstring folder = FullLongPath(Backslashed(path));
    std::wstring user = FullLongPath(userFolder);
    // Without the closing backslash, C:\Users\a would also accept C:\Users\ab.
    if (!user.empty() && user.back() != L'\\')
        user += L'\\';
    // The length tests refuse an unresolved user folder and a profile path that is the user folder
    // itself.
    if (user.size() <= 1 || folder.empty() || LowerText(folder).rfind(LowerText(user), 0) != 0 ||
        folder.size() <= user.size())
    {
        place.reason += L"; refused, the absolute path lies outside the user's folder: " + path;
        return place;
    }
    if (folder.back() != L'\\')
        folder += L'\\';
    // For an absolute profile the base is the user's folder, not the Firefox folder, because that
    // is the folder the path was checked against.
    place.base = user.c_str();
    place.prefsPath = (folder + L"prefs.js").c_str();
    return place;
}
} // namespace netboost
