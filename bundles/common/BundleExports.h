/*
 * Lets a host drive a product object through its whole life with plain calls: create it, register
 * callbacks, load the sub-modules, run checks, resolves or switches, read the results, and destroy
 * it. Callbacks belong before the first load, because a bundle announces the start of loading from
 * inside that call. Runs can be started by blocking or asynchronous names, and the busy and cancel
 * calls are there for the time in between. The ByIndex calls carry an extra index that these
 * exports hand on without a range check.
 */
#pragma once
// The flat exports of every bundle DLL, for hosts that prefer plain functions
// to the object's table (the ordinals are fixed in BundleExports.def). The
// module argument is the pointer CreateInstanceOfModule returned. Every export
// tests it for null and then answers its failure value: -1 for the text
// getters and counts, false, 0, 0.0, null, or nothing.
#include "framework/include/NorviProductInterfaces.h"

// The definitions include this header, so a parameter list changed on one side only fails to
// compile, as C linkage allows no overloads. Hosts get no such help: in 32-bit code __stdcall
// makes the callee remove the arguments, and a host with an outdated prototype damages its own
// stack.
extern "C"
{
    // A new product object each call; null when it cannot be made.
    INorviProductModule* __stdcall CreateInstanceOfModule();
    // Deletes the object at once, whatever its reference count. Cancel first and
    // wait while IsBusyOfModule: destruction waits for a running run.
    void __stdcall DestroyInstanceOfModule(INorviProductModule* module);
    // The length counts wchar_t elements, not bytes: when a bundle asks a sub-module for its
    // identifier, it passes 255 for a wchar_t array of 255.
    int __stdcall GetTitleOfModule(INorviProductModule* module, wchar_t* buffer, int length);
    int __stdcall GetIdentifierOfModule(INorviProductModule* module, wchar_t* buffer, int length);
    int __stdcall GetDescriptionOfModule(INorviProductModule* module, wchar_t* buffer, int length);
    // A set of bits, to be tested with & and not compared as a whole; 0 means no bits or a failed
    // call.
    int __stdcall GetModuleTypeOfModule(INorviProductModule* module);
    double __stdcall GetResultLevelOfModule(INorviProductModule* module, int index);
    int __stdcall GetResultTextOfModule(INorviProductModule* module, wchar_t* buffer, int length, int index);
    int __stdcall GetSubResultsAsJSONOfModule(INorviProductModule* module, wchar_t* buffer, int length, int index);
    // Ignored by bundles: progress reaches hosts through the bundle's own notifications.
    void __stdcall SetProgressCallbackOfModule(INorviProductModule* module, ProgressCallback callback, void* userData);
    int __stdcall GetCheckBtnTitleOfModule(INorviProductModule* module, wchar_t* buffer, int length);
    // Runs the check with flags alone; the pointer and number that the object's own method also
    // accepts are fixed at null and 0.
    void __stdcall ExecuteCheckOfModule(INorviProductModule* module, int flags);
    int __stdcall GetResolveBtnTitleOfModule(INorviProductModule* module, wchar_t* buffer, int length);
    void __stdcall ExecuteResolveOfModule(INorviProductModule* module, int flags);
    // A bundle loads once. Later calls return the count of loaded sub-modules straight away, and a
    // call made while the bundle is busy does not wait or load but returns the count as it stands.
    int __stdcall LoadModulesOfModule(INorviProductModule* module);
    int __stdcall GetShortDescriptionOfModule(INorviProductModule* module, wchar_t* buffer, int length);
    int __stdcall GetModulesCountOfModule(INorviProductModule* module);
    bool __stdcall IsResolvableOfModule(INorviProductModule* module);
    // Also false when the call fails, so a wait loop on it ends in that case too.
    bool __stdcall IsBusyOfModule(INorviProductModule* module);
    void __stdcall CancelOfModule(INorviProductModule* module);
    void __stdcall ExecuteCheckByIndexOfModule(INorviProductModule* module, int index, int flags);
    void __stdcall ExecuteResolveByIndexOfModule(INorviProductModule* module, int index, int flags);
    void __stdcall ExecuteSwitchByIndexOfModule(INorviProductModule* module, int index, int flags);
    bool __stdcall HasAutomaticSolutionsOfModule(INorviProductModule* module);
    // Errors raised after this returns, on another thread, cannot be answered by this export.
    void __stdcall ExecuteAsyncCheckOfModule(INorviProductModule* module, int flags);
    void __stdcall ExecuteAsyncResolveOfModule(INorviProductModule* module, int flags);
    bool __stdcall HasGUIOfModule(INorviProductModule* module);
    bool __stdcall HasGUIByIndexOfModule(INorviProductModule* module, int index);
    int __stdcall GetTitleByIndexOfModule(INorviProductModule* module, int index, wchar_t* buffer, int length);
    int __stdcall GetIdentifierByIndexOfModule(INorviProductModule* module, int index, wchar_t* buffer, int length);
    int __stdcall GetDescriptionByIndexOfModule(INorviProductModule* module, int index, wchar_t* buffer, int length);
    int __stdcall GetDescriptionHeaderByIndexOfModule(INorviProductModule* module, int index, wchar_t* buffer,
                                                      int length);
    int __stdcall GetModuleTypeByIndexOfModule(INorviProductModule* module, int index);
    int __stdcall GetCheckBtnTitleByIndexOfModule(INorviProductModule* module, int index, wchar_t* buffer, int length);
    int __stdcall GetCheckAgainBtnTitleByIndexOfModule(INorviProductModule* module, int index, wchar_t* buffer,
                                                       int length);
    int __stdcall GetResolveBtnTitleByIndexOfModule(INorviProductModule* module, int index, wchar_t* buffer,
                                                    int length);
    bool __stdcall NeedToRebootAfterResolveByIndexOfModule(INorviProductModule* module, int index);
    // The first number goes to the object as index, the second as subIndex; GetResultLevelOfModule
    // takes just one.
    double __stdcall GetResultLevelByIndexOfModule(INorviProductModule* module, int index, int subIndex);
    // The last argument is forwarded all the same and has to stay in the signature for hosts
    // already calling it.
    int __stdcall GetResultTextByIndexOfModule(INorviProductModule* module, int index, wchar_t* buffer, int length,
                                               int unused);
    int __stdcall GetSubResultsAsJSONByIndexOfModule(INorviProductModule* module, int index, wchar_t* buffer,
                                                     int length, int unused);
    // The channel is input text with its length, and the answer is a number, with 0 also standing
    // for failure.
    int __stdcall GetSwitchStateByIndexOfModule(INorviProductModule* module, int index, const wchar_t* channel,
                                                int channelLength, int flags);
    int __stdcall GetSwitchTextByIndexOfModule(INorviProductModule* module, int index, wchar_t* buffer, int length);
    int __stdcall GetSwitchOnBtnTitleByIndexOfModule(INorviProductModule* module, int index, wchar_t* buffer,
                                                     int length);
    int __stdcall GetSwitchOffBtnTitleByIndexOfModule(INorviProductModule* module, int index, wchar_t* buffer,
                                                      int length);
    // User data precedes the callback here, while SetProgressCallbackOfModule takes them the other
    // way round.
    void __stdcall SetHostCallbackOnProgressOfModule(INorviProductModule* module, void* userData,
                                                     NorviProgressCallback callback);
    void __stdcall SetHostCallbackOnLoadBeginOfModule(INorviProductModule* module, void* userData,
                                                      NorviLoadCallback callback);
    void __stdcall SetHostCallbackOnLoadEndOfModule(INorviProductModule* module, void* userData,
                                                    NorviLoadCallback callback);
    // This and the other check, solve and switch registrations take the same callback type, so one
    // handler can serve several of them, told apart by different user data.
    void __stdcall SetHostCallbackOnCheckBeginOfModule(INorviProductModule* module, void* userData,
                                                       NorviRunCallback callback);
    void __stdcall SetHostCallbackOnCheckEndOfModule(INorviProductModule* module, void* userData,
                                                     NorviRunCallback callback);
    void __stdcall SetHostCallbackOnSolveBeginOfModule(INorviProductModule* module, void* userData,
                                                       NorviRunCallback callback);
    void __stdcall SetHostCallbackOnSolveEndOfModule(INorviProductModule* module, void* userData,
                                                     NorviRunCallback callback);
    void __stdcall SetHostCallbackOnSwitchBeginOfModule(INorviProductModule* module, void* userData,
                                                        NorviRunCallback callback);
    void __stdcall SetHostCallbackOnSwitchEndOfModule(INorviProductModule* module, void* userData,
                                                      NorviRunCallback callback);
    // Null for a bundle: its type lacks the switch bit.
    ISwitchModule* __stdcall CastModuleToSwitchModule(INorviProductModule* module);
    void __stdcall SetHostCallbackOnLogOfModule(INorviProductModule* module, void* userData, NorviLogCallback callback);
    // These three take an index and the flags; the asynchronous starts without an index spell
    // Async before the verb's object.
    void __stdcall ExecuteCheckAsyncByIndexOfModule(INorviProductModule* module, int index, int flags);
    void __stdcall ExecuteResolveAsyncByIndexOfModule(INorviProductModule* module, int index, int flags);
    void __stdcall ExecuteSwitchAsyncByIndexOfModule(INorviProductModule* module, int index, int flags);
}
