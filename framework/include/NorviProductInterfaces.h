#pragma once
// What a host sees of a product bundle: a module DLL (products\<Name>\<Name>.dll)
// whose object presents several check modules as one product.
//
// Life of a bundle, as a host drives it:
//   1. load the DLL, CreateInstanceOfModule() -> a new object on every call (an IModule with type bit 0x80);
//   2. AddHost(host) and/or the SetHostCallbackOn...() setters;
//   3. LoadModules() (or any operation that loads first): the sub-module DLLs
//      under modules\<Name>\<Name>.dll are loaded once;
//   4. runs over all sub-modules (ExecuteCheck, ExecuteResolve) or one by index,
//      on the caller's thread or the bundle's own worker threads (...Async...);
//      every step is told to the hosts first, then to the callbacks, on the
//      thread that runs it; Cancel() may come from any thread;
//   5. UpdateResult(), then the result getters;
//   6. Cancel(), wait while IsBusy(), DestroyInstanceOfModule(object): deletes it at
//      once, whatever its reference count.
//
// Hosts call the operations by position: never reorder, insert or remove one.
// Text getters follow the module contract's buffer rule (ModuleInterfaces.h).
#include "framework/include/ModuleInterfaces.h"

#include <cstdint>

class INorviProductModule;

// Host callbacks set through the exports; each gets back the user data it was set with.
// Progress: false asks the bundle to cancel.
typedef bool(__stdcall* NorviProgressCallback)(void* userData, INorviProductModule* module, double* percent, int index);
// The text is terminated and valid only during the call.
typedef void(__stdcall* NorviLogCallback)(void* userData, INorviProductModule* module, int level, const wchar_t* text,
                                          int textLength);
// Start and end of loading the sub-modules.
typedef void(__stdcall* NorviLoadCallback)(void* userData, INorviProductModule* module);
// Start and end of a run; index -1 means the whole bundle.
typedef void(__stdcall* NorviRunCallback)(void* userData, INorviProductModule* module, int index);

// The host a bundle notifies (the main program's product implements it). A
// host must stay valid for as long as the bundle may call it: hosts are never removed.
class INorviProductModuleHost
{
  public:
    virtual ~INorviProductModuleHost() = default;
    virtual void OnLoadBegin(INorviProductModule* module) = 0;
    virtual void OnLoadEnd(INorviProductModule* module) = 0;
    virtual void OnCheckBegin(INorviProductModule* module, int index) = 0;
    virtual void OnCheckEnd(INorviProductModule* module, int index) = 0;
    virtual void OnSwitchBegin(INorviProductModule* module, int index) = 0;
    virtual void OnSwitchEnd(INorviProductModule* module, int index) = 0;
    virtual void OnSolveBegin(INorviProductModule* module, int index) = 0;
    virtual void OnSolveEnd(INorviProductModule* module, int index) = 0;
    // False asks the bundle to cancel.
    virtual bool OnProgress(INorviProductModule* module, int index) = 0;
    virtual void OnLog(INorviProductModule* module, int level, const wchar_t* text, int textLength) = 0;
    // Never called by the bundles.
    virtual void OnProductEvent(INorviProductModule* module) = 0;
    // Asked before every call; a host that answers false is skipped for that call.
    virtual bool IsHostAlive() = 0;
};

// The identity a bundle hands its sub-modules as progress user data.
class IProgressHost
{
  public:
    virtual ~IProgressHost() = default;
};

