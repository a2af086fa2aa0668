/*
 * Works out where the directories of a Windows Installer package lie on this machine.
 * ReadPackageTables reads the package's directories and components, and ResolveDirectories joins
 * them with the key paths registered for those components and with the folders of
 * InstallerStandardFolders. A folder once found is not replaced, so the order of the steps there
 * decides which source wins. UnpackedGuid and PackedGuid convert between the braced form of a code
 * and the 32-digit form the Installer uses in the registry.
 */
#include "modules/appremover/engine/InstallerPackage.h"
#include "modules/appremover/engine/MachineFolders.h"

#include "foundation/paths/ShellFolders.h"
#include "platform/LazyFunction.h"
#include "platform/MsiHandles.h"

#include <windows.h>

#include <msi.h>
#include <shlobj.h>

#include <cwctype>
#include <set>

namespace appremover
{
namespace
{
using MsiOpenDatabaseFn = UINT(WINAPI*)(LPCWSTR, LPCWSTR, MSIHANDLE*);
using MsiDatabaseOpenViewFn = UINT(WINAPI*)(MSIHANDLE, LPCWSTR, MSIHANDLE*);
using MsiViewExecuteFn = UINT(WINAPI*)(MSIHANDLE, MSIHANDLE);
using MsiViewFetchFn = UINT(WINAPI*)(MSIHANDLE, MSIHANDLE*);
using MsiRecordGetStringFn = UINT(WINAPI*)(MSIHANDLE, UINT, LPWSTR, LPDWORD);
using MsiRecordGetIntegerFn = int(WINAPI*)(MSIHANDLE, UINT);
// The helpers below call these without a check, which holds only because ReadPackageTables tests
// all six first and gives up when one is missing.
constinit LazyFunction<MsiOpenDatabaseFn> s_openDatabase{L"msi.dll", "MsiOpenDatabaseW"};
constinit LazyFunction<MsiDatabaseOpenViewFn> s_openView{L"msi.dll", "MsiDatabaseOpenViewW"};
constinit LazyFunction<MsiViewExecuteFn> s_execute{L"msi.dll", "MsiViewExecute"};
constinit LazyFunction<MsiViewFetchFn> s_fetch{L"msi.dll", "MsiViewFetch"};
constinit LazyFunction<MsiRecordGetStringFn> s_getString{L"msi.dll", "MsiRecordGetStringW"};
constinit LazyFunction<MsiRecordGetIntegerFn> s_getInteger{L"msi.dll", "MsiRecordGetInteger"};

// Component attributes whose key path is a registry value or an ODBC data source.
constexpr int kRegistryKeyPath = 0x4;
constexpr int kOdbcKeyPath = 0x20;
// A directory chain deeper than this is a loop in a damaged table.
constexpr int kMaxDirectoryDepth = 128;
// 32 hex digits, four hyphens and two braces, without a closing zero.
constexpr size_t kGuidCharacters = 38;
constexpr size_t kPackedCharacters = 32;

bool EqualNoCase(const std::wstring& a, const std::wstring& b)
{
    return _wcsicmp(a.c_str(), b.c_str()) == 0;
}

// The first call, with no room, only asks for the length, which leaves out the closing zero: for
// "App" it is 3, so the second call offers 4 characters and the text is cut back to 3. A field
// that cannot be read gives an empty text.
std::wstring RecordString(MSIHANDLE record, UINT field)
{
    const auto getString = s_getString.Get();
    DWORD length = 0;
    wchar_t none[1] = {};
    if (getString(record, field, none, &length) != ERROR_MORE_DATA)
        return {};
    std::wstring text(++length, L'\0');
    if (getString(record, field, text.data(), &length) != ERROR_SUCCESS)
        return {};
    text.resize(length);
    return text;
}

// Every row of a query, as its fields' texts (and the last field's number where asked).
template <typename Row> bool ForEachRow(MSIHANDLE database, const wchar_t* query, const Row& row)
{
    // False means the query could not be opened or run, as happens when the package lacks the
    // table; a table without rows still gives true.
    UniqueMsiHandle view;
    if (s_openView.Get()(database, query, view.Receive()) != ERROR_SUCCESS ||
        s_execute.Get()(view.Get(), 0) != ERROR_SUCCESS)
        return false;
    for (;;)
    {
        UniqueMsiHandle record;
        if (s_fetch.Get()(view.Get(), record.Receive()) != ERROR_SUCCESS)
            return true;
        row(record.Get());
    }
}

// A DefaultDir's name on the target: "short|long:source" gives long.
std::wstring TargetName(const std::wstring& defaultDir)
{
    std::wstring target = defaultDir.substr(0, defaultDir.find(L':'));
    const size_t bar = target.find(L'|');
    return bar == std::wstring::npos ? target : target.substr(bar + 1);
}

// Both names of a "short|long" file or directory name.
bool NamedSo(const std::wstring& name, const std::wstring& shortAndLong)
{
    const size_t bar = shortAndLong.find(L'|');
    if (bar == std::wstring::npos)
        return EqualNoCase(name, shortAndLong);
    return EqualNoCase(name, shortAndLong.substr(0, bar)) || EqualNoCase(name, shortAndLong.substr(bar + 1));
}

// A closing backslash is ignored: "C:\A\B\" gives "B". A drive root such as "C:\" gives an empty
// name, so FolderAbove returns empty for it and the search upward ends there.
std::wstring LastName(const std::wstring& folder)
{
    const size_t end = folder.size() > 1 && folder.back() == L'\\' ? folder.size() - 1 : folder.size();
    const size_t slash = folder.find_last_of(L'\\', end - 1);
    return slash == std::wstring::npos ? std::wstring() : folder.substr(slash + 1, end - slash - 1);
}

std::wstring FolderAbove(const std::wstring& folder)
{
    const std::wstring name = LastName(folder);
    if (name.empty())
        return {};
    const size_t end = folder.back() == L'\\' ? folder.size() - 1 : folder.size();
    // The backslash before the name stays: "C:\A\B\" gives "C:\A\".
    return folder.substr(0, end - name.size());
}

std::wstring FirstOf(std::initializer_list<std::wstring> folders)
{
    for (const std::wstring& folder : folders)
    {
        if (!folder.empty())
            return WithBackslash(folder);
    }
    return {};
}

// The folder the registered key path puts the component's directory in.
std::wstring RegisteredFolder(const PackageComponent& component, const std::wstring& registered)
{
    // Only a path with a drive letter can place a directory. A registry key path such as
    // "02:\SOFTWARE\..." and a network share have no colon in second place and are turned away
    // here.
    if (registered.size() < 3 || registered[1] != L':')
        return {};
    if (component.keyPath == KeyPathKind::Folder)
        return registered.back() == L'\\' ? registered : registered + L'\\';
    // The registered file must bear the name the package gives its key file, short or long;
    // otherwise its folder says nothing certain about the component's directory.
    if (component.keyPath != KeyPathKind::File || !NamedSo(LastName(registered), component.keyFile))
        return {};
    return FolderAbove(registered);
}
} // namespace

std::optional<PackageTables> ReadPackageTables(const std::wstring& package)
{
    if (!s_openDatabase.Get() || !s_openView.Get() || !s_execute.Get() || !s_fetch.Get() || !s_getString.Get() ||
        !s_getInteger.Get())
        return std::nullopt;
    UniqueMsiHandle database;
    if (s_openDatabase.Get()(package.c_str(), MSIDBOPEN_READONLY, database.Receive()) != ERROR_SUCCESS)
        return std::nullopt;
    PackageTables tables;
    const bool directories = ForEachRow(
        database.Get(), L"SELECT `Directory`, `Directory_Parent`, `DefaultDir` FROM `Directory`",
        [&](MSIHANDLE record) {
            tables.directories.push_back({RecordString(record, 1), RecordString(record, 2), RecordString(record, 3)});
        });
    // A package without files has no File table; its components are still placed.
    std::map<std::wstring, std::wstring> fileNames;
    (void)ForEachRow(database.Get(), L"SELECT `File`, `FileName` FROM `File`",
                     [&](MSIHANDLE record) { fileNames[RecordString(record, 1)] = RecordString(record, 2); });
    // Runs after the File query, because KeyPath holds only a row key of that table; fileNames
    // turns it into the file name that RegisteredFolder compares.
    const bool components =
        ForEachRow(database.Get(), L"SELECT `ComponentId`, `Directory_`, `KeyPath`, `Attributes` FROM `Component`",
                   [&](MSIHANDLE record) {
                       PackageComponent component;
                       component.componentId = RecordString(record, 1);
                       // ResolveDirectories looks the code up by exact text, so the keys of its
                       // registered map must be in upper case and braces too.
                       CharUpperBuffW(component.componentId.data(), static_cast<DWORD>(component.componentId.size()));
                       component.directory = RecordString(record, 2);
                       // When this is empty and no registry bit is set, the kind keeps its initial
                       // value; to the Installer such a component's key path is its directory.
                       const std::wstring keyPath = RecordString(record, 3);
                       const int attributes = s_getInteger.Get()(record, 4);
                       if (attributes != static_cast<int>(MSI_NULL_INTEGER) &&
                           (attributes & (kRegistryKeyPath | kOdbcKeyPath)) != 0)
                       {
                           component.keyPath = KeyPathKind::Registry;
                       }
                       else if (!keyPath.empty())
                       {
                           component.keyPath = KeyPathKind::File;
                           const auto file = fileNames.find(keyPath);
                           // A key without a File row stands in for the name itself.
                           component.keyFile = file == fileNames.end() ? keyPath : file->second;
                       }
                       // A component without a code is never registered, so nothing places it.
                       if (!component.componentId.empty())
                           tables.components.push_back(std::move(component));
                   });
    // Without either table nothing can be placed, so half a result is not handed out.
    if (!directories || !components)
        return std::nullopt;
    return tables;
}

// A 32-bit process on a 64-bit Windows gets the x86 folder for CSIDL_PROGRAM_FILES, so the 64-bit
// names ask the W6432 variables first and fall back to the plain folder last. A folder that could
// not be found may stay in the map as an empty text.
DirectoryFolders InstallerStandardFolders()
{
    const std::wstring programs = ShellFolder(CSIDL_PROGRAM_FILES);
    const std::wstring common = ShellFolder(CSIDL_PROGRAM_FILES_COMMON);
    const std::wstring windows = ShellFolder(CSIDL_WINDOWS);
    DirectoryFolders folders = {
        // On a 32-bit Windows both names are the one program-files folder.
        {L"ProgramFilesFolder", FirstOf({ShellFolder(CSIDL_PROGRAM_FILESX86), programs})},
        {L"ProgramFiles64Folder",
         FirstOf({FolderOfVariable(L"%ProgramW6432%"), KnownFolder(FOLDERID_ProgramFilesX64), programs})},
        {L"CommonFilesFolder", FirstOf({ShellFolder(CSIDL_PROGRAM_FILES_COMMONX86), common})},
        {L"CommonFiles64Folder",
         FirstOf({FolderOfVariable(L"%CommonProgramW6432%"), KnownFolder(FOLDERID_ProgramFilesCommonX64), common})},
        {L"CommonAppDataFolder", ShellFolder(CSIDL_COMMON_APPDATA)},
        {L"AppDataFolder", ShellFolder(CSIDL_APPDATA)},
        {L"LocalAppDataFolder", ShellFolder(CSIDL_LOCAL_APPDATA)},
        {L"PersonalFolder", ShellFolder(CSIDL_PERSONAL)},
        {L"FontsFolder", ShellFolder(CSIDL_FONTS)},
        {L"WindowsFolder", windows},
        {L"SystemFolder", FirstOf({ShellFolder(CSIDL_SYSTEMX86), ShellFolder(CSIDL_SYSTEM)})},
        {L"System64Folder", windows.empty() ? std::wstring() : windows + L"System32\\"},
        {L"WindowsVolume", windows.size() >= 3 ? windows.substr(0, 3) : std::wstring()},
    };
    wchar_t temp[MAX_PATH + 1] = {};
    if (GetTempPathW(MAX_PATH + 1, temp) != 0)
        folders[L"TempFolder"] = WithBackslash(temp);
    return folders;
}

// Goes from the surest source to the weakest: registered key paths, parents inferred from them,
// standard folders, and last the names in the table. Each step adds with emplace, which leaves an
// existing entry alone. A directory none of them reaches is missing from the result.
DirectoryFolders ResolveDirectories(const PackageTables& tables, const std::map<std::wstring, std::wstring>& registered,
                                    const DirectoryFolders& standard)
{
    // The pointers lead into tables.directories, which must not change while this map is in use;
    // of two rows with the same id the first counts.
    std::map<std::wstring, const PackageDirectory*> directories;
    for (const PackageDirectory& directory : tables.directories)
        directories.emplace(directory.id, &directory);
    DirectoryFolders folders;
    for (const PackageComponent& component : tables.components)
    {
        // A component whose directory has no row is skipped, which also keeps the at() below from
        // throwing.
        const auto found = registered.find(component.componentId);
        if (found == registered.end() || !directories.count(component.directory))
            continue;
        const std::wstring folder = RegisteredFolder(component, found->second);
        if (!folder.empty())
            folders.emplace(component.directory, folder);
    }
    // A placed directory places the one above it where its name agrees: a
    // product installed elsewhere than its table's default moves its tree.
    // Never a standard folder, which the Installer sets on its own.
    for (bool placed = true; placed;)
    {
        // Each pass walks a copy, so a parent added now is itself looked at in the next pass. The
        // loop ends with the first pass that adds none. With "D:\Tools\App\" placed under the name
        // "App", its parent becomes "D:\Tools\", and the next pass tries the parent of that one.
        placed = false;
        for (const auto& [id, folder] : DirectoryFolders(folders))
        {
            const PackageDirectory& directory = *directories.at(id);
            const std::wstring& parent = directory.parent;
            if (parent.empty() || parent == id || folders.count(parent) || standard.count(id) ||
                standard.count(parent) || !directories.count(parent))
                continue;
            const std::wstring name = TargetName(directory.defaultDir);
            // A "." directory shares its parent's folder. A differing name leaves this empty: the
            // directory was moved on its own, so its place tells nothing about the parent.
            std::wstring above;
            if (name == L".")
                above = folder;
            else if (NamedSo(LastName(folder), directory.defaultDir.substr(0, directory.defaultDir.find(L':'))))
                above = FolderAbove(folder);
            if (above.empty())
                continue;
            folders.emplace(parent, above);
            placed = true;
        }
    }
    // Only standard folders the package has a row for are added, and empty ones are left out. Even
    // an empty one has barred its directory from the inference above, since that asks only whether
    // the id is present.
    for (const auto& [id, folder] : standard)
    {
        if (directories.count(id) && !folder.empty())
            folders.emplace(id, folder);
    }
    // Each directory below a placed one, by its name.
    std::set<std::wstring> unplaceable;
    for (const PackageDirectory& directory : tables.directories)
    {
        std::vector<const PackageDirectory*> chain;
        const PackageDirectory* step = &directory;
        // Climbs from the directory until a placed one, a known dead end, the top of the tree or
        // the depth limit. A loop in the table stops at the limit on a directory that is not
        // placed, and so counts as a dead end.
        while (step != nullptr && !folders.count(step->id) && !unplaceable.count(step->id) &&
               chain.size() < kMaxDirectoryDepth)
        {
            chain.push_back(step);
            const auto parent = directories.find(step->parent);
            step = step->parent.empty() || step->parent == step->id || parent == directories.end() ? nullptr
                                                                                                   : parent->second;
        }
        const auto base = step == nullptr ? folders.end() : folders.find(step->id);
        if (base == folders.end())
        {
            // The whole chain is remembered, so later directories below any of its members stop
            // there instead of climbing again.
            for (const PackageDirectory* unplaced : chain)
                unplaceable.insert(unplaced->id);
            continue;
        }
        // Names are appended without a separator before them, so a placed folder has to end in a
        // backslash.
        std::wstring folder = base->second;
        // The chain was gathered from the bottom up, so it is walked backwards. From "C:\Program
        // Files\" the names "Acme", "." and "bin" give "C:\Program Files\Acme\", the same folder
        // again, and "C:\Program Files\Acme\bin\"; each directory on the way is placed as well.
        for (auto link = chain.rbegin(); link != chain.rend(); ++link)
        {
            const std::wstring name = TargetName((*link)->defaultDir);
            if (name != L"." && !name.empty())
                folder += name + L"\\";
            folders.emplace((*link)->id, folder);
        }
    }
    return folders;
}

// The first three groups are stored with their digits reversed and the remaining 16 digits with
// each pair swapped. "0123456789ABCDEF0123456789ABCDEF" gives
// "{76543210-BA98-FEDC-1032-547698BADCFE}". Any other length or a character that is no hex digit
// gives an empty text.
std::wstring UnpackedGuid(const std::wstring& packed)
{
    if (packed.size() != kPackedCharacters || packed.find_first_not_of(L"0123456789abcdefABCDEF") != std::wstring::npos)
        return {};
    // Counted from the end: for start 0 and length 8 the range runs from rbegin + 24 to rbegin +
    // 32, which reads characters 7 down to 0.
    const auto reversed = [&](size_t start, size_t length) {
        return std::wstring(packed.rbegin() + static_cast<std::ptrdiff_t>(kPackedCharacters - start - length),
                            packed.rbegin() + static_cast<std::ptrdiff_t>(kPackedCharacters - start));
    };
    std::wstring guid = L"{" + reversed(0, 8) + L"-" + reversed(8, 4) + L"-" + reversed(12, 4) + L"-";
    for (size_t index = 16; index < kPackedCharacters; index += 2)
    {
        // Two swapped pairs, places 16 to 19, make up the fourth group; the other six pairs form
        // the last.
        if (index == 20)
            guid += L'-';
        guid += packed[index + 1];
        guid += packed[index];
    }
    guid += L'}';
    CharUpperBuffW(guid.data(), static_cast<DWORD>(guid.size()));
    return guid;
}

std::wstring PackedGuid(const std::wstring& guid)
{
    if (guid.size() != kGuidCharacters || guid.front() != L'{' || guid.back() != L'}')
        return {};
    std::wstring hex;
    for (const wchar_t c : guid.substr(1, kGuidCharacters - 2))
    {
        if (c != L'-')
            hex += c;
    }
    if (hex.size() != kPackedCharacters)
        return {};
    // The packing swaps the same places back.
    const std::wstring packed = UnpackedGuid(hex);
    if (packed.empty())
        return {};
    std::wstring result;
    for (const wchar_t c : packed.substr(1, kGuidCharacters - 2))
    {
        if (c != L'-')
            result += c;
    }
    return result;
}
} // namespace appremover
