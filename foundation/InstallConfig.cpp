/*
 * Reads a setting from the install.cfg in the folder of the running executable, also when the
 * caller is a DLL.
 */
#include "InstallConfig.h"

#include <windows.h>

#include <string>
#include <vector>

namespace
{
constexpr DWORD kLongPath = 32780;

KvString InstallCfgBesideProgram()
{
    std::vector<wchar_t> path(kLongPath);
    std::wstring file(path.data(), GetModuleFileNameW(nullptr, path.data(), kLongPath));
    // "C:\App\host.exe" becomes "C:\App\install.cfg"; without a backslash npos + 1 is 0, leaving
    // the bare file name.
    file = file.substr(0, file.find_last_of(L'\\') + 1) + L"install.cfg";
    return KvString(file.c_str());
}
} // namespace

KvString GetServiceChannelName()
{
    std::vector<wchar_t> value(kLongPath);
    GetPrivateProfileStringW(L"ipc", L"ServiceChannelName", L"", value.data(), kLongPath,
                             InstallCfgBesideProgram().GetString());
    return KvString(value.data());
}
