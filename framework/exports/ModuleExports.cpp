// The framework's bodies of entry points 1 to 14. They forward to the module's
// NewModule and to its object's table through the export guard; entry point 2
// gives back one reference by the rule of ModuleInstance.h.
#include "framework/include/ModuleExports.h"
#include "framework/include/ModuleTypes.h"
#include "framework/module/ModuleInstance.h"

#include "foundation/paths/InstallConfig.h"
#include "foundation/text/KvString.h"
#include "outside/crashhandler/include/ExportGuard.h"

namespace
{
// Every module built on the framework implements the whole interface chain, so
// the host's IModule pointer is the start of that chain.
IUndoResolveModule* Chain(IModule* module)
{
    return static_cast<IUndoResolveModule*>(module);
}
} // namespace

extern "C"
{

    IModule* __stdcall CreateInstanceOfModule()
    {
        return GuardedExport<IModule*>(__func__, nullptr, [] { return NewModule(); });
    }

    void __stdcall DestroyInstanceOfModule(IModule* module)
    {
        GuardedExportVoid(__func__, module, [](IModule* m) { ModuleInstance::Release(m); });
    }

    int __stdcall GetTitleOfModule(IModule* module, wchar_t* buffer, int length)
    {
        return GuardedExport(__func__, module, ModuleEntry::kTextFailure,
                             [&](IModule* m) { return m->GetTitle(buffer, length); });
    }

    int __stdcall GetIdentifierOfModule(IModule* module, wchar_t* buffer, int length)
    {
        return GuardedExport(__func__, module, ModuleEntry::kTextFailure,
                             [&](IModule* m) { return m->GetIdentifier(buffer, length); });
    }

    int __stdcall GetDescriptionOfModule(IModule* module, wchar_t* buffer, int length)
    {
        return GuardedExport(__func__, module, ModuleEntry::kTextFailure,
                             [&](IModule* m) { return m->GetDescription(buffer, length); });
    }

    int __stdcall GetModuleTypeOfModule(IModule* module)
    {
        return GuardedExport(__func__, module, ModuleEntry::kTypeFailure,
                             [](IModule* m) { return m->GetModuleType(); });
    }

    double __stdcall GetResultLevelOfModule(IModule* module)
    {
        return GuardedExport(__func__, module, ModuleEntry::kLevelFailure,
                             [](IModule* m) { return Chain(m)->GetResultLevel(kModuleItself); });
    }

    int __stdcall GetResultTextOfModule(IModule* module, wchar_t* buffer, int length)
    {
        return GuardedExport(__func__, module, ModuleEntry::kTextFailure,
                             [&](IModule* m) { return Chain(m)->GetResultText(buffer, length, kModuleItself); });
    }

    int __stdcall GetSubResultsAsJSONOfModule(IModule* module, wchar_t* buffer, int length)
    {
        return GuardedExport(__func__, module, ModuleEntry::kTextFailure,
                             [&](IModule* m) { return Chain(m)->GetSubResultsAsJSON(buffer, length, kModuleItself); });
    }

    void __stdcall SetProgressCallbackOfModule(IModule* module, ProgressCallback callback, void* userData)
    {
        GuardedExportVoid(__func__, module, [&](IModule* m) { Chain(m)->SetProgressCallback(callback, userData); });
    }

    int __stdcall GetCheckBtnTitleOfModule(IModule* module, wchar_t* buffer, int length)
    {
        return GuardedExport(__func__, module, ModuleEntry::kTextFailure,
                             [&](IModule* m) { return Chain(m)->GetCheckBtnTitle(buffer, length); });
    }

    // A channel named in install.cfg sends every check started here through the
    // tray program, even in an elevated process; a given channel replaces it.
    void __stdcall ExecuteCheckOfModule(IModule* module, const wchar_t* channel, int channelLength, int flags)
    {
        GuardedExportVoid(__func__, module, [&](IModule* m) {
            KvString useChannel = GetServiceChannelName();
            if (channel != nullptr && channelLength > 0)
                useChannel = channel;
            Chain(m)->ExecuteCheck(useChannel.GetString(), useChannel.GetLength(), flags);
        });
    }

    int __stdcall GetResolveBtnTitleOfModule(IModule* module, wchar_t* buffer, int length)
    {
        return GuardedExport(__func__, module, ModuleEntry::kTextFailure,
                             [&](IModule* m) { return Chain(m)->GetResolveBtnTitle(buffer, length); });
    }

    void __stdcall ExecuteResolveOfModule(IModule* module, int flags)
    {
        GuardedExportVoid(__func__, module, [&](IModule* m) { Chain(m)->ExecuteResolve(flags); });
    }

} // extern "C"
