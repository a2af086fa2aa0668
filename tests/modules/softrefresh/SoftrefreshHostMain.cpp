// The host of the software update module's test copy in a fixture
// installation: drives the module through its entry points, one command after
// the other, and prints what it sees.
//
//   softrefresh_host sp create sp check destroy sp
//
//   create    one more reference             -> "refs: <n>", "same: 1|0"
//   sp        GetSPInstance                  -> "sp: null|set", "sp-same: 1|0" (as the last one set)
//   check     export 12                      -> "state:", "level:", "text:", "description:"
//   page      export 15                      -> "page: null|set"
//   destroy   DestroyInstanceOfModule on one reference -> "destroyed: <n> left"
#include "framework/include/ModuleExports.h"
#include "framework/include/ModuleInterfaces.h"
#include "framework/include/ModuleTypes.h"

#include "tests/support/ModuleEntryPoints.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr int kExitUsage = 2;
constexpr int kExitNoModule = 3;
using GetSPInstance = void*(__stdcall*)();

} // namespace

int wmain(int argc, wchar_t** argv)
{
    HMODULE library = LoadLibraryW(L"modules\\Softrefresh\\Softrefresh.dll");
    if (library == nullptr)
        return kExitNoModule;
    const ModuleEntryPoints entries(library);
    const auto sp = ModuleEntryPoint<GetSPInstance>(library, "GetSPInstance");
    if (!entries.create || !entries.destroy || !entries.check || !entries.level || !entries.text || !entries.page ||
        !sp)
        return kExitNoModule;

    std::vector<IModule*> references;
    void* lastProducts = nullptr;
    for (int i = 1; i < argc; ++i)
    {
        const std::wstring command = argv[i];
        if (command == L"create")
        {
            IModule* module = entries.create();
            if (module == nullptr)
                return kExitNoModule;
            const bool same = !references.empty() && references.front() == module;
            references.push_back(module);
            std::printf("refs: %d\nsame: %d\n", module->GetRefCount(), same ? 1 : 0);
        }
        else if (command == L"sp")
        {
            void* products = sp();
            std::printf("sp: %s\nsp-same: %d\n", products ? "set" : "null", products && products == lastProducts);
            if (products)
                lastProducts = products;
        }
        else if (command == L"check" && !references.empty())
        {
            IModule* module = references.front();
            entries.check(module, nullptr, 0, kDefaultRunFlags);
            wchar_t shortText[256] = {};
            entries.text(module, shortText, 256);
            std::printf("state: %d\nlevel: %.6f\ntext: %ls\ndescription: %ls\n", module->GetState(),
                        entries.level(module), shortText,
                        ModuleResultText(module, &IResultModule::GetResultDescription).c_str());
        }
        else if (command == L"page")
        {
            std::printf("page: %s\n", entries.page(nullptr) ? "set" : "null");
        }
        else if (command == L"destroy" && !references.empty())
        {
            entries.destroy(references.back());
            references.pop_back();
            std::printf("destroyed: %zu left\n", references.size());
        }
        else
        {
            return kExitUsage;
        }
        std::fflush(stdout);
    }
    while (!references.empty())
    {
        entries.destroy(references.back());
        references.pop_back();
    }
    return 0;
}
