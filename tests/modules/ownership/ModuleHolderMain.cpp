// Holds one module DLL of its installation as two hosts of one process would:
// the first through the hosts' module loader, the second by loading the DLL
// itself and calling its entry point 1. Prints what each holder sees:
//
//   module_holder <Name>       (modules\<Name>\<Name>.dll beside the program)
//
//   create: <count>                        after the loader's create
//   second: <same 1|0> <count> <count>     after the second holder's create: the first's count, then its own
//   after-one: <state> <count>             the first object after the second holder's destroy
//   after-last: <state> <count>            a new create after the loader's destroy (the DLL stays loaded)
//
// The first object's state is set to a mark no run gives, so a later create
// shows whether it got that object again.
#include "framework/include/ModuleExports.h"
#include "framework/loading/ModuleLoader.h"
#include "tests/support/ModuleEntryPoints.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace
{
constexpr int kExitUsage = 2;
constexpr int kExitNoModule = 3;
constexpr int kMark = 77;

std::wstring ProgramFolder()
{
    wchar_t exe[MAX_PATH] = {};
    const std::wstring path(exe, GetModuleFileNameW(nullptr, exe, MAX_PATH));
    return path.substr(0, path.find_last_of(L'\\') + 1);
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2)
        return kExitUsage;
    const std::wstring name = argv[1];
    const std::wstring path = ProgramFolder() + L"modules\\" + name + L"\\" + name + L".dll";

    ModuleLoader loader;
    IModule* first = loader.LoadModule(KvString(path.c_str()));
    if (first == nullptr)
        return kExitNoModule;
    std::printf("create: %d\n", first->GetRefCount());
    first->SetState(kMark);

    // The second holder loads the DLL itself, so the DLL outlives the loader's unload.
    const HMODULE library = LoadLibraryW(path.c_str());
    const ModuleEntryPoints entries(library);
    if (entries.create == nullptr || entries.destroy == nullptr)
        return kExitNoModule;
    IModule* second = entries.create();
    if (second == nullptr)
        return kExitNoModule;
    std::printf("second: %d %d %d\n", second == first ? 1 : 0, first->GetRefCount(), second->GetRefCount());

    entries.destroy(second);
    std::printf("after-one: %d %d\n", first->GetState(), first->GetRefCount());

    loader.Unload();
    IModule* later = entries.create();
    if (later == nullptr)
        return kExitNoModule;
    std::printf("after-last: %d %d\n", later->GetState(), later->GetRefCount());
    entries.destroy(later);
    FreeLibrary(library);
    std::fflush(stdout);
    return 0;
}
