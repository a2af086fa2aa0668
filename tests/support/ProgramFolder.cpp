/*
 * Cuts the running program's own path after its last backslash: C:\Altivo\x.exe gives C:\Altivo\,
 * whatever the current folder is.
 */
#include "tests/support/ProgramFolder.h"

#include <windows.h>

#include <vector>

namespace TestSupport
{
std::wstring ProgramFolder()
{
    constexpr DWORD kLongPath = 32768;
    std::vector<wchar_t> path(kLongPath);
    const std::wstring program(path.data(), GetModuleFileNameW(nullptr, path.data(), kLongPath));
    return program.substr(0, program.find_last_of(L'\\') + 1);
}
} // namespace TestSupport
