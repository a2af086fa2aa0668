#pragma once
// The entry points a host program binds in a module DLL, looked up by name;
// each is null where the DLL lacks it. Header only, so that helper programs
// and benchmarks that do not link the test support can use it too.
//
//   const ModuleEntryPoints entries(LoadLibraryW(L"modules\\Regscrub\\Regscrub.dll"));
//   IModule* module = entries.create ? entries.create() : nullptr;
#include "framework/include/ModuleExports.h"
#include "framework/include/ModuleInterfaces.h"

#include <windows.h>

#include <string>
#include <vector>

template <typename Function> Function ModuleEntryPoint(HMODULE library, const char* name)
{
    return library ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name))) : nullptr;
}

struct ModuleEntryPoints
{
    explicit ModuleEntryPoints(HMODULE library)
        : create(ModuleEntryPoint<ModuleEntry::CreateInstance>(library, ModuleEntry::kCreateInstanceName)),
          destroy(ModuleEntryPoint<ModuleEntry::DestroyInstance>(library, ModuleEntry::kDestroyInstanceName)),
          check(ModuleEntryPoint<ModuleEntry::ExecuteCheck>(library, "ExecuteCheckOfModule")),
          resolve(ModuleEntryPoint<ModuleEntry::ExecuteResolve>(library, "ExecuteResolveOfModule")),
          level(ModuleEntryPoint<ModuleEntry::GetResultLevel>(library, "GetResultLevelOfModule")),
          text(ModuleEntryPoint<ModuleEntry::GetText>(library, "GetResultTextOfModule")),
          page(ModuleEntryPoint<ModuleEntry::GetGUICtrl>(library, "GetGUICtrlOfModule"))
    {
    }

    ModuleEntry::CreateInstance create;
    ModuleEntry::DestroyInstance destroy;
    ModuleEntry::ExecuteCheck check;
    ModuleEntry::ExecuteResolve resolve;
    ModuleEntry::GetResultLevel level;
    ModuleEntry::GetText text;
    ModuleEntry::GetGUICtrl page;
};

// One of the module's own result texts (description, details), read through its table.
inline std::wstring ModuleResultText(IModule* module, int (IResultModule::*getter)(wchar_t*, int, int))
{
    std::vector<wchar_t> text(4096, L'\0');
    (static_cast<IUndoResolveModule*>(module)->*getter)(text.data(), static_cast<int>(text.size()), -1);
    return text.data();
}
