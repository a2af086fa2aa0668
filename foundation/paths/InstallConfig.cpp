#include "foundation/paths/InstallConfig.h"

#include "foundation/files/IniFileWrite.h"

#include "foundation/paths/FileExistence.h"
#include "foundation/paths/LocalizedTexts.h"
#include "foundation/paths/ModulePaths.h"

#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/DataFolderDoor.h"

#include <string>
#include <vector>

using KvOSAL::IsExistingFile;
using KvOSAL::KvFolderId;
using KvOSAL::KvPath;

namespace
{
constexpr DWORD kFirstIniBuffer = 255;
// A value longer than this is cut rather than read into ever larger buffers.
constexpr DWORD kLongestIniValue = 1u << 22;
constexpr int kInstallCfgLevelsAboveModule = 2;

constexpr wchar_t kInstallCfg[] = L"install.cfg";
constexpr wchar_t kProductCfg[] = L"product.cfg";
constexpr wchar_t kUninstallList[] = L"ToBeUninstalled.dat";

KvPath BesideFile(const KvString& file, const wchar_t* name)
{
    KvPath path(file);
    path.SetFileName(name);
    return path;
}

bool IsRelativePath(const KvString& path)
{
    const wchar_t* text = path.GetString();
    return !(text[0] && text[1] == L':') && text[0] != L'\\' && text[0] != L'/';
}

// The private-profile calls look for a relative file in the Windows folder,
// so the list file is always given a full path: beside the user's files, a
// relative folder below the program folder, no folder at all in the
// temporary folder (where the trace log then goes too).
KvString UninstallListPath()
{
    KvString folder = ReadInstallCfgString(L"install", L"UserContentPath", L"");
    if (folder.IsEmpty())
        folder = KvPath(KvFolderId::Temp).GetPathString();
    else if (IsRelativePath(folder))
        folder = KvPath(KvFolderId::ProgramFolder).GetPathString() + folder;
    const wchar_t last = folder.IsEmpty() ? 0 : folder.GetString()[folder.GetLength() - 1];
    if (last != L'\\' && last != L'/')
        folder += L'\\';
    return folder + kUninstallList;
}
} // namespace

int ReadIniInt(const KvString& section, const KvString& key, int defaultValue, const KvString& file)
{
    return static_cast<int>(
        GetPrivateProfileIntW(section.GetString(), key.GetString(), defaultValue, file.GetString()));
}

KvString ReadIniString(const KvString& section, const KvString& key, const KvString& defaultValue, const KvString& file)
{
    std::vector<wchar_t> buffer(kFirstIniBuffer);
    for (;;)
    {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD length = GetPrivateProfileStringW(section.GetString(), key.GetString(), defaultValue.GetString(),
                                                      buffer.data(), size, file.GetString());
        // size - 1 characters: the value filled the buffer and may be cut.
        if (length != size - 1 || size >= kLongestIniValue)
            return KvString(buffer.data());
        buffer.assign(static_cast<size_t>(size) * 2, L'\0');
    }
}

bool WriteIniString(const KvString& section, const KvString& key, const KvString& value, const KvString& file)
{
    IniFileWrite ini(file.GetString());
    ini.Set(section.GetString(), key.GetString(), value.GetString());
    return ini.Save();
}

KvString ReadInstallCfgString(const KvString& section, const KvString& key, const KvString& defaultValue)
{
    return ReadIniString(section, key, defaultValue, GetInstallCfgPath().GetPathString());
}

KvPath GetInstallCfgPath()
{
    const KvString program = GetProgramFilePath();
    if (!program.IsEmpty())
    {
        const KvPath besideProgram = BesideFile(program, kInstallCfg);
        if (IsExistingFile(besideProgram.GetPathString()))
            return besideProgram;
    }

    KvPath path = BesideFile(GetOwnModulePath(), kInstallCfg);
    // A module lives in modules\<Name>\ (or products\<Name>\) below the installation.
    for (int level = 0; level < kInstallCfgLevelsAboveModule && !IsExistingFile(path.GetPathString()); ++level)
    {
        if (!path.MoveToParent())
            break;
    }
    return path;
}

KvPath GetProductConfigPath()
{
    // Kept as plain text: a static of the string class could outlive its pools at exit.
    static const std::wstring productConfig = [] {
        KvPath path = BesideFile(GetProgramFilePath(), kProductCfg);
        (void)LocalizeFilePath(path);
        if (!IsExistingFile(path.GetPathString()))
            path.SetFileName(kInstallCfg);
        return std::wstring(path.GetPath());
    }();
    return KvPath(productConfig.c_str());
}

KvString GetServiceChannelName()
{
    return ReadInstallCfgString(L"ipc", L"ServiceChannelName", L"");
}

KvPath GetGrafixImagePath()
{
    KvPath path(KvFolderId::ProgramFolder, L"grafix");
    path.SetFileName(L"all.png");
    if (!IsExistingFile(path.GetPathString()))
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR: Can not find all.png in %ls", path.GetPath());
    return path;
}

void RegisterFileForUninstall(const KvPath& file)
{
    const KvString& key = file.GetPathString();
    if (key.IsEmpty())
    {
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR: No file given to register for uninstall");
        return;
    }
    const KvString list = UninstallListPath();
    // The list is the first file in a user folder that may not exist yet.
    const KvString folder = KvPath(list).GetFolder();
    if (!KvOSAL::IsExistingFolder(folder))
        (void)MakeOneFolder(folder.GetString());
    if (!ReadIniString(L"uninstall", key, L"", list).IsEmpty())
    {
        CrashHandlerTraceW(TraceLevel::kDetail, L"File already registered for uninstall: %ls", key.GetString());
        return;
    }
    if (WriteIniString(L"uninstall", key, L"1", list))
        CrashHandlerTraceW(TraceLevel::kDetail, L"File registered for uninstall: %ls", key.GetString());
    else
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR: Can not register %ls for uninstall in %ls (error %lu)",
                           key.GetString(), list.GetString(), GetLastError());
}
