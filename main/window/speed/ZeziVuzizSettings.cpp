/*
 * Keeps four on/off settings in a small XML file below the user content folder. Loading starts
 * from the presets and overwrites those the file contains, so it always returns a usable set.
 * Saving refuses links, copies the existing file aside, writes a new one and then registers file
 * and folder for uninstall. Both start from ZeziVuzizSettingsPath, whose empty result means there
 * is no usable folder.
 */
#include "main/window/speed/ZeziVuzizSettings.h"

#include "foundation/paths/FileReplace.h"

#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/KvPath.h"
#include "foundation/xml/SimpleXMLElement.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/DataFolderDoor.h"

#include <windows.h>

#include <shlwapi.h>

namespace
{
constexpr wchar_t kServices[] = L"Services";
constexpr wchar_t kProcesses[] = L"Processes";
constexpr wchar_t kPriority[] = L"Priority";
constexpr wchar_t kPowerScheme[] = L"PowerScheme";

// Adds the separator only where it is missing, so "C:\Data" and "C:\Data\" both give
// "C:\Data\ZeziVuzizModule".
std::wstring FolderOf(const KvString& userContentPath)
{
    std::wstring folder = userContentPath.GetString();
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    return folder + ZeziVuzizSettingsFile::kFolder;
}

// A path that does not exist counts as no link, which lets the first save go ahead.
bool IsLink(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A failure is only traced; the load or save that follows finds out whether the folder can be
// used.
void EnsureFolder(const std::wstring& folder)
{
    if (GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES && !MakeOneFolder(folder.c_str()))
        CrashHandlerTraceW(TraceLevel::kError, L"EXE ### ZEZIVUZIZ - ERROR could not create %ls (%lu)", folder.c_str(),
                           GetLastError());
}

// Leaves the value untouched when the child is missing, so the caller's preset survives.
void ReadChild(SimpleXMLElement& root, const wchar_t* name, bool& value)
{
    if (SimpleXMLElement* child = root.FindChild(name))
        value = child->GetValueBool();
}
} // namespace

KvString ZeziVuzizSettingsPath(const KvString& userContentPath)
{
    if (userContentPath.IsEmpty() || PathIsRelativeW(userContentPath.GetString()))
        return KvString();
    return (FolderOf(userContentPath) + L"\\" + ZeziVuzizSettingsFile::kFileName).c_str();
}

ZeziVuzizSettings LoadZeziVuzizSettings(const KvString& userContentPath)
{
    ZeziVuzizSettings settings;
    const KvString path = ZeziVuzizSettingsPath(userContentPath);
    if (path.IsEmpty())
    {
        CrashHandlerTraceW(TraceLevel::kError, L"EXE ### ZEZIVUZIZ - no user content folder: the presets are shown");
        return settings;
    }
    const std::wstring folder = FolderOf(userContentPath);
    // Creating the folder is skipped for a link, but the file is still read through it; saving is
    // stricter.
    if (!IsLink(folder))
        EnsureFolder(folder);
    SimpleXMLElement root;
    if (!root.LoadFromFile(path.GetString()))
        return settings;
    ReadChild(root, kServices, settings.services);
    ReadChild(root, kProcesses, settings.processes);
    ReadChild(root, kPriority, settings.priority);
    ReadChild(root, kPowerScheme, settings.powerScheme);
    return settings;
}

bool SaveZeziVuzizSettings(const KvString& userContentPath, const ZeziVuzizSettings& settings)
{
    const KvString path = ZeziVuzizSettingsPath(userContentPath);
    if (path.IsEmpty())
    {
        CrashHandlerTraceW(TraceLevel::kError,
                           L"EXE ### ZEZIVUZIZ - ERROR no user content folder: the settings were not written");
        return false;
    }
    const std::wstring folder = FolderOf(userContentPath);
    // Both levels are tested before anything is created or copied, since a link at either one
    // would send the write elsewhere.
    if (IsLink(folder) || IsLink(path.GetString()))
    {
        CrashHandlerTraceW(TraceLevel::kError,
                           L"EXE ### ZEZIVUZIZ - ERROR %ls is a link: the settings were not written", path.GetString());
        return false;
    }
    EnsureFolder(folder);
    // A first save has no file to keep. Later, a failed copy stops the save while the existing
    // file is still intact.
    if (GetFileAttributesW(path.GetString()) != INVALID_FILE_ATTRIBUTES)
    {
        const std::wstring backup = folder + L"\\" + ZeziVuzizSettingsFile::kBackupName;
        if (!CopyFileContents(path.GetString(), backup))
        {
            CrashHandlerTraceW(TraceLevel::kError, L"EXE ### ZEZIVUZIZ - ERROR no backup of %ls (%lu): not written",
                               path.GetString(), GetLastError());
            return false;
        }
    }
    // The tree is built from nothing, so children of the old file other than these four are not
    // carried over.
    SimpleXMLElement root;
    (void)root.AddChild(kServices, settings.services);
    (void)root.AddChild(kProcesses, settings.processes);
    (void)root.AddChild(kPriority, settings.priority);
    (void)root.AddChild(kPowerScheme, settings.powerScheme);
    if (!root.SaveToFile(path.GetString()))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"EXE ### ZEZIVUZIZ - ERROR could not write %ls", path.GetString());
        return false;
    }
    // Reached only after a successful write, so a failed save registers nothing.
    RegisterFileForUninstall(KvOSAL::KvPath(path));
    RegisterFileForUninstall(KvOSAL::KvPath(folder.c_str()));
    return true;
}
