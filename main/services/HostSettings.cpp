#include "main/services/HostSettings.h"

#include "foundation/paths/FileExistence.h"
#include "foundation/paths/HostFiles.h"
#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/KvPath.h"
#include "foundation/paths/PathCanonical.h"

#include <windows.h>

#include <cwchar>

using KvOSAL::KvFolderId;
using KvOSAL::KvPath;

namespace
{
constexpr wchar_t kDefaultRegKey[] = L"Altivo";
constexpr wchar_t kIniExtension[] = L"ini";

KvString HostInstallCfg(const KvString& file)
{
    if (!file.IsEmpty())
        return file;
    return KvString(GetHostProgramFolder().GetString()) + L"install.cfg";
}

// A folder text without a drive lies below the program folder.
KvString BelowProgramFolder(const KvString& folder)
{
    KvPath path(folder);
    if (folder.IsEmpty() || !path.HasNoDrive())
        return folder;
    KvString joined = KvString(GetHostProgramFolder().GetString()) + folder;
    KvPath::CollapseDoubleBackslashes(joined);
    KvPath combined(joined);
    combined.SetDirectory(KvOSAL::CanonicalizeDirectoryText(combined.GetDirectory()));
    return combined.GetPathString();
}
} // namespace

KvString GetMainIniPath()
{
    const KvString configured = ReadInstallCfgString(L"install", L"MainIniPath", L"");
    if (!configured.IsEmpty())
    {
        const KvString path = BelowProgramFolder(configured);
        if (KvOSAL::IsExistingFolder(KvPath(path).GetFolder()))
            return path;
    }

    KvString folder = BelowProgramFolder(ReadInstallCfgString(L"install", L"UserContentPath", L""));
    if (folder.IsEmpty() || !KvOSAL::IsExistingFolder(folder))
        folder = KvPath(KvFolderId::Temp).GetPathString();
    KvString text = folder + L"\\" + ReadInstallCfgString(L"install", L"RegKey", kDefaultRegKey) + L"." + kIniExtension;
    KvPath::CollapseDoubleBackslashes(text);
    return text;
}

KvString GetRemoteServerIp()
{
    return ReadInstallCfgString(L"Remote", L"ServerIP", L"");
}

int ReadInstallCfgInt(const KvString& section, const KvString& key, int defaultValue, const KvString& file)
{
    return static_cast<int>(
        GetPrivateProfileIntW(section.GetString(), key.GetString(), defaultValue, HostInstallCfg(file).GetString()));
}

bool WriteHostInstallCfgValue(const KvString& section, const KvString& key, const KvString& value, const KvString& file)
{
    return WriteIniString(section, key, value, HostInstallCfg(file));
}

KvString GetHostProgramFileName()
{
    const CString path = GetHostProgramPath();
    const wchar_t* slash = wcsrchr(path.GetString(), L'\\');
    return KvString(slash ? slash + 1 : path.GetString());
}
