// The settings probe: a program that a test copies into a fixture folder and
// runs there, so that program folder, install.cfg and language files are the
// fixture's. It prints the answer to one command as UTF-8.
//   probe <command> [arguments]           answered by the program's library copy
//   probe module <dll> <command> [args]   answered by the module DLL's copy
#include "tests/foundation/probe/ProbeCommands.h"
#include "tests/support/TextBytes.h"

#include <windows.h>

#include "platform/Handles.h"
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
using ProbeQueryFunction = int(__stdcall*)(int, const wchar_t* const*, wchar_t*, int);

bool AskModule(const std::wstring& dll, const std::vector<std::wstring>& arguments, std::wstring& answer)
{
    const UniqueLibrary library(LoadLibraryW(dll.c_str()));
    if (!library)
        return false;
    const auto query = reinterpret_cast<ProbeQueryFunction>(GetProcAddress(library.Get(), "ProbeQuery"));
    if (!query)
        return false;
    std::vector<const wchar_t*> argv;
    for (const std::wstring& argument : arguments)
        argv.push_back(argument.c_str());
    const int length = query(static_cast<int>(argv.size()), argv.data(), nullptr, 0);
    if (length < 0)
        return false;
    std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1);
    if (query(static_cast<int>(argv.size()), argv.data(), buffer.data(), length + 1) != length)
        return false;
    answer.assign(buffer.data(), length);
    return true;
}

void Print(const std::wstring& text)
{
    const std::string narrow = Utf8(text);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), narrow.data(), static_cast<DWORD>(narrow.size()), &written, nullptr);
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    std::vector<std::wstring> arguments(argv + 1, argv + argc);
    std::wstring answer;
    bool known = false;
    if (!arguments.empty() && arguments.front() == L"module" && arguments.size() >= 2)
        known = AskModule(arguments[1], std::vector<std::wstring>(arguments.begin() + 2, arguments.end()), answer);
    else
        known = RunProbeCommand(arguments, answer);
    if (!known)
        return kUnknownProbeCommand;
    Print(answer);
    return 0;
}
