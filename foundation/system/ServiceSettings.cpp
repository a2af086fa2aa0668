#include "foundation/system/ServiceSettings.h"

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

KvOSAL::KvPath GetStyleXmlPath()
{
    KvOSAL::KvPath path = GetGrafixImagePath();
    path.SetFileName(L"style.xml");
    return path;
}
