#include "modules/webscrub/browsers/FirefoxProfiles.h"

#include "modules/webscrub/browsers/BrowserFiles.h"
#include "modules/webscrub/browsers/IBrowser.h"
#include "modules/webscrub/ini/KVIniFile.h"

#include "foundation/paths/RelativeProfilePath.h"

#include <shlwapi.h>
#include <windows.h>

#include <vector>

namespace webscrub
{
namespace
{
constexpr wchar_t kProfileList[] = L"profiles.ini";
constexpr wchar_t kInstallList[] = L"installs.ini";
constexpr wchar_t kProfileSectionPrefix[] = L"Profile";
constexpr wchar_t kInstallSectionPrefix[] = L"Install";
constexpr wchar_t kPathKey[] = L"Path";
constexpr wchar_t kIsRelativeKey[] = L"IsRelative";
constexpr wchar_t kDefaultKey[] = L"Default";
constexpr wchar_t kCacheBelowProfile[] = L"cache2\\entries\\";

struct Section
{
    std::wstring name;
    std::wstring path;
    std::wstring isRelative;
    std::wstring defaultValue;
};

bool BeginsWith(const std::wstring& text, const wchar_t* prefix)
{
    return text.compare(0, wcslen(prefix), prefix) == 0;
}

// The sections in file order with the keys the choice needs; empty when the file is missing.
std::vector<Section> ReadSections(const std::wstring& path)
{
    std::vector<Section> sections;
    if (!PathFileExistsW(path.c_str()))
        return sections;
    // Includes are read only from the file's own folder (the INI library's rule).
    CKVIniFile ini(path.c_str(), 0, nullptr);
    if (!ini.IsLoaded())
        return sections;
    CStringArray names;
    if (ini.GetSectionNames(names))
    {
        for (INT_PTR index = 0; index < names.GetSize(); ++index)
        {
            const CString name = names.GetAt(index);
            Section section;
            section.name = name.GetString();
            section.path = ini.GetString(name.GetString(), kPathKey, L"").GetString();
            section.isRelative = ini.GetString(name.GetString(), kIsRelativeKey, L"1").GetString();
            section.defaultValue = ini.GetString(name.GetString(), kDefaultKey, L"").GetString();
            sections.push_back(std::move(section));
        }
    }
    ini.Close();
    return sections;
}

std::wstring WithBackslashes(std::wstring path)
{
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

struct Named
{
    std::wstring path;
    bool relative = true;
    std::wstring reason;
};

// The install section's profile takes IsRelative from the profile section of the same path.
Named FromInstallDefault(const std::vector<Section>& profiles, const std::wstring& value, const std::wstring& reason)
{
    Named named{value, true, reason};
    const std::wstring wanted = WithBackslashes(value);
    for (const Section& section : profiles)
    {
        if (BeginsWith(section.name, kProfileSectionPrefix) && SameText(WithBackslashes(section.path), wanted))
        {
            named.relative = section.isRelative != L"0";
            return named;
        }
    }
    named.relative = wanted.find(L':') == std::wstring::npos && (wanted.empty() || wanted.front() != L'\\');
    return named;
}

// Which path the browser starts with, and why; an empty path when the list names none.
Named NameProfile(const std::wstring& firefoxFolder)
{
    const std::vector<Section> profiles = ReadSections(firefoxFolder + kProfileList);
    for (const Section& section : profiles)
        if (BeginsWith(section.name, kInstallSectionPrefix) && !section.defaultValue.empty())
            return FromInstallDefault(profiles, section.defaultValue,
                                      L"Default of [" + section.name + L"] in profiles.ini");
    // Firefox keeps a copy of its install sections there, named by the install's hash alone.
    for (const Section& section : ReadSections(firefoxFolder + kInstallList))
        if (!section.defaultValue.empty())
            return FromInstallDefault(profiles, section.defaultValue,
                                      L"Default of [" + section.name + L"] in installs.ini");
    for (const Section& section : profiles)
        if (BeginsWith(section.name, kProfileSectionPrefix) && section.defaultValue == L"1")
            return {section.path, section.isRelative != L"0", L"[" + section.name + L"] is marked Default=1"};
    for (const Section& section : profiles)
        if (BeginsWith(section.name, kProfileSectionPrefix))
            return {section.path, section.isRelative != L"0", L"[" + section.name + L"] is the first profile"};
    return {std::wstring(), true, L"profiles.ini names no profile"};
}
} // namespace

FirefoxProfile ChooseFirefoxProfile(const std::wstring& firefoxFolder, const std::wstring& localFirefoxFolder,
                                    const std::wstring& userFolder)
{
    FirefoxProfile profile;
    const Named named = NameProfile(firefoxFolder);
    profile.reason = named.reason;
    if (named.relative)
    {
        std::wstring relative;
        if (!MakeRelativeProfilePath(named.path, relative))
        {
            profile.reason += L"; refused, the relative path leaves the Firefox folder: " + named.path;
            return profile;
        }
        profile.folder = firefoxFolder + relative;
        profile.allowedFolder = firefoxFolder;
        // The disk cache mirrors the profile's place below the local folder.
        if (!localFirefoxFolder.empty())
            profile.cacheFolder = localFirefoxFolder + relative + kCacheBelowProfile;
        return profile;
    }
    // Compared as the file system finally resolves both, so neither a short
    // name nor a link can pass for a folder of the user's.
    const std::wstring absolute = WithBackslashes(named.path);
    if (userFolder.empty() || !LiesInside(absolute, userFolder))
    {
        profile.reason += L"; refused, the absolute path is missing or outside the user's folder: " + named.path;
        return profile;
    }
    profile.folder = WithBackslash(ResolveFinalPath(absolute));
    profile.allowedFolder = profile.folder;
    // A profile outside the Firefox folder keeps its disk cache inside itself.
    profile.cacheFolder = profile.folder + kCacheBelowProfile;
    return profile;
}
} // namespace webscrub
