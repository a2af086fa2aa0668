// The module object of the test copy of Hivetidy.dll (the module's own
// sources, built into testdata\Hivetidy). Read from the environment when the
// object is made, each naming a key below HKEY_CURRENT_USER or a number:
//   ALTIVO_HIVETIDY_HIVELIST   the hive list (absent: the system's own)
//   ALTIVO_HIVETIDY_SETTINGS   the key of VOREVUREZ_TIME, _RES and _LASTSOLVE
//   ALTIVO_HIVETIDY_UPDATE     the mirror of SOFTWARE whose Windows Update values are read
//   ALTIVO_HIVETIDY_LOCKOUT    the lockout's name
//   ALTIVO_HIVETIDY_NOW, _HOUR, _BOOT   the clock in seconds, the hour number, the boot signature
//   ALTIVO_HIVETIDY_SYSTEMKEY  the key standing in for SYSTEM (Session Manager, Select, MountedDevices)
//   ALTIVO_HIVETIDY_SYSTEMDIR, _WINDIR   the folders standing in for System32 and the Windows folder
//   ALTIVO_HIVETIDY_TASK       the follow-up job's name
// Without them the boot-time set-up reaches only places that do not exist, never the prefix's own;
//   ALTIVO_HIVETIDY_MACHINE=1  the machine's own places (only in a throw-away prefix)
// The information box prints "box: <caption>|<text>" instead of showing.
#include "modules/hivetidy/module/HivetidyCheckModule.h"

#include "framework/include/ModuleExports.h"
#include "framework/module/ModuleInstance.h"

#include <cstdio>
#include <string>

namespace
{
std::wstring Environment(const wchar_t* name)
{
    wchar_t value[1024] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, static_cast<DWORD>(std::size(value)));
    return length > 0 && length < std::size(value) ? std::wstring(value, length) : std::wstring();
}

std::function<int64_t()> NumberFrom(const wchar_t* name)
{
    const std::wstring text = Environment(name);
    if (text.empty())
        return {};
    const int64_t value = _wtoi64(text.c_str());
    return [value] { return value; };
}

void PrintBox(const std::wstring& text, const std::wstring& caption)
{
    std::wstring line = text;
    for (wchar_t& c : line)
        if (c == L'\n')
            c = L'|';
    std::printf("box: %ls|%ls\n", caption.c_str(), line.c_str());
    std::fflush(stdout);
}
} // namespace

IModule* NewModule()
{
    hivetidy::ModuleSeams seams;
    const std::wstring hiveList = Environment(L"ALTIVO_HIVETIDY_HIVELIST");
    if (!hiveList.empty())
    {
        seams.engine.hiveListRoot = HKEY_CURRENT_USER;
        seams.engine.hiveListKey = hiveList;
    }
    seams.engine.lockoutName = Environment(L"ALTIVO_HIVETIDY_LOCKOUT");
    seams.engine.bootSignature = NumberFrom(L"ALTIVO_HIVETIDY_BOOT");
    seams.settingsRoot = HKEY_CURRENT_USER;
    seams.settingsKey = Environment(L"ALTIVO_HIVETIDY_SETTINGS");
    seams.updateRoot = HKEY_CURRENT_USER;
    seams.updateSoftwareKey = Environment(L"ALTIVO_HIVETIDY_UPDATE");
    seams.nowSeconds = NumberFrom(L"ALTIVO_HIVETIDY_NOW");
    seams.hourNumber = NumberFrom(L"ALTIVO_HIVETIDY_HOUR");
    seams.showInformation = PrintBox;
    seams.resolvePauseMs = 0;
    seams.resolveWaitMs = 0;
    if (Environment(L"ALTIVO_HIVETIDY_MACHINE") == L"1")
        return ModuleInstance::Shared<hivetidy::CHivetidyCheckModule>(seams);
    const std::wstring systemKey = Environment(L"ALTIVO_HIVETIDY_SYSTEMKEY");
    seams.engine.systemRoot = HKEY_CURRENT_USER;
    seams.engine.systemKey = systemKey.empty() ? L"Software\\AltivoTests\\no SYSTEM key" : systemKey;
    const std::wstring systemFolder = Environment(L"ALTIVO_HIVETIDY_SYSTEMDIR");
    const std::wstring windowsFolder = Environment(L"ALTIVO_HIVETIDY_WINDIR");
    seams.engine.systemFolder = systemFolder.empty() ? L"C:\\altivo-test no system folder" : systemFolder;
    seams.engine.windowsFolder = windowsFolder.empty() ? L"C:\\altivo-test no Windows folder" : windowsFolder;
    const std::wstring task = Environment(L"ALTIVO_HIVETIDY_TASK");
    seams.engine.taskName = task.empty() ? L"AltivoTest Hivetidy " + std::to_wstring(GetCurrentProcessId()) : task;
    return ModuleInstance::Shared<hivetidy::CHivetidyCheckModule>(seams);
}
