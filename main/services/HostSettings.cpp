/*
 * Reads and writes single ini values and gives the program's own file name; the integer read and
 * the write both settle their file through HostInstallCfg.
 */
#include "main/services/HostSettings.h"

#include "foundation/paths/HostFiles.h"
#include "foundation/paths/InstallConfig.h"

#include <windows.h>

#include <cwchar>

namespace
{
KvString HostInstallCfg(const KvString& file)
{
    if (!file.IsEmpty())
        return file;
    // Joined without a separator, so the folder has to end in a backslash.
    return KvString(GetHostProgramFolder().GetString()) + L"install.cfg";
}
} // namespace

KvString GetRemoteServerIp()
{
    return ReadInstallCfgString(L"Remote", L"ServerIP", L"");
}

int ReadInstallCfgInt(const KvString& section, const KvString& key, int defaultValue, const KvString& file)
{
    // The API returns an unsigned number; the cast brings a default of -1 back from 0xFFFFFFFF.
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
    // A path without a backslash is taken whole as the file name.
    return KvString(slash ? slash + 1 : path.GetString());
}
