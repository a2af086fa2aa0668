// Altivo <module name>: reports that module; without a name, every module found.
#include "ModuleReport.h"

#include <windows.h>

#include <cstdio>
#include <sstream>
#include <vector>

namespace
{
constexpr DWORD kLongPath = 32768;

std::wstring ProgramFolder()
{
    // An empty result from the call leaves an empty folder, since substr copies nothing then.
    std::vector<wchar_t> path(kLongPath);
    std::wstring file(path.data(), GetModuleFileNameW(nullptr, path.data(), kLongPath));
    // The cut drops the last backslash too: C:\Altivo\Altivo.exe gives C:\Altivo, so users of the
    // folder put a backslash in front of what they append.
    return file.substr(0, file.find_last_of(L'\\'));
}

void Print(const std::wstring& text)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string utf8(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), n, nullptr, nullptr);
    fwrite(utf8.data(), 1, utf8.size(), stdout);
    // Flushed after each report, so a module that later brings the process down cannot take the
    // earlier reports with it.
    fflush(stdout);
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::wstring folder = ProgramFolder();
    std::wstring names = argc > 1 ? std::wstring(argv[1]) + L"\n" : ListModuleNames(folder);
    if (names.empty())
    {
        Print(L"No modules found in " + folder + L"\\modules\n");
        return 1;
    }
    bool allLoaded = true;
    std::wistringstream list(names);
    for (std::wstring name; std::getline(list, name);)
    {
        std::wstring output;
        // ReportModule stands left of && so that it runs for every name; the other way round, the
        // first failure would skip the rest.
        allLoaded = ReportModule(folder, name, output) && allLoaded;
        Print(output + L"\n");
    }
    return allLoaded ? 0 : 2;
}
