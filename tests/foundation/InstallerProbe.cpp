// A stand-in installer or uninstaller for the tests that start one. It is
// started under any file name and often without arguments, so what it does
// comes from the environment the test set before the start:
//   ALTIVO_PROBE_MODE     update (the default): writes the version, then exits 0
//                         handover: starts a copy of itself that does the update, and exits 0 at once
//                         nothing: exits 0 and changes nothing
//   ALTIVO_PROBE_KEY      "HKCU\<path>" or "HKLM\<path>": the key whose DisplayVersion it writes
//   ALTIVO_PROBE_VERSION  the version it writes
//   ALTIVO_PROBE_WAIT_MS  how long it waits before it writes (the handed-over copy too)
//   ALTIVO_PROBE_RECORD   a file it appends its command line to, one line per start (quiet or
//                         interactive arguments can be read from there)
// The handed-over copy is started as "<self>" handed-over.
#include "platform/Handles.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace
{
constexpr DWORD kEnvironmentChars = 32768;

std::wstring Environment(const wchar_t* name)
{
    std::wstring value(kEnvironmentChars, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), kEnvironmentChars);
    value.resize(length < kEnvironmentChars ? length : 0);
    return value;
}

void Record()
{
    const std::wstring file = Environment(L"ALTIVO_PROBE_RECORD");
    if (file.empty())
        return;
    FILE* out = _wfopen(file.c_str(), L"ab");
    if (out == nullptr)
        return;
    const std::wstring line = std::wstring(GetCommandLineW()) + L"\n";
    fwrite(line.data(), sizeof(wchar_t), line.size(), out);
    fclose(out);
}

int WriteVersion()
{
    Sleep(static_cast<DWORD>(_wtoi(Environment(L"ALTIVO_PROBE_WAIT_MS").c_str())));
    const std::wstring key = Environment(L"ALTIVO_PROBE_KEY");
    const std::wstring version = Environment(L"ALTIVO_PROBE_VERSION");
    HKEY root = nullptr;
    if (key.rfind(L"HKCU\\", 0) == 0)
        root = HKEY_CURRENT_USER;
    else if (key.rfind(L"HKLM\\", 0) == 0)
        root = HKEY_LOCAL_MACHINE;
    if (root == nullptr || version.empty())
        return 2;
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key.c_str() + 5, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &opened) != ERROR_SUCCESS)
        return 3;
    const UniqueKey held(opened);
    const LONG written =
        RegSetValueExW(opened, L"DisplayVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>(version.c_str()),
                       static_cast<DWORD>((version.size() + 1) * sizeof(wchar_t)));
    return written == ERROR_SUCCESS ? 0 : 4;
}

int HandOver()
{
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = std::wstring(L"\"") + self + L"\" handed-over";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started))
        return 5;
    // Not waited for: the installer's work goes on in the child after this process has ended.
    const UniqueHandle thread(started.hThread), process(started.hProcess);
    return 0;
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    Record();
    if (argc > 1 && std::wstring(argv[1]) == L"handed-over")
        return WriteVersion();
    const std::wstring mode = Environment(L"ALTIVO_PROBE_MODE");
    if (mode == L"nothing")
        return 0;
    if (mode == L"handover")
        return HandOver();
    return WriteVersion();
}
