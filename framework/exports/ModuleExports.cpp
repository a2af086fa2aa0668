// The framework's bodies of entry points 2 to 14. They forward to the module
// object's table; no exception may leave them into a host built elsewhere.
#include "framework/include/ModuleExports.h"
#include "framework/include/ModuleTypes.h"

#include "framework/exports/ExportGuard.h"
#include "foundation/paths/InstallConfig.h"
#include "foundation/text/KvString.h"

namespace
{
// Every module built on the framework implements the whole interface chain, so
// the host's IModule pointer is the start of that chain.
IUndoResolveModule* Chain(IModule* module)
{
    return static_cast<IUndoResolveModule*>(module);
}
} // namespace

extern "C" {

void __stdcall DestroyInstanceOfModule(IModule* module)
{
    if (module == nullptr)
        return;
    GuardedExportVoid("DestroyInstanceOfModule", [&] {
        module->Release();
        if (module->GetRefCount() <= 0)
            delete module;
    });
}

int __stdcall GetTitleOfModule(IModule* module, wchar_t* buffer, int length)
{
    return GuardedExport("GetTitleOfModule", 0, [&] { return module->GetTitle(buffer, length); });
}

int __stdcall GetIdentifierOfModule(IModule* module, wchar_t* buffer, int length)
{
    return GuardedExport("GetIdentifierOfModule", 0, [&] { return module->GetIdentifier(buffer, length); });
}

int __stdcall GetDescriptionOfModule(IModule* module, wchar_t* buffer, int length)
{
    return GuardedExport("GetDescriptionOfModule", 0, [&] { return module->GetDescription(buffer, length); });
}

int __stdcall GetModuleTypeOfModule(IModule* module)
{
    return GuardedExport("GetModuleTypeOfModule", 0, [&] { return module->GetModuleType(); });
}

double __stdcall GetResultLevelOfModule(IModule* module)
{
    return GuardedExport("GetResultLevelOfModule", 0.0, [&] { return Chain(module)->GetResultLevel(kModuleItself); });
}

int __stdcall GetResultTextOfModule(IModule* module, wchar_t* buffer, int length)
{
    return GuardedExport("GetResultTextOfModule", 0,
                   [&] { return Chain(module)->GetResultText(buffer, length, kModuleItself); });
}

int __stdcall GetSubResultsAsJSONOfModule(IModule* module, wchar_t* buffer, int length)
{
    return GuardedExport("GetSubResultsAsJSONOfModule", 0,
                   [&] { return Chain(module)->GetSubResultsAsJSON(buffer, length, kModuleItself); });
}

void __stdcall SetProgressCallbackOfModule(IModule* module, ProgressCallback callback, void* userData)
{
    GuardedExportVoid("SetProgressCallbackOfModule", [&] { Chain(module)->SetProgressCallback(callback, userData); });
}

int __stdcall GetCheckBtnTitleOfModule(IModule* module, wchar_t* buffer, int length)
{
    return GuardedExport("GetCheckBtnTitleOfModule", 0, [&] { return Chain(module)->GetCheckBtnTitle(buffer, length); });
}

// A channel named in install.cfg sends every check started here through the
// tray program, even in an elevated process; a given channel replaces it.
void __stdcall ExecuteCheckOfModule(IModule* module, const wchar_t* channel, int channelLength, int flags)
{
    GuardedExportVoid("ExecuteCheckOfModule", [&] {
        KvString useChannel = GetServiceChannelName();
        if (channel != nullptr && channelLength > 0)
            useChannel = channel;
        Chain(module)->ExecuteCheck(useChannel.GetString(), useChannel.GetLength(), flags);
    });
}

int __stdcall GetResolveBtnTitleOfModule(IModule* module, wchar_t* buffer, int length)
{
    return GuardedExport("GetResolveBtnTitleOfModule", 0,
                   [&] { return Chain(module)->GetResolveBtnTitle(buffer, length); });
}

void __stdcall ExecuteResolveOfModule(IModule* module, int flags)
{
    GuardedExportVoid("ExecuteResolveOfModule", [&] { Chain(module)->ExecuteResolve(flags); });
}

} // extern "C"
