/*
 * Reads the service addresses and the content folder from install.cfg and derives the path of
 * style.xml from that of the grafix image.
 */
#include "foundation/system/ServiceSettings.h"

#include "foundation/paths/HostFiles.h"
#include "foundation/paths/InstallConfig.h"

KvString GetServiceAddress()
{
    return ReadInstallCfgString(L"Remote", L"ServiceAddress");
}

KvString GetServiceAddressV6()
{
    return ReadInstallCfgString(L"Remote", L"ServiceAddressV6");
}

KvOSAL::KvPath GetUserContentPath()
{
    return KvOSAL::KvPath(ReadInstallCfgString(L"install", L"UserContentPath"));
}

KvString GetUserContentFolder()
{
    KvString folder = ReadInstallCfgString(L"install", L"UserContentPath");
    // Emptiness is tested first, so a missing value never reaches the drive check.
    if (folder.IsEmpty())
        folder = KvOSAL::KvPath(KvOSAL::KvFolderId::Temp).GetPath();
    else if (KvOSAL::KvPath::HasNoDriveText(folder))
        folder = KvString(GetHostProgramFolder().GetString()) + folder;
    KvOSAL::AddTrailingBackslash(folder);
    return folder;
}

KvOSAL::KvPath GetStyleXmlPath()
{
    KvOSAL::KvPath path = GetGrafixImagePath();
    // Replaces only the file name and so keeps the image's folder.
    path.SetFileName(L"style.xml");
    return path;
}
