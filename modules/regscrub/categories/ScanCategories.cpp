// The seven scan categories.
#include "modules/regscrub/categories/ScanCategories.h"

#include "foundation/registry/RegRead.h"
#include "modules/common/regtools/FilePaths.h"
#include "modules/common/regtools/RegistryAccess.h"
#include "modules/common/regtools/TextRoutines.h"
#include "modules/regscrub/categories/CategoryWalk.h"
#include "modules/regscrub/categories/ReferenceTests.h"
#include "modules/regscrub/engine/RegCleanerEngine.h"

#include "platform/Handles.h"
#include <algorithm>
#include <cwchar>
#include <iterator>

namespace regscrub
{

// The first text of each row is the same name its function hands to CategoryWalk, so a rename has
// to change both. Comments further down that number the categories count these rows from 1.
const ScanCategory ScanCategories[kScanCategoryCount] = {
    {L"UninstallInvalidProblems", L"IDS_UNINSTALL_INVALID_PROBLEMS", UninstallInvalidProblems},
    {L"SharedDllMissingProblems", L"IDS_SHARED_DLL_MISSING_PROBLEMS", SharedDllMissingProblems},
    {L"UnusedFileTypeExtensions", L"IDS_UNUSED_FILE_TYPE_EXTENSIONS", UnusedFileTypeExtensions},
    {L"UnusedExplorerFileExtensions", L"IDS_UNUSED_EXPLORER_FILE_EXTENSIONS", UnusedExplorerFileExtensions},
    {L"InstallerFolderEmptyProblems", L"IDS_INSTALLER_FOLDER_EMPTY_PROBLEMS", InstallerFolderEmptyProblems},
    {L"InstallerUserDataProblems", L"IDS_INSTALLER_USER_DATA_PROBLEMS", InstallerUserDataProblems},
    {L"InprocServer32Problems", L"IDS_INPROC_SERVER_32_PROBLEMS", InprocServer32Problems},
};

namespace
{

constexpr int kKeyLevel = TraceLevel::kInfo2;
constexpr int kDetailLevel = TraceLevel::kFinding;
constexpr size_t kKeyNameChars = 255;
constexpr size_t kClassNameChars = 127;
// Applied twice in the uninstall category: to the stored text when it is read and again after its
// variables are expanded.
constexpr size_t kUninstallStringChars = 511;
constexpr size_t kLongValueNameChars = 32780;
constexpr size_t kComponentValueNameChars = 4095;
constexpr size_t kComponentDataChars = 32780;
// Shared-DLL counters are DWORDs and folder records empty texts; longer
// data is still read whole so that its backup is complete.
constexpr size_t kMaxCountedDataBytes = 1048576;
// Counted in characters of the value name: "C:\a" has four and is skipped, "C:\ab" has five and is
// tested.
constexpr size_t kMinPathValueNameChars = 5;
// Counted in bytes, not characters. One UTF-16 character with its terminator takes four bytes, so
// such a text is too short to be tested.
constexpr DWORD kMinPathDataBytes = 5;

// In this table and the ones below, the position of a row also serves as its identity in the log:
// it is the row number passed to SameRootAsLastLog. The native flag travels with the row to the
// file test, so a path found under Wow6432Node is looked up in the 32-bit view.
const RootRow UninstallRoots[] = {
    {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall", true},
    {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall", false},
};
const RootRow SharedDllRoots[] = {
    {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDlls", true},
    {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\SharedDlls", false},
};
const RootRow ExplorerFileExtRoots[] = {
    {HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts", true},
    {HKEY_CURRENT_USER, L"Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts", false},
};
const RootRow InstallerFolderRoots[] = {
    {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\Folders", true},
    {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Installer\\Folders", false},
};
const RootRow InstallerUserDataRoots[] = {
    {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData", true},
    {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData", false},
};
// The one table here that mixes machine and user rows. IsPerUserInMachineRow tells them apart by
// the root given here, so a per-user variable blocks judgement in the first two rows but is
// expanded in the last two.
const RootRow ClassIdRoots[] = {
    {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\CLSID", true},
    {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Wow6432Node\\Classes\\CLSID", false},
    {HKEY_CURRENT_USER, L"SOFTWARE\\Classes\\CLSID", true},
    {HKEY_CURRENT_USER, L"SOFTWARE\\Wow6432Node\\Classes\\CLSID", false},
};

// Only a proven miss is a problem; a reference that cannot be decided stays.
bool IsMissingFile(const std::wstring& text, bool native)
{
    // Compares with the one result that proves a miss. ReferenceUnknown is 3 and therefore gives
    // false, as do both "found" results.
    return TestProgramReference(text, native, PlainForm) == ReferenceMissing;
}

bool IsPathLike(const wchar_t* text)
{
    return regtools::IsAbsoluteOrRelativePath(text);
}

// Walks each row of a table: opens it, counts in KeyCount mode, otherwise
// hands the opened key and its counts to walkRow.
template <size_t Rows, typename WalkRow>
CategoryOutcome WalkRows(RegCleanerEngine& engine, const wchar_t* name, const RootRow (&rows)[Rows], REGSAM rights,
                         bool countValues, WalkRow walkRow)
{
    // The walk object holds the state of one category run: counting or scanning mode, the abort
    // state and the outcome. Begin must succeed before any row is touched; otherwise an empty
    // outcome is returned.
    CategoryWalk walk(engine, name);
    if (!walk.Begin())
    {
        return {};
    }
    for (size_t index = 0; index < Rows && !walk.Aborted(); ++index)
    {
        const RegLocation at = walk.Map(rows[index]);
        const UniqueKey key = OpenRegKey(at.root, at.path, rights);
        // A row that did not open gives a null handle, for which QueryKeyCounts returns nothing.
        // That is how an absent Wow6432Node twin is passed over without ending the category.
        const auto counts = QueryKeyCounts(key.Get());
        if (!counts)
        {
            continue;
        }
        if (walk.Counting())
        {
            // The number added must match what walkRow later steps through, one Progress call per
            // item: values for the path-named categories, sub-keys for the others. If they differ,
            // progress no longer fits the total.
            walk.AddToKeyCount(countValues ? counts->values : counts->subKeys);
            continue;
        }
        // The handle belongs to this loop turn and closes at its end, so walkRow must not keep it.
        walkRow(walk, index, rows[index], at, key.Get(), *counts);
    }
    return walk.End();
}

// Categories 2 and 5: values named by the path of a file or folder that is gone.
CategoryOutcome MissingPathValues(RegCleanerEngine& engine, const wchar_t* name, const RootRow (&rows)[2],
                                  bool logKeyLine)
{
    // The row key is opened with WriteRights, unlike in the other categories, and the same handle
    // is handed on to ValueProblem. A row that cannot be opened with these rights is skipped by
    // WalkRows. The true argument makes counting mode add up values, since each value is one item
    // here.
    return WalkRows(engine, name, rows, engine.WriteRights(), true,
                    [&](CategoryWalk& walk, size_t row, const RootRow& table, const RegLocation& at, HKEY key,
                        const KeyCounts& counts) {
                        // Starts over for each row, so the key is named once per row and later
                        // misses in it add just their "Missing" line.
                        bool firstInRow = true;
                        ForEachValueDown(
                            walk, key, counts.values, kLongValueNameChars,
                            std::min<size_t>(counts.longestValueData, kMaxCountedDataBytes),
                            [&](const wchar_t* value, DWORD type, const BYTE* data, DWORD bytes) {
                                walk.Progress();
                                walk.Scanned();
                                // The path under test is the value's name, not its data. The
                                // conditions run from cheap to costly: length and shape first,
                                // then the file test, and LeaveAlone last, so it is consulted just
                                // for a value already proven to be a problem.
                                if (wcslen(value) < kMinPathValueNameChars || !IsPathLike(value) ||
                                    !IsMissingFile(value, table.native) || walk.LeaveAlone(at.root, at.path, value))
                                {
                                    return;
                                }
                                walk.ValueProblem(at.root, at.path, key, value, data, bytes, type);
                                if (firstInRow)
                                {
                                    if (logKeyLine)
                                    {
                                        engine.LogKeyProblem(at.root, at.path.c_str(), nullptr, value);
                                    }
                                    else
                                    {
                                        engine.Log().Print(kKeyLevel, "in Key: %ls\\%ls",
                                                           regtools::GetHKeyName(at.root), at.path.c_str());
                                        engine.Log().Print(kDetailLevel, "Missing: %ls", value);
                                    }
                                    walk.SameRootAsLastLog(row);
                                    firstInRow = false;
                                    return;
                                }
                                engine.Log().Print(kDetailLevel, "Missing: %ls", value);
                            });
                    });
}

// "Key: <root>\<key>", or "Key: ...\<key>" when the previous line named the same row.
void LogKeyLine(CategoryWalk& walk, size_t row, HKEY root, const std::wstring& key, const wchar_t* suffix)
{
    // The root is the mapped one, so a sandbox run prints HKEY_CURRENT_USER and the sandbox path.
    // A second problem in the same row reads like "Key: ...\SOFTWARE\Classes\.xyz".
    const bool same = walk.SameRootAsLastLog(row);
    walk.Engine().Log().Print(kKeyLevel, "Key: %ls\\%ls%ls", same ? L"..." : regtools::GetHKeyName(root), key.c_str(),
                              suffix);
}

// The four tests of a file-type key; the last value text read goes to *lastText.
bool FileTypeIsUsable(RegCleanerEngine& engine, HKEY key, const KeyCounts& counts, bool native, std::wstring* lastText)
{
    // The tests run in turn and the first success ends them. Each text found replaces *lastText,
    // so after a failure it holds the last one tried, or stays empty when the key had none of the
    // three texts.
    const REGSAM rights = engine.ReadRights();
    constexpr size_t kTextChars = 1023;
    if (const auto progId = ReadStringValue(key, nullptr, kTextChars, true); progId && !progId->text.empty())
    {
        *lastText = progId->text;
        // The mask drops kOtherValues: a ProgID whose result is 0x10 gives 0 and does not count,
        // while 0x12 gives 2 through its icon and does.
        if (CheckProgId(engine, rights, progId->text.c_str()) & ProgIdBits::kUsable)
        {
            return true;
        }
    }
    if (const auto type = ReadStringValue(key, L"Content Type", kTextChars, true); type && !type->text.empty())
    {
        *lastText = type->text;
        if (IsKnownContentType(type->text.c_str()))
        {
            return true;
        }
        // The type is not in the known list, so the extension registered for it is tried as a
        // ProgID. Any bit is enough here, including kOtherValues, which the default-value test
        // above masks out.
        if (const std::wstring extension = GetContentTypeExtension(engine, rights, type->text.c_str());
            !extension.empty() && CheckProgId(engine, rights, extension.c_str()) != 0)
        {
            return true;
        }
        // Last way to accept a content type: it leads to a class ID, and that class to an
        // in-process server. A server that cannot be decided counts as present, so the extension
        // is kept.
        if (const std::wstring clsid = GetContentTypeClsid(engine, rights, type->text.c_str()); !clsid.empty())
        {
            const std::wstring server = GetInprocServerOfClsid(engine, rights, clsid.c_str());
            if (!server.empty() && TestProgramReference(server, native, CommandLineForm) != ReferenceMissing)
            {
                return true;
            }
        }
    }
    if (const auto perceived = ReadStringValue(key, L"PerceivedType", kTextChars, true);
        perceived && !perceived->text.empty())
    {
        *lastText = perceived->text;
        if (IsKnownPerceivedType(perceived->text.c_str()))
        {
            return true;
        }
        if (const std::wstring extension = GetContentTypeExtension(engine, rights, perceived->text.c_str());
            !extension.empty() && CheckProgId(engine, rights, extension.c_str()) != 0)
        {
            return true;
        }
    }
    // More than one value keeps the key even when every text in it failed. A key with a dead
    // default value and a dead "Content Type" has two values and stays; one with just the dead
    // default value is reported.
    return counts.values > 1;
}

// The variables that name one user's folders: a machine-wide value that
// uses them means a different folder for every user, so the running user's
// folder proves nothing about the others.
bool NamesPerUserFolder(const std::wstring& text)
{
    static const wchar_t* const variables[] = {L"%LOCALAPPDATA%", L"%APPDATA%", L"%USERPROFILE%",
                                               L"%HOMEPATH%",     L"%TEMP%",    L"%TMP%"};
    return std::any_of(std::begin(variables), std::end(variables), [&](const wchar_t* variable) {
        return regtools::FindTextNoCase(text.c_str(), variable) != nullptr;
    });
}

// An expandable text of a machine row that names a per-user folder cannot be
// judged from this user's session.
bool IsPerUserInMachineRow(const RootRow& table, DWORD type, const std::wstring& text)
{
    // The root comes from the table, not from the mapped location: in a sandbox run the mapped
    // root is HKEY_CURRENT_USER for each row, and machine rows would no longer be recognised.
    // Other types are left out because their percent signs are not expanded.
    return table.root == HKEY_LOCAL_MACHINE && type == REG_EXPAND_SZ && NamesPerUserFolder(text);
}

// The text of a string value as the system reads it: expandable ones expanded.
std::wstring Expanded(DWORD type, const std::wstring& text)
{
    return type == REG_EXPAND_SZ ? ExpandEnvironment(text) : text;
}

// A class has another way to run besides a broken InprocServer32: a TreatAs
// or AutoTreatAs emulation, an AppID that names a service or a remote
// server, or a local server that is not proven missing (a ServerExecutable
// value, or no command in its default value, counts as one).
bool HasOtherServer(RegCleanerEngine& engine, HKEY classKey, bool native)
{
    const REGSAM rights = engine.ReadRights();
    // The presence of either sub-key is enough; its content is not read, so an emulation that
    // points nowhere still keeps the class.
    for (const wchar_t* emulation : {L"TreatAs", L"AutoTreatAs"})
    {
        if (const UniqueKey key = OpenRegKey(classKey, emulation, rights); key)
        {
            return true;
        }
    }
    if (const auto appId = ReadStringValue(classKey, L"AppID", kClassNameChars, false); appId && !appId->text.empty())
    {
        // The AppID may be registered in a different root or view from the class, so the four
        // classes roots are all tried until one shows a service or remote server. Map keeps the
        // lookup inside the sandbox when there is one.
        for (const RootRow& row : ClassesRoots)
        {
            const RegLocation at =
                engine.Locations().Map(row.root, std::wstring(row.path) + L"\\AppID\\" + appId->text);
            const UniqueKey key = OpenRegKey(at.root, at.path, rights);
            if (key && (HasValue(key.Get(), L"LocalService") || HasValue(key.Get(), L"RemoteServerName")))
            {
                return true;
            }
        }
    }
    const UniqueKey local = OpenRegKey(classKey, L"LocalServer32", rights);
    if (!local)
    {
        return false;
    }
    if (HasValue(local.Get(), L"ServerExecutable"))
    {
        return true;
    }
    const auto command = ReadStringValue(local.Get(), nullptr, kComponentDataChars, true);
    // The result is false just when the command was read, is not empty and its program is proven
    // missing. An unreadable command, one that is too long or one that cannot be decided counts as
    // a working server.
    return !command || command->text.empty() ||
           TestProgramReference(command->text, native, CommandLineForm) != ReferenceMissing;
}

} // namespace

// Reports an uninstall entry when the first program named in its UninstallString is proven
// missing. The string is narrowed step by step to a drive path, and each case that leaves nothing
// testable returns early and keeps the entry. The problem recorded is the whole sub-key, not just
// the value.
CategoryOutcome UninstallInvalidProblems(RegCleanerEngine& engine)
{
    return WalkRows(engine, L"UninstallInvalidProblems", UninstallRoots, engine.ReadRights(), false,
                    [&](CategoryWalk& walk, size_t row, const RootRow& table, const RegLocation& at, HKEY key,
                        const KeyCounts& counts) {
                        ForEachSubKeyDown(walk, key, counts.subKeys, kKeyNameChars, [&](const std::wstring& name) {
                            walk.Progress();
                            walk.Scanned();
                            const std::wstring entry = at.path + L"\\" + name;
                            // Read without expansion because the per-user test below needs both
                            // the stored type and the variable names. Expansion follows once that
                            // test has passed.
                            const auto uninstall = ReadStringValue(key, name.c_str(), L"UninstallString",
                                                                   engine.ReadRights(), kUninstallStringChars, false);
                            if (!uninstall || IsPerUserInMachineRow(table, uninstall->type, uninstall->text))
                            {
                                return;
                            }
                            const std::wstring text = Expanded(uninstall->type, uninstall->text);
                            // Expansion can lengthen the text past the limit that held for the
                            // stored form, so it is measured again.
                            if (text.size() > kUninstallStringChars)
                            {
                                return;
                            }
                            const size_t colon = text.find(L":\\");
                            if (colon == std::wstring::npos || colon == 0)
                            {
                                return; // "MsiExec.exe /X{...}": nothing on disk to test
                            }
                            std::wstring part = text.substr(colon - 1);
                            // "C:\Windows\rundll32.exe C:\x.dll,..." tests its first program.
                            if (const size_t second = part.find(L":\\", 3); second != std::wstring::npos)
                            {
                                part.resize(second - 1);
                            }
                            for (const wchar_t* extension : {L".exe,", L".dll,"})
                            {
                                if (const wchar_t* hit = regtools::FindTextNoCase(part.c_str(), extension))
                                {
                                    // The 4 keeps the extension and drops its comma: in
                                    // "C:\App\a.dll,Entry" the hit is at 8, so 12 characters
                                    // remain, "C:\App\a.dll".
                                    part.resize(static_cast<size_t>(hit - part.c_str()) + 4);
                                }
                            }
                            if (const size_t blankComma = part.find(L" ,"); blankComma != std::wstring::npos)
                            {
                                part.resize(blankComma);
                            }
                            // CommandLineForm is needed because arguments or a closing quote may
                            // still follow the program. With this form the test can also succeed
                            // on the text cut after its ".exe" or ".dll".
                            if (TestProgramReference(part, table.native, CommandLineForm) != ReferenceMissing ||
                                walk.LeaveAlone(at.root, entry, nullptr))
                            {
                                return;
                            }
                            walk.KeyProblem(at.root, entry, engine.ReadRights());
                            // A null root stands for the same row as the line before. The log gets
                            // the full expanded text, not the shortened part that was tested, so
                            // the reader sees the whole command.
                            engine.LogKeyProblem(walk.SameRootAsLastLog(row) ? nullptr : at.root, entry.c_str(),
                                                 L"UninstallString", text.c_str());
                        });
                    });
}

CategoryOutcome SharedDllMissingProblems(RegCleanerEngine& engine)
{
    // The value names are the DLL paths and the data is their use count, so the names are tested
    // and the data is just passed along with the problem. The true argument logs the first miss of
    // a row through LogKeyProblem.
    return MissingPathValues(engine, L"SharedDllMissingProblems", SharedDllRoots, true);
}

// Reports extension keys directly below the classes roots that have no sub-keys and for which
// FileTypeIsUsable finds no use. The root's other sub-keys, such as ProgIDs, are stepped over.
CategoryOutcome UnusedFileTypeExtensions(RegCleanerEngine& engine)
{
    return WalkRows(engine, L"UnusedFileTypeExtensions", ClassesRoots, engine.ReadRights(), false,
                    [&](CategoryWalk& walk, size_t row, const RootRow& table, const RegLocation& at, HKEY key,
                        const KeyCounts& counts) {
                        ForEachSubKeyDown(walk, key, counts.subKeys, kKeyNameChars, [&](const std::wstring& name) {
                            // Called before the dot test because counting mode added up all
                            // sub-keys of the root, not just the extensions. Scanned comes after
                            // it and counts real candidates.
                            walk.Progress();
                            if (name.empty() || name[0] != L'.')
                            {
                                return;
                            }
                            walk.Scanned();
                            const std::wstring entry = at.path + L"\\" + name;
                            const UniqueKey extension = OpenRegKey(at.root, entry, engine.ReadRights());
                            const auto extensionCounts = QueryKeyCounts(extension.Get());
                            // A key with sub-keys (ShellNew, OpenWithProgids) is somebody's record.
                            if (!extensionCounts || extensionCounts->subKeys > 0)
                            {
                                return;
                            }
                            std::wstring lastText;
                            // The abort check must follow the usability test: once the abort flag
                            // is set the lookups answer "not found", so a good extension would
                            // look unused and be reported.
                            if (FileTypeIsUsable(engine, extension.Get(), *extensionCounts, table.native, &lastText) ||
                                walk.Aborted() || walk.LeaveAlone(at.root, entry, nullptr))
                            {
                                return;
                            }
                            walk.KeyProblem(at.root, entry, engine.ReadRights());
                            LogKeyLine(walk, row, at.root, entry, L"");
                            if (lastText.empty())
                            {
                                engine.Log().Print(kDetailLevel, "Missing Default Value");
                            }
                            else
                            {
                                engine.Log().Print(kDetailLevel, "Missing valid: %ls", lastText.c_str());
                            }
                        });
                    });
}

// Reports Explorer's per-extension records in which no valid program was found. The row's native
// flag is not used, so that parameter stays unnamed.
CategoryOutcome UnusedExplorerFileExtensions(RegCleanerEngine& engine)
{
    return WalkRows(
        engine, L"UnusedExplorerFileExtensions", ExplorerFileExtRoots, engine.ReadRights(), false,
        [&](CategoryWalk& walk, size_t row, const RootRow&, const RegLocation& at, HKEY key, const KeyCounts& counts) {
            ForEachSubKeyDown(walk, key, counts.subKeys, kKeyNameChars, [&](const std::wstring& name) {
                walk.Progress();
                // A lone "." has no extension text and is skipped; the shortest name tested is a
                // dot and one character.
                if (name.size() < 2 || name[0] != L'.')
                {
                    return;
                }
                walk.Scanned();
                const std::wstring entry = at.path + L"\\" + name;
                // Just the valid bit decides. A record with good and bad programs gives 3 and
                // stays, while 2 (bad ones only) and 0 (none found) are both problems. The abort
                // check comes afterwards because an interrupted test also answers 0.
                if ((CheckExplorerFileExt(engine, at.root, engine.ReadRights(), entry.c_str()) & kValidProgramFound) ||
                    walk.Aborted() || walk.LeaveAlone(at.root, entry, nullptr))
                {
                    return;
                }
                walk.KeyProblem(at.root, entry, engine.ReadRights());
                LogKeyLine(walk, row, at.root, entry, L"");
                engine.Log().Print(kDetailLevel, "Unused FileExt: \"%ls\"", name.c_str());
            });
        });
}

CategoryOutcome InstallerFolderEmptyProblems(RegCleanerEngine& engine)
{
    // The value names are folder paths here. The false argument logs the first miss as an "in Key"
    // line followed by a "Missing" line.
    return MissingPathValues(engine, L"InstallerFolderEmptyProblems", InstallerFolderRoots, false);
}

// Walks two levels deeper than the other categories, through each user's Components key to the
// single components, which is why it does not use WalkRows: the items to count are the sub-keys of
// each Components key, not those of the row. The values of a component are gathered first and
// judged together, since the outcome is either the whole key or separate values.
CategoryOutcome InstallerUserDataProblems(RegCleanerEngine& engine)
{
    CategoryWalk walk(engine, L"InstallerUserDataProblems");
    if (!walk.Begin())
    {
        return {};
    }
    const REGSAM rights = engine.ReadRights();
    for (size_t row = 0; row < std::size(InstallerUserDataRoots) && !walk.Aborted(); ++row)
    {
        const RootRow& table = InstallerUserDataRoots[row];
        const RegLocation at = walk.Map(table);
        const UniqueKey users = OpenRegKey(at.root, at.path, rights);
        const auto userCounts = QueryKeyCounts(users.Get());
        if (!userCounts)
        {
            continue;
        }
        // This level runs in counting mode too, because the total is known only after each user's
        // Components key has been opened.
        ForEachSubKeyDown(walk, users.Get(), userCounts->subKeys, kKeyNameChars, [&](const std::wstring& user) {
            const std::wstring componentsPath = at.path + L"\\" + user + L"\\Components";
            const UniqueKey components = OpenRegKey(at.root, componentsPath, rights);
            const auto componentCounts = QueryKeyCounts(components.Get());
            if (!componentCounts)
            {
                return;
            }
            if (walk.Counting())
            {
                walk.AddToKeyCount(componentCounts->subKeys);
                return;
            }
            ForEachSubKeyDown(
                walk, components.Get(), componentCounts->subKeys, kKeyNameChars, [&](const std::wstring& component) {
                    walk.Progress();
                    const std::wstring entry = componentsPath + L"\\" + component;
                    const UniqueKey key = OpenRegKey(at.root, entry, rights);
                    const auto counts = QueryKeyCounts(key.Get());
                    if (!counts)
                    {
                        return;
                    }
                    // One value per product that uses the component: a value
                    // whose file is gone belongs to that product alone.
                    struct Missing
                    {
                        std::wstring name;
                        std::wstring data;
                        DWORD type;
                        std::vector<BYTE> bytes;
                    };
                    std::vector<Missing> missing;
                    // Counts the values actually handed over, including those not tested, so that
                    // it can be compared with the hits and with the number the key reported.
                    DWORD values = 0;
                    ForEachValueDown(walk, key.Get(), counts->values, kComponentValueNameChars,
                                     std::min<size_t>(counts->longestValueData, kComponentDataChars * sizeof(wchar_t)),
                                     [&](const wchar_t* name, DWORD type, const BYTE* data, DWORD bytes) {
                                         ++values;
                                         walk.Scanned();
                                         const auto* text = reinterpret_cast<const wchar_t*>(data);
                                         // The unnamed default value is counted but cannot become
                                         // a miss. A component that has one therefore never goes
                                         // as a whole; its dead values are handled one by one.
                                         if ((type != REG_SZ && type != REG_EXPAND_SZ) || !*name ||
                                             bytes < kMinPathDataBytes || !*text ||
                                             IsPerUserInMachineRow(table, type, text) || !IsPathLike(text) ||
                                             !IsMissingFile(text, table.native))
                                         {
                                             return;
                                         }
                                         // Name and data are copied, bytes included, because the
                                         // decision falls after the enumeration, when the pointers
                                         // passed to this callback can no longer be relied on.
                                         missing.push_back({name, text, type, std::vector<BYTE>(data, data + bytes)});
                                     });
                    // After an abort just part of the values may have been seen, which is not
                    // enough to decide about the key.
                    if (missing.empty() || walk.Aborted())
                    {
                        return;
                    }
                    auto logMissing = [&](const Missing& value) {
                        const bool same = walk.SameRootAsLastLog(row);
                        engine.Log().Print(kKeyLevel, "Key: %ls\\%ls - Value: %ls",
                                           same ? L"." : regtools::GetHKeyName(at.root), entry.c_str(),
                                           value.name.c_str());
                        engine.Log().Print(kDetailLevel, "Missing: %ls", value.data.c_str());
                    };
                    // The component goes only when none of its values resolves
                    // and none is black-listed; a listed one keeps the key, and
                    // the others go one by one.
                    if (missing.size() == values && missing.size() == counts->values &&
                        !walk.ListedInside(at.root, entry))
                    {
                        if (!walk.LeaveAlone(at.root, entry, nullptr))
                        {
                            walk.KeyProblem(at.root, entry, rights);
                            logMissing(missing.front());
                        }
                        // Returns even when LeaveAlone kept the key, so a component that is left
                        // alone does not lose its values one by one instead.
                        return;
                    }
                    for (const Missing& value : missing)
                    {
                        if (walk.LeaveAlone(at.root, entry, value.name.c_str()))
                        {
                            continue;
                        }
                        // No open handle is passed, unlike in MissingPathValues: the key was
                        // opened here with read rights, and the problem is described by root and
                        // path.
                        walk.ValueProblem(at.root, entry, nullptr, value.name.c_str(), value.bytes.data(),
                                          static_cast<DWORD>(value.bytes.size()), value.type);
                        logMissing(value);
                    }
                });
        });
    }
    return walk.End();
}

// Reports a class whose InprocServer32 file is proven missing and that has no other way to run.
// Classes without that sub-key are passed over after their Progress call and do not count as
// scanned.
CategoryOutcome InprocServer32Problems(RegCleanerEngine& engine)
{
    return WalkRows(engine, L"InprocServer32Problems", ClassIdRoots, engine.ReadRights(), false,
                    [&](CategoryWalk& walk, size_t row, const RootRow& table, const RegLocation& at, HKEY key,
                        const KeyCounts& counts) {
                        ForEachSubKeyDown(walk, key, counts.subKeys, kClassNameChars, [&](const std::wstring& name) {
                            walk.Progress();
                            const std::wstring entry = at.path + L"\\" + name;
                            const std::wstring serverKey = entry + L"\\InprocServer32";
                            const UniqueKey server = OpenRegKey(at.root, serverKey, engine.ReadRights());
                            if (!server)
                            {
                                return;
                            }
                            walk.Scanned();
                            // Read unexpanded for the same reason as the uninstall string: the
                            // per-user test has to see the variables. Four bytes or fewer hold at
                            // most one character and its terminator, too little for a path.
                            const auto raw = ReadStringValue(server.Get(), nullptr, kComponentDataChars, false);
                            if (!raw || raw->bytes <= 4 || raw->text.empty() ||
                                (raw->type != REG_SZ && raw->type != REG_EXPAND_SZ && raw->type != REG_MULTI_SZ) ||
                                IsPerUserInMachineRow(table, raw->type, raw->text))
                            {
                                return;
                            }
                            const std::wstring path = Expanded(raw->type, raw->text);
                            if (path.empty() || !IsPathLike(path.c_str()) || !IsMissingFile(path, table.native))
                            {
                                return;
                            }
                            // Opened this late because few classes get here; most of the cost of
                            // HasOtherServer, with its lookups in several roots, is spared for
                            // classes whose file exists.
                            const UniqueKey classKey = OpenRegKey(at.root, entry, engine.ReadRights());
                            if (HasOtherServer(engine, classKey.Get(), table.native) || walk.Aborted() ||
                                walk.LeaveAlone(at.root, entry, nullptr))
                            {
                                return;
                            }
                            // The problem covers the whole class key, while the log line below
                            // names its InprocServer32 sub-key, where the dead path was found.
                            walk.KeyProblem(at.root, entry, engine.ReadRights());
                            LogKeyLine(walk, row, at.root, serverKey, L" - Value: (default)");
                            engine.Log().Print(kDetailLevel, "Missing: %ls", path.c_str());
                        });
                    });
}

} // namespace regscrub
