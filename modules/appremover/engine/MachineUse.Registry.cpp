// The registry's records of what runs or stays installed: the Uninstall keys
// of every hive, services and drivers, COM servers, App Paths and Run keys.
#include "modules/appremover/engine/MachineUse.h"

#include "modules/appremover/engine/PathsInText.h"
#include "modules/appremover/engine/RegistryWalk.h"

#include "foundation/system/Environment.h"
#include "platform/Handles.h"

namespace appremover
{
namespace
{
constexpr wchar_t kUserSoftware[] = L"Software";
// Relative to a software key, so the same text serves the machine's key and each user's.
constexpr wchar_t kCurrentVersion[] = L"Microsoft\\Windows\\CurrentVersion";
// Where each hive's classes keep their 32-bit registrations beside the native ones.
constexpr const wchar_t* kClassIdKeys[] = {L"Classes\\CLSID", L"Classes\\Wow6432Node\\CLSID"};
constexpr const wchar_t* kServerKeys[] = {L"InprocServer32", L"LocalServer32", L"InprocHandler32"};
constexpr const wchar_t* kRunKeys[] = {L"Run", L"RunOnce", L"Policies\\Explorer\\Run"};
constexpr wchar_t kClassesSuffix[] = L"_Classes";
constexpr REGSAM kViews[] = {KEY_WOW64_64KEY, KEY_WOW64_32KEY};

// Puts a backslash between the two parts only when both have text. "A" and "B" give "A\B", while
// "" and "B" give "B": a registry path must not begin with a backslash.
std::wstring Joined(const std::wstring& path, const std::wstring& below)
{
    if (path.empty())
        return below;
    return below.empty() ? path : path + L"\\" + below;
}

// Opens the place itself when below is empty. The key is reset first because AddRunnersBelow
// passes the same one again and again, and it must not still hold the previous key when it
// receives the next.
bool OpenBelow(const RegistryPlace& place, const std::wstring& below, REGSAM view, UniqueKey& key)
{
    key.Reset();
    return RegOpenKeyExW(place.root, Joined(place.path, below).c_str(), 0, KEY_READ | view, key.Receive()) ==
           ERROR_SUCCESS;
}

// The software key of every loaded user's hive; their classes hives
// ("<sid>_Classes") are the same keys as the hive's Software\Classes.
std::vector<std::wstring> UserSoftwareKeys(const RegistryPlace& users)
{
    std::vector<std::wstring> keys;
    UniqueKey all;
    if (!OpenBelow(users, L"", KEY_WOW64_64KEY, all))
        return keys;
    const size_t suffix = wcslen(kClassesSuffix);
    for (const std::wstring& name : SubKeyNames(all.Get()))
    {
        // The suffix has 8 characters, so for "S-1-5-21-7_Classes" (18) the comparison starts at
        // character 10. The size check comes first to keep that start inside the name; a name that
        // is nothing but the suffix is kept.
        if (name.size() > suffix && _wcsicmp(name.c_str() + name.size() - suffix, kClassesSuffix) == 0)
            continue;
        // Relative to the users place, not to its root: callers still have to put users.path in
        // front, through OpenBelow or Joined.
        keys.push_back(name + L"\\" + kUserSoftware);
    }
    return keys;
}

// Records one program under a single holder, which the paths and the maker share. The key's own
// name stands in when DisplayName is empty, so the holder's text still names something.
void AddUninstallKey(MachineUse& use, HKEY key, const std::wstring& name)
{
    const std::wstring displayName = ReadText(key, L"DisplayName");
    const uint32_t holder = use.Holder(L"the program \"" + (displayName.empty() ? name : displayName) +
                                       L"\" (Uninstall key " + name + L")");
    // Whatever a value is called, a path in it is the program's: installers
    // name their folders in values of their own, and in switches of their
    // uninstallers' command lines.
    ForEachValue(key, [&](const RegistryValue& value) {
        for (const std::wstring& text : value.Texts())
            use.AddPathsIn(text, holder, UseKind::Program);
    });
    use.AddMaker(ReadText(key, L"Publisher"), holder);
}

void AddUninstallKeysBelow(MachineUse& use, HKEY uninstall)
{
    for (const std::wstring& name : SubKeyNames(uninstall))
    {
        UniqueKey key;
        if (RegOpenKeyExW(uninstall, name.c_str(), 0, KEY_READ, key.Receive()) == ERROR_SUCCESS)
            AddUninstallKey(use, key.Get(), name);
    }
}

// The texts of one value, or of the key's default value when name is null.
std::vector<std::wstring> ValueTexts(HKEY key, const wchar_t* name)
{
    // Stays empty when no value matches. The default value is the one whose name is empty, which
    // is how a null name finds it.
    std::vector<std::wstring> texts;
    ForEachValue(key, [&](const RegistryValue& value) {
        if (name == nullptr ? value.name.empty() : _wcsicmp(value.name.c_str(), name) == 0)
            texts = value.Texts();
    });
    return texts;
}

void AddClassServers(MachineUse& use, HKEY classIds)
{
    for (const std::wstring& classId : SubKeyNames(classIds))
    {
        // Texts from the server keys are collected before a holder is asked for: a class that
        // names no server gets none, and one with both InprocServer32 and LocalServer32 gets one
        // holder for both.
        std::vector<std::wstring> texts;
        for (const wchar_t* server : kServerKeys)
        {
            UniqueKey key;
            if (RegOpenKeyExW(classIds, (classId + L"\\" + server).c_str(), 0, KEY_READ, key.Receive()) !=
                ERROR_SUCCESS)
                continue;
            for (std::wstring& text : ValueTexts(key.Get(), nullptr))
                texts.push_back(std::move(text));
        }
        if (texts.empty())
            continue;
        const uint32_t holder = use.Holder(L"the COM server " + classId);
        for (const std::wstring& text : texts)
            use.AddPathsIn(text, holder, UseKind::Program);
    }
}

void AddAppPaths(MachineUse& use, HKEY appPaths)
{
    for (const std::wstring& name : SubKeyNames(appPaths))
    {
        UniqueKey key;
        if (RegOpenKeyExW(appPaths, name.c_str(), 0, KEY_READ, key.Receive()) != ERROR_SUCCESS)
            continue;
        const uint32_t holder = use.Holder(L"the App Paths key " + name);
        // Null asks ValueTexts for the default value, then Path is read. The cast gives both list
        // entries one type; a bare nullptr beside a string would not compile.
        for (const wchar_t* value : {static_cast<const wchar_t*>(nullptr), L"Path"})
            for (const std::wstring& text : ValueTexts(key.Get(), value))
                use.AddPathsIn(text, holder, UseKind::Program);
    }
}

// Each value is a command of its own and so gets its own holder; keyName tells Run from RunOnce in
// its text.
void AddRunValues(MachineUse& use, HKEY run, const std::wstring& keyName)
{
    ForEachValue(run, [&](const RegistryValue& value) {
        const std::vector<std::wstring> texts = value.Texts();
        if (texts.empty())
            return;
        const uint32_t holder = use.Holder(L"the " + keyName + L" value \"" + value.name + L"\"");
        for (const std::wstring& text : texts)
            use.AddPathsIn(text, holder, UseKind::Program);
    });
}

// COM servers, App Paths and Run keys below one software key, in one view.
void AddRunnersBelow(MachineUse& use, const RegistryPlace& software, REGSAM view)
{
    UniqueKey key;
    for (const wchar_t* classIds : kClassIdKeys)
    {
        if (OpenBelow(software, classIds, view, key))
            AddClassServers(use, key.Get());
    }
    const std::wstring currentVersion = kCurrentVersion;
    if (OpenBelow(software, currentVersion + L"\\App Paths", view, key))
        AddAppPaths(use, key.Get());
    for (const wchar_t* run : kRunKeys)
    {
        if (OpenBelow(software, currentVersion + L"\\" + run, view, key))
            AddRunValues(use, key.Get(), run);
    }
}
} // namespace

// Reads the keys the map lists, each with the root and access the map hands over, then the
// Uninstall keys in the loaded users' hives. A key that cannot be opened is passed over and the
// rest are still read.
void ReadUninstallKeys(MachineUse& use, const software::UninstallKeyMap& uninstallKeys, const RegistryPlace& users)
{
    uninstallKeys.ForEachKeyName([&](HKEY root, REGSAM access, const std::wstring& name) {
        UniqueKey key;
        if (uninstallKeys.Open(root, std::wstring(software::kUninstallKeyPath) + L"\\" + name, access, key) ==
            ERROR_SUCCESS)
            AddUninstallKey(use, key.Get(), name);
    });
    // The other users logged on keep programs installed for them alone.
    const std::wstring below = std::wstring(kCurrentVersion) + L"\\Uninstall";
    for (const std::wstring& software : UserSoftwareKeys(users))
    {
        UniqueKey uninstall;
        if (OpenBelow(users, software + L"\\" + below, KEY_WOW64_64KEY, uninstall))
            AddUninstallKeysBelow(use, uninstall.Get());
    }
}

void ReadServices(MachineUse& use, const RegistryPlace& services)
{
    wchar_t windows[MAX_PATH + 1] = {};
    const UINT length = GetSystemWindowsDirectoryW(windows, MAX_PATH + 1);
    // On a buffer too small the call returns the size it needs, which is above MAX_PATH, and on
    // failure 0. Both leave the folder empty, and the services are still read.
    const std::wstring windowsFolder = length > 0 && length <= MAX_PATH ? std::wstring(windows, length) : L"";
    UniqueKey all;
    // The 64-bit view: a 32-bit build must not be sent to a copy of the key.
    if (!OpenBelow(services, L"", KEY_WOW64_64KEY, all))
        return;
    for (const std::wstring& name : SubKeyNames(all.Get()))
    {
        UniqueKey service;
        if (RegOpenKeyExW(all.Get(), name.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, service.Receive()) != ERROR_SUCCESS)
            continue;
        const uint32_t holder = use.Holder(L"the service \"" + name + L"\"");
        // The text is used twice: expanded and resolved against the Windows folder as one image
        // file, then as written for the paths found in it, such as those in arguments.
        const auto addImage = [&](HKEY key, const wchar_t* value) {
            const std::wstring text = ReadText(key, value);
            if (text.empty())
                return;
            const std::wstring expanded = ExpandEnvironment(text);
            use.Add(ServiceImageFile(expanded, windowsFolder), holder, UseKind::Program);
            use.AddPathsIn(text, holder, UseKind::Program);
        };
        addImage(service.Get(), L"ImagePath");
        // A service hosted by svchost.exe has the host as its ImagePath; its own code is the DLL
        // named here.
        UniqueKey parameters;
        if (RegOpenKeyExW(service.Get(), L"Parameters", 0, KEY_READ | KEY_WOW64_64KEY, parameters.Receive()) ==
            ERROR_SUCCESS)
            addImage(parameters.Get(), L"ServiceDll");
    }
}

void ReadRunners(MachineUse& use, const RegistryPlace& software, const RegistryPlace& users)
{
    for (const REGSAM view : kViews)
        AddRunnersBelow(use, software, view);
    // Users are read in one view only; their 32-bit classes are still reached, as kClassIdKeys
    // spells out Wow6432Node.
    for (const std::wstring& below : UserSoftwareKeys(users))
        AddRunnersBelow(use, {users.root, Joined(users.path, below)}, KEY_WOW64_64KEY);
}
} // namespace appremover
