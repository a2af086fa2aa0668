// The host of the driver update module's test copy in a fixture installation:
// drives the module through its entry points, one command after the other,
// and prints what it sees.
//
//   drivefresh_host check 3 check -1 resolve 501
//
//   check <flags>   export 12 -> "state:", "level:", "text:", "description:"
//   resolve <n>     export 14 -> "resolved: <n>"
#include "framework/include/ModuleExports.h"
#include "framework/include/ModuleInterfaces.h"
#include "framework/include/ModuleTypes.h"

#include "tests/support/ModuleEntryPoints.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace
{
constexpr int kExitUsage = 2;
constexpr int kExitNoModule = 3;
} // namespace

int wmain(int argc, wchar_t** argv)
{
    HMODULE library = LoadLibraryW(L"modules\\Drivefresh\\Drivefresh.dll");
    if (library == nullptr)
        return kExitNoModule;
    const ModuleEntryPoints entries(library);
    if (!entries.create || !entries.destroy || !entries.check || !entries.resolve || !entries.level || !entries.text ||
        entries.page)
        return kExitNoModule;
    IModule* module = entries.create();
    if (module == nullptr)
        return kExitNoModule;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::wstring command = argv[i];
        const int argument = static_cast<int>(std::wcstol(argv[i + 1], nullptr, 10));
        if (command == L"check")
        {
            entries.check(module, nullptr, 0, argument);
            wchar_t shortText[512] = {};
            entries.text(module, shortText, 512);
            std::printf("state: %d\nlevel: %.6f\ntext: %ls\ndescription: %ls\n", module->GetState(),
                        entries.level(module), shortText,
                        ModuleResultText(module, &IResultModule::GetResultDescription).c_str());
        }
        else if (command == L"resolve")
        {
            entries.resolve(module, argument);
            std::printf("resolved: %d\n", argument);
        }
        else
        {
            entries.destroy(module);
            return kExitUsage;
        }
        std::fflush(stdout);
    }
    entries.destroy(module);
    return 0;
}
