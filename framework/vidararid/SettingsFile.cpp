#include "framework/vidararid/SettingsFile.h"

#include "foundation/paths/InstallConfig.h"

#include <windows.h>

std::wstring VidaRaridSettingsFile()
{
    std::wstring folder = ReadInstallCfgString(L"install", L"UserContentPath").GetString();
    if (folder.empty())
    {
        wchar_t temp[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH + 1, temp);
        folder = temp;
    }
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    folder += L"VidaZuzevUdiruvCheckModule\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder + L"settings.xml";
}
