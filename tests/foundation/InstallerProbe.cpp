// A stand-in installer or uninstaller for the tests that start one. It is
// started under any file name and often without arguments, so what it does
// comes from the environment the test set before the start:
//   ALTIVO_PROBE_MODE     update (the default): writes the version, then exits 0
//                         handover: starts a copy of itself that does the update, and exits 0 at once
//                         nothing: exits 0 and changes nothing
//   ALTIVO_PROBE_KEY      "HKCU\<path>" or "HKLM\<path>": the key whose DisplayVersion it writes
//   ALTIVO_PROBE_VERSION  the version it writes
//   ALTIVO_PROBE_WAIT_MS  how long it waits before it writes (the handed-over copy too)
//   ALTIVO_PROBE_HOLD     a file: after that wait it waits on while the file exists (the test
//                         deletes it to let the probe go on; at most ten minutes)
//   ALTIVO_PROBE_RECORD   a file it appends its command line to, one line per start (quiet or
//                         interactive arguments can be read from there)
// The handed-over copy is started as "<self>" handed-over.
//
// As an uninstaller, its settings come from its command line (several run from
// one test, each with its own), as name=value arguments that stand before the
// environment's ALTIVO_PROBE_<NAME>:
//   mode=uninstall        deletes the key (key=, as above) and its folder (folder=), leaves the rest
//   mode=relaunch         copies itself into the temporary folder (removing the copies that have
//                         ended), starts the copy with the same arguments (the copy uninstalls) and
//                         exits at once
//   browser=<path>        starts that program first, without waiting for it
//   wait_ms=, hold=, record=  as above
#include "platform/Handles.h"
#include "platform/NamedMutexLock.h"
#include "tests/support/SlowWaits.h"
#include "tests/support/StartProcess.h"

#include <windows.h>

#include <cstdio>
#include <cwctype>
#include <filesystem>
#include <string>

