// bootcompact_harness: Bootcompact's whole run, from its command line to the
// restart, on the harness layer under Wine (real files; scripted keyboard,
// clock, hive calls and restart). Prints the boot screen, the debugger output
// and the hive and restart calls.
//   bootcompact_harness [--keys=<hex make codes, comma-separated>] [--no-keyboard] [--safe-boot]
//                       [--loaded=<key path>]... [--dir=<current directory>] <command line of the program>
#include "bootcompact/core/BootFlow.h"
#include "bootcompact/harness/HarnessLayer.h"

#include <windows.h>

#include <cstdio>
#include <string>

using namespace bootcompact;

namespace
{
std::string Ascii(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    HarnessLayer layer;
    std::vector<KeyRecord> keys;
    std::wstring directory;
    bool keyboard = true;
    std::wstring commandLine;
    for (int i = 1; i < argc; ++i)
    {
        const std::wstring argument = argv[i];
        if (argument.rfind(L"--keys=", 0) == 0)
        {
            for (size_t at = 7; at < argument.size();)
            {
                size_t end = argument.find(L',', at);
                if (end == std::wstring::npos)
                    end = argument.size();
                keys.push_back(KeyPress(static_cast<uint16_t>(std::stoul(argument.substr(at, end - at), nullptr, 16))));
                at = end + 1;
            }
        }
        else if (argument == L"--no-keyboard")
            keyboard = false;
        else if (argument == L"--safe-boot")
        {
            const std::wstring options = L"NOEXECUTE=OPTIN SAFEBOOT:MINIMAL";
            layer.SetValue(L"\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Control", L"SystemStartOptions", kRegSz,
                           std::string(reinterpret_cast<const char*>(options.c_str()), (options.size() + 1) * 2));
        }
        else if (argument.rfind(L"--loaded=", 0) == 0)
            layer.LoadedKey(argument.substr(9));
        else if (argument.rfind(L"--dir=", 0) == 0)
            directory = argument.substr(6);
        else
            commandLine = argument;
    }
    layer.SetKeyboards({HarnessLayer::Keyboard{keyboard, keys}}, 1);
    if (directory.empty())
    {
        wchar_t current[MAX_PATH] = {};
        GetCurrentDirectoryW(MAX_PATH, current);
        directory = current;
    }
    BootResult result{};
    RunBoot(layer, BootParameters{commandLine.c_str(), directory.c_str()}, &result);
    FinishBoot(layer, result);
    std::printf("--- screen\n%s\n--- debugger\n%s--- calls\n", Ascii(layer.Screen()).c_str(), layer.Debugger().c_str());
    for (const std::wstring& call : layer.Calls())
        std::printf("%s\n", Ascii(call).c_str());
    return 0;
}
