// A program for the process tests; what it does is chosen by its arguments:
//   sleep <ms> [<pid file>]          writes its id to the file, sleeps, exits 0
//   exit <code>                      exits with that code at once
//   launch <program> <ms> <pid file> starts "<program>" sleep <ms> <pid file> and exits 0 at once
//   parent <program> <ms> <pid file> starts "<program>" sleep <ms> <pid file> and sleeps <ms> itself
//   record <file> [...]              writes its working folder and command line to the file, exits 0
//   print <text>                     writes the text to standard output and "!" to standard error, exits 0
//   flood <bytes>                    writes that many bytes ("x"), then "END", to standard output, exits 0
#include "platform/Handles.h"
#include "tests/support/StartProcess.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace
{
void WriteText(const wchar_t* path, const std::wstring& text)
{
    FILE* file = _wfopen(path, L"wb");
    if (!file)
        return;
    fwrite(text.data(), sizeof(wchar_t), text.size(), file);
    fclose(file);
}

int Launch(const wchar_t* program, const wchar_t* ms, const wchar_t* pidFile, bool stay)
{
    std::wstring command = std::wstring(L"\"") + program + L"\" sleep " + ms + L" \"" + pidFile + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!TestSupport::StartProcess(nullptr, command.data(), false, 0, nullptr, &startup, &started))
        return 3;
    // Not waited for: "launch" ends at once and leaves the sleeper running;
    // "parent" stays beside it so that the two form a tree.
    const UniqueHandle thread(started.hThread), process(started.hProcess);
    if (stay)
        Sleep(static_cast<DWORD>(_wtoi(ms)));
    return 0;
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"sleep" && argc > 2)
    {
        if (argc > 3)
            WriteText(argv[3], std::to_wstring(GetCurrentProcessId()));
        Sleep(static_cast<DWORD>(_wtoi(argv[2])));
        return 0;
    }
    if (mode == L"exit" && argc > 2)
        return _wtoi(argv[2]);
    if (mode == L"launch" && argc > 4)
        return Launch(argv[2], argv[3], argv[4], false);
    if (mode == L"parent" && argc > 4)
        return Launch(argv[2], argv[3], argv[4], true);
    if (mode == L"print" && argc > 2)
    {
        fputws(argv[2], stdout);
        fflush(stdout);
        fputs("!", stderr);
        return 0;
    }
    if (mode == L"flood" && argc > 2)
    {
        const std::string block(4096, 'x');
        for (long left = _wtol(argv[2]); left > 0; left -= static_cast<long>(block.size()))
            fwrite(block.data(), 1, left < static_cast<long>(block.size()) ? left : block.size(), stdout);
        fputs("END", stdout);
        return 0;
    }
    if (mode == L"record" && argc > 2)
    {
        wchar_t folder[MAX_PATH] = {};
        GetCurrentDirectoryW(MAX_PATH, folder);
        WriteText(argv[2], std::wstring(folder) + L"\n" + GetCommandLineW());
        return 0;
    }
    return 2;
}
