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
    const std::wstring file = folder + kVidaRaridSettingsFolder + L"\\settings.xml";
    // The programs that ask first make the data folder (with its access list) when it is missing.
    FolderBelow made;
    (void)made.MakeWithBase(folder, kVidaRaridSettingsFolder);
    return file;
}

bool HoldVidaRaridSettingsFolder(const std::wstring& settingsFile, FolderBelow& held)
{
    const size_t slash = settingsFile.find_last_of(L'\\');
    if (slash == std::wstring::npos)
        return false;
    const std::wstring folder = settingsFile.substr(0, slash);
    const size_t above = folder.find_last_of(L'\\');
    if (above != std::wstring::npos && _wcsicmp(folder.c_str() + above + 1, kVidaRaridSettingsFolder) == 0)
    {
        // A drive's root keeps its backslash: "C:" alone names a folder of the drive's own.
        const std::wstring base = folder.substr(0, above == 2 && folder[1] == L':' ? above + 1 : above);
        return held.Make(base, kVidaRaridSettingsFolder);
    }
    return held.Make(folder, L"");
}

void SetVidaRaridFlag(SimpleXMLElement& task, const wchar_t* name, bool on)
{
    SimpleXMLElement* flag = task.FindChild(name);
    if (flag != nullptr && flag->GetChildCount() > 0)
        flag->Clear();
    task.AddChild(name, on ? 1 : 0, true);
}