namespace
{
constexpr DWORD kEnvironmentChars = 32768;

int g_argc = 0;
wchar_t** g_argv = nullptr;

std::wstring Environment(const wchar_t* name)
{
    // "ALTIVO_PROBE_WAIT_MS" may be given as the argument "wait_ms=...".
    const std::wstring prefix = L"ALTIVO_PROBE_";
    std::wstring argument = std::wstring(name).substr(prefix.size()) + L"=";
    for (wchar_t& letter : argument)
        letter = static_cast<wchar_t>(towlower(letter));
    for (int index = 1; index < g_argc; ++index)
        if (std::wstring(g_argv[index]).rfind(argument, 0) == 0)
            return g_argv[index] + argument.size();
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

HKEY RootOf(const std::wstring& key)
{
    if (key.rfind(L"HKCU\\", 0) == 0)
        return HKEY_CURRENT_USER;
    if (key.rfind(L"HKLM\\", 0) == 0)
        return HKEY_LOCAL_MACHINE;
    return nullptr;
}

// The waits a test asked for before the probe's work: a fixed time, then a hold
// that the test ends when it has seen what it looks for while the probe runs.
void WaitAsAsked()
{
    Sleep(static_cast<DWORD>(_wtoi(Environment(L"ALTIVO_PROBE_WAIT_MS").c_str())));
    const std::wstring hold = Environment(L"ALTIVO_PROBE_HOLD");
    if (hold.empty())
        return;
    // A test that died never deletes the file: the probe goes on after ten minutes, far beyond any wait of a test.
    constexpr ULONGLONG kLongestHoldMs = 10 * 60 * 1000;
    constexpr DWORD kLookMs = 20;
    const ULONGLONG end = GetTickCount64() + kLongestHoldMs;
    while (GetFileAttributesW(hold.c_str()) != INVALID_FILE_ATTRIBUTES && GetTickCount64() < end)
        Sleep(kLookMs);
}

int WriteVersion()
{
    WaitAsAsked();
    const std::wstring key = Environment(L"ALTIVO_PROBE_KEY");
    const std::wstring version = Environment(L"ALTIVO_PROBE_VERSION");
    const HKEY root = RootOf(key);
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

// Starts a program and lets it run on by itself.
bool StartDetached(std::wstring commandLine)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!TestSupport::StartProcess(nullptr, commandLine.data(), false, 0, nullptr, &startup, &started))
        return false;
    const UniqueHandle thread(started.hThread), process(started.hProcess);
    return true;
}

void StartBrowser()
{
    const std::wstring browser = Environment(L"ALTIVO_PROBE_BROWSER");
    if (!browser.empty())
        StartDetached(L"\"" + browser + L"\"");
}

int Uninstall()
{
    StartBrowser();
    WaitAsAsked();
    const std::wstring key = Environment(L"ALTIVO_PROBE_KEY");
    const HKEY root = RootOf(key);
    if (root != nullptr && RegDeleteTreeW(root, key.c_str() + 5) != ERROR_SUCCESS)
        return 6;
    const std::wstring folder = Environment(L"ALTIVO_PROBE_FOLDER");
    if (folder.empty())
        return 0;
    // The program it was started from may still be ending, however long a busy machine takes: its file is in
    // that folder.
    constexpr DWORD kTryMs = 100;
    const ULONGLONG end = GetTickCount64() + TestSupport::kHangGuardMs;
    for (;;)
    {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
        if (!error)
            return 0;
        if (GetTickCount64() >= end)
            return 7;
        Sleep(kTryMs);
    }
}

// A copy cannot delete its own file while it runs, and every run of every test program shares the prefix's
// temporary folder: copies left there would grow by a megabyte a relaunch for as long as the build folder lives.
// A copy still running cannot be deleted and stays for a later start.
void RemoveEndedCopies(const std::wstring& temp)
{
    WIN32_FIND_DATAW found{};
    const UniqueFindHandle search(FindFirstFileW((temp + L"probe-copy-*.exe").c_str(), &found));
    if (!search)
        return;
    do
        DeleteFileW((temp + found.cFileName).c_str());
    while (FindNextFileW(search.Get(), &found));
}

// Starts a copy of this program from the temporary folder with the same arguments, as
// uninstallers do that must remove their own file.
int Relaunch()
{
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // One starter at a time from the removal to the start, so none removes a copy another made but has not
    // started yet.
    const CNamedMutexLock starting(L"AltivoProbeCopies", TestSupport::kHangGuardMs);
    if (!starting.Owned())
        return 10;
    RemoveEndedCopies(temp);
    // A name no other copy has, running or left behind: Wine gives a process id again a few hundred ids after
    // its process ended, and a copy an earlier uninstaller of that id started may still run (held, or removing
    // its folder); a running program's file cannot be written, so copying over it would end this uninstall.
    const std::wstring stem = std::wstring(temp) + L"probe-copy-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(GetTickCount64());
    std::wstring copy;
    for (unsigned attempt = 0;; ++attempt)
    {
        copy = stem + L"-" + std::to_wstring(attempt) + L".exe";
        if (CopyFileW(self, copy.c_str(), TRUE))
            break;
        if (GetLastError() != ERROR_FILE_EXISTS)
            return 8;
    }
    std::wstring command = L"\"" + copy + L"\" relaunched";
    for (int index = 1; index < g_argc; ++index)
        if (wcsncmp(g_argv[index], L"mode=", 5) != 0)
            command += std::wstring(L" \"") + g_argv[index] + L"\"";
    return StartDetached(command) ? 0 : 9;
}

int HandOver()
{
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = std::wstring(L"\"") + self + L"\" handed-over";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!TestSupport::StartProcess(nullptr, command.data(), false, 0, nullptr, &startup, &started))
        return 5;
    // Not waited for: the installer's work goes on in the child after this process has ended.
    const UniqueHandle thread(started.hThread), process(started.hProcess);
    return 0;
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    g_argc = argc;
    g_argv = argv;
    Record();
    if (argc > 1 && std::wstring(argv[1]) == L"handed-over")
        return WriteVersion();
    if (argc > 1 && std::wstring(argv[1]) == L"relaunched")
        return Uninstall();
    const std::wstring mode = Environment(L"ALTIVO_PROBE_MODE");
    if (mode == L"uninstall")
        return Uninstall();
    if (mode == L"relaunch")
        return Relaunch();
    if (mode == L"nothing")
        return 0;
    if (mode == L"handover")
        return HandOver();
    return WriteVersion();
}
