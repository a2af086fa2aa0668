// The flat exports of a bundle DLL: each forwards to the object's operation
// through the export guard, which answers a null module or an exception with
// the failure value.
#include "bundles/common/BundleExports.h"

#include "bundles/common/ProductDescription.h"

#include "framework/include/ModuleTypes.h"
#include "outside/crashhandler/include/ExportGuard.h"

namespace
{
// Negative, so a host can tell a failed text call from one that answered zero or a positive
// number.
constexpr int kTextFailure = -1;
// Unlike 0, it tells a host that loading or counting failed, not that there is nothing to count: a
// load in which every listed sub-module is missing ends with a plain 0.
constexpr int kCountFailure = -1;
} // namespace

// C linkage leaves the names free of C++ mangling. It also rules out overloads, so an indexed
// variant of a call needs a name of its own instead of one more parameter.
extern "C"
{

    INorviProductModule* __stdcall CreateInstanceOfModule()
    {
        // No module exists yet, so this form of the guard takes just the name, the failure value
        // and the call. The result type is spelled out because a bare nullptr does not carry the
        // pointer type to return.
        return GuardedExport<INorviProductModule*>(__func__, nullptr, [] { return NewProduct(); });
    }

    void __stdcall DestroyInstanceOfModule(INorviProductModule* module)
    {
        // The pointer is dead once this returns. The guard can recognise null but not an object
        // that is already gone, so the host must drop its copy and call no further export with it.
        GuardedExportVoid(__func__, module, [](INorviProductModule* m) { delete m; });
    }

    int __stdcall GetTitleOfModule(INorviProductModule* module, wchar_t* buffer, int length)
    {
        // The pattern of the forwarding exports: __func__ is evaluated outside the lambda, so it
        // yields the export's name, where inside it would yield operator(). Capturing by reference
        // is enough because the guard runs the lambda before it returns. Buffer and length go
        // through unexamined; only the module is tested.
        return GuardedExport(__func__, module, kTextFailure,
                             [&](INorviProductModule* m) { return m->GetTitle(buffer, length); });
    }

    int __stdcall GetIdentifierOfModule(INorviProductModule* module, wchar_t* buffer, int length)
    {
        return GuardedExport(__func__, module, kTextFailure,
                             [&](INorviProductModule* m) { return m->GetIdentifier(buffer, length); });
    }

    int __stdcall GetDescriptionOfModule(INorviProductModule* module, wchar_t* buffer, int length)
    {
        return GuardedExport(__func__, module, kTextFailure,
                             [&](INorviProductModule* m) { return m->GetDescription(buffer, length); });
    }

    int __stdcall GetModuleTypeOfModule(INorviProductModule* module)
    {
        // A failure answers 0, which has no type bit set. A host testing single bits therefore
        // sees every test come out false, as the test in CastModuleToSwitchModule would.
        return GuardedExport(__func__, module, 0, [](INorviProductModule* m) { return m->GetModuleType(); });
    }

    double __stdcall GetResultLevelOfModule(INorviProductModule* module, int index)
    {
        // A failed call answers 0.0, which the host cannot tell from a level that really is 0.0.
        return GuardedExport(__func__, module, 0.0, [&](INorviProductModule* m) { return m->GetResultLevel(index); });
    }

    int __stdcall GetResultTextOfModule(INorviProductModule* module, wchar_t* buffer, int length, int index)
    {
        // The index comes last here, after buffer and length; in the ByIndex exports it follows
        // the module directly. Since length and index are both int, swapping them compiles without
        // complaint.
        return GuardedExport(__func__, module, kTextFailure,
                             [&](INorviProductModule* m) { return m->GetResultText(buffer, length, index); });
    }

    int __stdcall GetSubResultsAsJSONOfModule(INorviProductModule* module, wchar_t* buffer, int length, int index)
    {
        // When -1 comes back the buffer may be untouched, or partly filled if the exception came
        // midway, so a host has to test the result before it parses the text.
        return GuardedExport(__func__, module, kTextFailure,
                             [&](INorviProductModule* m) { return m->GetSubResultsAsJSON(buffer, length, index); });
    }

    void __stdcall SetProgressCallbackOfModule(INorviProductModule* module, ProgressCallback callback, void* userData)
    {
        // The callback precedes its user data here, the reverse of the SetHostCallbackOn exports
        // further down.
        GuardedExportVoid(__func__, module,
                          [&](INorviProductModule* m) { m->SetProgressCallback(callback, userData); });
    }

    int __stdcall GetCheckBtnTitleOfModule(INorviProductModule* module, wchar_t* buffer, int length)
    {
        return GuardedExport(__func__, module, kTextFailure,
                             [&](INorviProductModule* m) { return m->GetCheckBtnTitle(buffer, length); });
    }

    void __stdcall ExecuteCheckOfModule(INorviProductModule* module, int flags)
    {
        // The object's operation takes a pointer and a number ahead of the flags. The flat
        // signature has no room for them, so a host using this export always runs the check with
        // null and 0.
        GuardedExportVoid(__func__, module, [&](INorviProductModule* m) { m->ExecuteCheck(nullptr, 0, flags); });
    }

    int __stdcall GetResolveBtnTitleOfModule(INorviProductModule* module, wchar_t* buffer, int length)
    {
        return GuardedExport(__func__, module, kTextFailure,
                             [&](INorviProductModule* m) { return m->GetResolveBtnTitle(buffer, length); });
    }

    void __stdcall ExecuteResolveOfModule(INorviProductModule* module, int flags)
    {
        // Returns nothing, so a host cannot see from the call itself whether the operation ran,
        // was skipped for a null module or ended in an exception.
        GuardedExportVoid(__func__, module, [&](INorviProductModule* m) { m->ExecuteResolve(flags); });
    }

    int __stdcall LoadModulesOfModule(INorviProductModule* module)
    {
        // The guard's -1 stands apart from the object's own answer, which for a bundle is the
        // number of sub-modules loaded, possibly 0.
        return GuardedExport(__func__, module, kCountFailure, [](INorviProductModule* m) { return m->LoadModules(); });
    }

    int __stdcall GetShortDescriptionOfModule(INorviProductModule* module, wchar_t* buffer, int length)
    {
        return GuardedExport(__func__, module, kTextFailure,
                             [&](INorviProductModule* m) { return m->GetShortDescription(buffer, length); });
    }

    int __stdcall GetModulesCountOfModule(INorviProductModule* module)
    {
        // A host loop from 0 up to this count simply does not run when the answer is -1, but
        // storage sized by it needs a test first.
        return GuardedExport(__func__, module, kCountFailure,
                             [](INorviProductModule* m) { return m->GetModulesCount(); });
    }

    bool __stdcall IsResolvableOfModule(INorviProductModule* module)
    {
        // False stands both for an object that says no and for a call that failed.
        return GuardedExport(__func__, module, false, [](INorviProductModule* m) { return m->IsResolvable(); });
    }

    bool __stdcall IsBusyOfModule(INorviProductModule* module)
    {
        // A failed call reads as idle, so a host polling until this turns false ends its wait
        // instead of looping forever on a null module.
        return GuardedExport(__func__, module, false, [](INorviProductModule* m) { return m->IsBusy(); });
    }

    void __stdcall CancelOfModule(INorviProductModule* module)
    {
        // The answer carries no sign that work has stopped; a host learns that by polling
        // IsBusyOfModule afterwards.
        GuardedExportVoid(__func__, module, [](INorviProductModule* m) { m->Cancel(); });
    }

    void __stdcall ExecuteCheckByIndexOfModule(INorviProductModule* module, int index, int flags)
    {
        // As in ExecuteCheckOfModule, null and 0 fill the two arguments the flat signature leaves
        // out, here between the index and the flags.
        GuardedExportVoid(__func__, module,
                          [&](INorviProductModule* m) { m->ExecuteCheckByIndex(index, nullptr, 0, flags); });
    }

    void __stdcall ExecuteResolveByIndexOfModule(INorviProductModule* module, int index, int flags)
    {
        GuardedExportVoid(__func__, module, [&](INorviProductModule* m) { m->ExecuteResolveByIndex(index, flags); });
    }

    void __stdcall ExecuteSwitchByIndexOfModule(INorviProductModule* module, int index, int flags)
    {
        GuardedExportVoid(__func__, module, [&](INorviProductModule* m) { m->ExecuteSwitchByIndex(index, flags); });
    }

    bool __stdcall HasAutomaticSolutionsOfModule(INorviProductModule* module)
    {
        return GuardedExport(__func__, module, false,
                             [](INorviProductModule* m) { return m->HasAutomaticSolutions(); });
    }

    void __stdcall ExecuteAsyncCheckOfModule(INorviProductModule* module, int flags)
    {
        // The guard covers this call only. An exception raised later on another thread does not
        // pass through here, so work that outlives the call has to handle its own.
        GuardedExportVoid(__func__, module, [&](INorviProductModule* m) { m->ExecuteAsyncCheck(flags); });
    }

    void __stdcall ExecuteAsyncResolveOfModule(INorviProductModule* module, int flags)
    {
        GuardedExportVoid(__func__, module, [&](INorviProductModule* m) { m->ExecuteAsyncResolve(flags); });
    }

    bool __stdcall HasGUIOfModule(INorviProductModule* module)
    {
        return GuardedExport(__func__, module, false, [](INorviProductModule* m) { return m->HasGUI(); });
    }

    bool __stdcall HasGUIByIndexOfModule(INorviProductModule* module, int index)
    {
        // The index is handed on as it came; the guard tests the module pointer, not the range.
        return GuardedExport(__func__, module, false, [&](INorviProductModule* m) { return m->HasGUIByIndex(index); });
    }

    int __stdcall GetTitleByIndexOfModule(INorviProductModule* module, int index, wchar_t* buffer, int length)
    {
        // Index first, then buffer and length: the order shared by the ByIndex text getters, and
        // the one the object's own methods take.
        return GuardedExport(__func__, module, kTextFailure,
                             [&](INorviProductModule* m) { return m->GetTitleByIndex(index, buffer, length); });
    }

    int __stdcall GetIdentifierByIndexOfModule(INorviProductModule* module, int index, wchar_t* buffer, int length)
    {
        return GuardedExport(__func__, module, kTextFailure,
                             [&](INorviProductModule* m) { return m->GetIdentifierByIndex(index, buffer, length); });
    }

    int __stdcall GetDescriptionByIndexOfModule(INorviProductModule* module, int index, wchar_t* buffer, int length)
    {
        return GuardedExport(__func__, module, kTextFailure,
                             [&](INorviProductModule* m) { return m->GetDescriptionByIndex(index, buffer, length); });
    }

    int __stdcall GetDescriptionHeaderByIndexOfModule(INorviProductModule* module, int index, wchar_t* buffer,
                                                      int length)
    {
        return GuardedExport(__func__, module, kTextFailure, [&](INorviProductModule* m) {
            return m->GetDescriptionHeaderByIndex(index, buffer, length);
        });
    }

    int __stdcall GetModuleTypeByIndexOfModule(INorviProductModule* module, int index)
    {
        // The failure value is 0 as in GetModuleTypeOfModule, not the -1 of the text getters
        // around it.
        return GuardedExport(__func__, module, 0,
                             [&](INorviProductModule* m) { return m->GetModuleTypeByIndex(index); });
    }

    int __stdcall GetCheckBtnTitleByIndexOfModule(INorviProductModule* module, int index, wchar_t* buffer, int length)
    {
        return GuardedExport(__func__, module, kTextFailure,
                             [&](INorviProductModule* m) { return m->GetCheckBtnTitleByIndex(index, buffer, length); });
    }

    int __stdcall GetCheckAgainBtnTitleByIndexOfModule(INorviProductModule* module, int index, wchar_t* buffer,
                                                       int length)
    {
        return GuardedExport(__func__, module, kTextFailure, [&](INorviProductModule* m) {
            return m->GetCheckAgainBtnTitleByIndex(index, buffer, length);
        });
    }

    int __stdcall GetResolveBtnTitleByIndexOfModule(INorviProductModule* module, int index, wchar_t* buffer, int length)
    {
        return GuardedExport(__func__, module, kTextFailure, [&](INorviProductModule* m) {
            return m->GetResolveBtnTitleByIndex(index, buffer, length);
        });
    }

    bool __stdcall NeedToRebootAfterResolveByIndexOfModule(INorviProductModule* module, int index)
    {
        // False also covers a failed call, so on its own it does not prove that no restart is
        // needed.
        return GuardedExport(__func__, module, false,
                             [&](INorviProductModule* m) { return m->NeedToRebootAfterResolveByIndex(index); });
    }

    double __stdcall GetResultLevelByIndexOfModule(INorviProductModule* module, int index, int subIndex)
    {
        // Two plain ints in a row: index comes first and subIndex second, and the compiler cannot
        // notice a swap.
        return GuardedExport(__func__, module, 0.0,
                             [&](INorviProductModule* m) { return m->GetResultLevelByIndex(index, subIndex); });
    }

    int __stdcall GetResultTextByIndexOfModule(INorviProductModule* module, int index, wchar_t* buffer, int length,
                                               int unused)
    {
        // Despite its name the last argument is passed on to the object. It is also part of the
        // calling contract: under 32-bit __stdcall the callee removes the arguments, so dropping
        // it would unbalance the stack of a host built with the longer signature.
        return GuardedExport(__func__, module, kTextFailure, [&](INorviProductModule* m) {
            return m->GetResultTextByIndex(index, buffer, length, unused);
        });
    }

    int __stdcall GetSubResultsAsJSONByIndexOfModule(INorviProductModule* module, int index, wchar_t* buffer,
                                                     int length, int unused)
    {
        return GuardedExport(__func__, module, kTextFailure, [&](INorviProductModule* m) {
            return m->GetSubResultsAsJSONByIndex(index, buffer, length, unused);
        });
    }

    int __stdcall GetSwitchStateByIndexOfModule(INorviProductModule* module, int index, const wchar_t* channel,
                                                int channelLength, int flags)
    {
        // The text pointer is const, so channel is input read by the object, not a buffer to fill.
        // The failure value is 0, which a host cannot tell from a state of 0.
        return GuardedExport(__func__, module, 0, [&](INorviProductModule* m) {
            return m->GetSwitchStateByIndex(index, channel, channelLength, flags);
        });
    }

    int __stdcall GetSwitchTextByIndexOfModule(INorviProductModule* module, int index, wchar_t* buffer, int length)
    {
        return GuardedExport(__func__, module, kTextFailure,
                             [&](INorviProductModule* m) { return m->GetSwitchTextByIndex(index, buffer, length); });
    }

    int __stdcall GetSwitchOnBtnTitleByIndexOfModule(INorviProductModule* module, int index, wchar_t* buffer,
                                                     int length)
    {
        return GuardedExport(__func__, module, kTextFailure, [&](INorviProductModule* m) {
            return m->GetSwitchOnBtnTitleByIndex(index, buffer, length);
        });
    }

    int __stdcall GetSwitchOffBtnTitleByIndexOfModule(INorviProductModule* module, int index, wchar_t* buffer,
                                                      int length)
    {
        return GuardedExport(__func__, module, kTextFailure, [&](INorviProductModule* m) {
            return m->GetSwitchOffBtnTitleByIndex(index, buffer, length);
        });
    }

    void __stdcall SetHostCallbackOnProgressOfModule(INorviProductModule* module, void* userData,
                                                     NorviProgressCallback callback)
    {
        // User data comes before the callback, the order that this and the following
        // SetHostCallbackOn exports share. The pointer is passed on without being looked into.
        GuardedExportVoid(__func__, module,
                          [&](INorviProductModule* m) { m->SetHostCallbackOnProgress(userData, callback); });
    }

    void __stdcall SetHostCallbackOnLoadBeginOfModule(INorviProductModule* module, void* userData,
                                                      NorviLoadCallback callback)
    {
        // Must be set before the first load to be of use: LoadModules sends its begin notification
        // before it touches the list, and a repeated call on a loaded bundle returns without
        // sending one.
        GuardedExportVoid(__func__, module,
                          [&](INorviProductModule* m) { m->SetHostCallbackOnLoadBegin(userData, callback); });
    }

    void __stdcall SetHostCallbackOnLoadEndOfModule(INorviProductModule* module, void* userData,
                                                    NorviLoadCallback callback)
    {
        GuardedExportVoid(__func__, module,
                          [&](INorviProductModule* m) { m->SetHostCallbackOnLoadEnd(userData, callback); });
    }

    void __stdcall SetHostCallbackOnCheckBeginOfModule(INorviProductModule* module, void* userData,
                                                       NorviRunCallback callback)
    {
        // The check, solve and switch callbacks, begin and end alike, share one type, so the
        // compiler accepts a begin handler registered as an end handler. Only the export's name
        // keeps the six apart.
        GuardedExportVoid(__func__, module,
                          [&](INorviProductModule* m) { m->SetHostCallbackOnCheckBegin(userData, callback); });
    }

    void __stdcall SetHostCallbackOnCheckEndOfModule(INorviProductModule* module, void* userData,
                                                     NorviRunCallback callback)
    {
        GuardedExportVoid(__func__, module,
                          [&](INorviProductModule* m) { m->SetHostCallbackOnCheckEnd(userData, callback); });
    }

    void __stdcall SetHostCallbackOnSolveBeginOfModule(INorviProductModule* module, void* userData,
                                                       NorviRunCallback callback)
    {
        GuardedExportVoid(__func__, module,
                          [&](INorviProductModule* m) { m->SetHostCallbackOnSolveBegin(userData, callback); });
    }

    void __stdcall SetHostCallbackOnSolveEndOfModule(INorviProductModule* module, void* userData,
                                                     NorviRunCallback callback)
    {
        GuardedExportVoid(__func__, module,
                          [&](INorviProductModule* m) { m->SetHostCallbackOnSolveEnd(userData, callback); });
    }

    void __stdcall SetHostCallbackOnSwitchBeginOfModule(INorviProductModule* module, void* userData,
                                                        NorviRunCallback callback)
    {
        GuardedExportVoid(__func__, module,
                          [&](INorviProductModule* m) { m->SetHostCallbackOnSwitchBegin(userData, callback); });
    }

    void __stdcall SetHostCallbackOnSwitchEndOfModule(INorviProductModule* module, void* userData,
                                                      NorviRunCallback callback)
    {
        GuardedExportVoid(__func__, module,
                          [&](INorviProductModule* m) { m->SetHostCallbackOnSwitchEnd(userData, callback); });
    }

    // A bundle's type lacks the switch bit, so it never answers its own object here.
    ISwitchModule* __stdcall CastModuleToSwitchModule(INorviProductModule* module)
    {
        // The type bit is tested before the cast, so an object without it answers null even if its
        // class implements the interface. With the bit set, dynamic_cast may still answer null. No
        // reference is added here: the result is a second view of the same object and ends with
        // it.
        return GuardedExport<ISwitchModule*>(__func__, module, nullptr, [](INorviProductModule* m) -> ISwitchModule* {
            return (m->GetModuleType() & ModuleType::kSwitch) ? dynamic_cast<ISwitchModule*>(m) : nullptr;
        });
    }

    void __stdcall SetHostCallbackOnLogOfModule(INorviProductModule* module, void* userData, NorviLogCallback callback)
    {
        GuardedExportVoid(__func__, module,
                          [&](INorviProductModule* m) { m->SetHostCallbackOnLog(userData, callback); });
    }

    void __stdcall ExecuteCheckAsyncByIndexOfModule(INorviProductModule* module, int index, int flags)
    {
        // Async stands after the verb's object in this name, but before it in
        // ExecuteAsyncCheckOfModule, on the interface as well. A host looking exports up by name
        // has to keep the two spellings apart.
        GuardedExportVoid(__func__, module, [&](INorviProductModule* m) { m->ExecuteCheckAsyncByIndex(index, flags); });
    }

    void __stdcall ExecuteResolveAsyncByIndexOfModule(INorviProductModule* module, int index, int flags)
    {
        GuardedExportVoid(__func__, module,
                          [&](INorviProductModule* m) { m->ExecuteResolveAsyncByIndex(index, flags); });
    }

    void __stdcall ExecuteSwitchAsyncByIndexOfModule(INorviProductModule* module, int index, int flags)
    {
        // As with the other asynchronous starts, a return without error means only that the call
        // came back, not that the switch has finished or succeeded.
        GuardedExportVoid(__func__, module,
                          [&](INorviProductModule* m) { m->ExecuteSwitchAsyncByIndex(index, flags); });
    }

} // extern "C"