class INorviProductModule : public IResolveModule
{
  public:
    virtual void ExecuteAsyncCheck(int flags) = 0;
    virtual void ExecuteAsyncResolve(int flags) = 0;
    // False for a null host.
    virtual bool AddHost(INorviProductModuleHost* host) = 0;
    // Each replaces the previous pair of its kind; a null function switches that notification off.
    virtual void SetHostCallbackOnProgress(void* userData, NorviProgressCallback callback) = 0;
    virtual void SetHostCallbackOnLog(void* userData, NorviLogCallback callback) = 0;
    virtual void SetHostCallbackOnLoadBegin(void* userData, NorviLoadCallback callback) = 0;
    virtual void SetHostCallbackOnLoadEnd(void* userData, NorviLoadCallback callback) = 0;
    virtual void SetHostCallbackOnCheckBegin(void* userData, NorviRunCallback callback) = 0;
    virtual void SetHostCallbackOnCheckEnd(void* userData, NorviRunCallback callback) = 0;
    virtual void SetHostCallbackOnSolveBegin(void* userData, NorviRunCallback callback) = 0;
    virtual void SetHostCallbackOnSolveEnd(void* userData, NorviRunCallback callback) = 0;
    virtual void SetHostCallbackOnSwitchBegin(void* userData, NorviRunCallback callback) = 0;
    virtual void SetHostCallbackOnSwitchEnd(void* userData, NorviRunCallback callback) = 0;
    // Loads the sub-modules once; the number loaded.
    virtual int LoadModules() = 0;
    virtual int GetShortDescription(wchar_t* buffer, int length) = 0;
    // JSON object of the product's image parts; the sub-results rule of the contract.
    virtual int GetImagesAsJSON(wchar_t* buffer, int length) = 0;
    virtual int GetModulesCount() = 0;
    virtual double GetProgress() = 0;
    // -1.0 for a bad index.
    virtual double GetProgressByIndex(int index) = 0;
    virtual bool IsResolvable() = 0;
    virtual bool HasAutomaticSolutions() = 0;
    virtual void Cancel() = 0;
    virtual bool IsBusy() = 0;
    virtual void ExecuteCheckByIndex(int index, const wchar_t* channel, int channelLength, int flags) = 0;
    virtual void ExecuteCheckAsyncByIndex(int index, int flags) = 0;
    virtual void ExecuteResolveByIndex(int index, int flags) = 0;
    virtual void ExecuteResolveAsyncByIndex(int index, int flags) = 0;
    virtual void ExecuteSwitchByIndex(int index, int flags) = 0;
    virtual void ExecuteSwitchAsyncByIndex(int index, int flags) = 0;
    // All bits set (-1) when the sub-module offers no undo.
    virtual int64_t GetUndoInfoByIndex(int index) = 0;
    virtual void UndoResolveByIndex(int index, int64_t undoValue) = 0;
    virtual bool HasGUI() = 0;
    virtual bool HasGUIByIndex(int index) = 0;
    virtual CZoCtrl* GetGUICtrl() = 0;
    virtual CZoCtrl* GetGUICtrlByIndex(int index) = 0;
    virtual void ReleaseGUICtrl() = 0;
    virtual void ReleaseGUICtrlByIndex(int index) = 0;
    // Recomputes the bundle's level and texts from the sub-modules.
    virtual void UpdateResult() = 0;
    // Without loading.
    virtual int GetLoadedCount() = 0;
    virtual int GetStateByIndex(int index) = 0;
    // The by-index getters answer -1 (texts), 0 or false, or -1.0 (level) for a
    // bad index or a sub-module without the type bit they need.
    virtual int GetTitleByIndex(int index, wchar_t* buffer, int length) = 0;
    virtual int GetIdentifierByIndex(int index, wchar_t* buffer, int length) = 0;
    virtual int GetDescriptionByIndex(int index, wchar_t* buffer, int length) = 0;
    virtual int GetDescriptionHeaderByIndex(int index, wchar_t* buffer, int length) = 0;
    virtual int GetModuleTypeByIndex(int index) = 0;
    virtual int GetCheckBtnTitleByIndex(int index, wchar_t* buffer, int length) = 0;
    virtual int GetCheckAgainBtnTitleByIndex(int index, wchar_t* buffer, int length) = 0;
    virtual int GetResolveBtnTitleByIndex(int index, wchar_t* buffer, int length) = 0;
    virtual bool NeedToRebootAfterResolveByIndex(int index) = 0;
    virtual double GetResultLevelByIndex(int index, int subIndex) = 0;
    virtual int GetResultTextByIndex(int index, wchar_t* buffer, int length, int unused) = 0;
    virtual int GetResultDescriptionByIndex(int index, wchar_t* buffer, int length, int unused) = 0;
    virtual int GetResultDetailsByIndex(int index, wchar_t* buffer, int length, int unused) = 0;
    virtual int GetSubResultsAsJSONByIndex(int index, wchar_t* buffer, int length, int unused) = 0;
    virtual int GetSwitchStateByIndex(int index, const wchar_t* channel, int channelLength, int flags) = 0;
    virtual int GetSwitchTextByIndex(int index, wchar_t* buffer, int length) = 0;
    virtual int GetSwitchOnBtnTitleByIndex(int index, wchar_t* buffer, int length) = 0;
    virtual int GetSwitchOffBtnTitleByIndex(int index, wchar_t* buffer, int length) = 0;
    // Display flags (SubModuleDisplay); SubModuleDisplay::kUnknownIndex for a bad index.
    virtual int GetSubModuleFlags(int index) = 0;
    // SubModuleKind; 0 for a bad index.
    virtual int GetSubModuleKind(int index) = 0;
    virtual void SetSubModuleEnabled(int index, bool enabled) = 0;
    virtual bool IsSubModuleEnabled(int index) = 0;
    virtual CZoCtrl* CreateGUICtrl() = 0;
    virtual void DestroyGUICtrl() = 0;
};

// What the runs over all sub-modules do with a sub-module; runs by index accept any kind.
namespace SubModuleKind
{
constexpr int kNotRefreshed = 0;
constexpr int kListedOnly = 1; // also every disabled sub-module
constexpr int kChecked = 2;    // checked by check-all
constexpr int kResolved = 3;   // checked by check-all and resolved by resolve-all
} // namespace SubModuleKind

// Display flags of a sub-module, read by the product page's rows.
namespace SubModuleDisplay
{
constexpr int kSolveOpensDetails = 0x02;
constexpr int kNoLevel = 0x04; // also keeps the sub-module out of the bundle level
constexpr int kManualSection = 0x10;
constexpr int kDetailsWhileWorking = 0x20;
constexpr int kScanOpensDetails = 0x40;
constexpr int kTextWithoutLevel = 0x80;
constexpr int kSolveAfterCleanCheck = 0x100;
constexpr int kUnknownIndex = 0x10000000;
} // namespace SubModuleDisplay
