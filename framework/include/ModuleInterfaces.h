#pragma once
// The contract every check module DLL offers its hosts (main program, tray
// program, product bundles). The life of a module, as a host drives it:
//
//   load     the DLL through the trusted loader, by full path; it is refused
//            and freed when it lacks entry point 1 or 2 (ModuleExports.h)
//   create   CreateInstanceOfModule() -> IModule*, one reference the caller holds
//   enable   GetModuleType() tells which interfaces below the object offers;
//            set the progress callback before a run
//   run      ExecuteCheck(), read the results, ExecuteResolve(); runs block
//            until they end, Cancel() comes from another thread
//   destroy  DestroyInstanceOfModule(module) -> Release(), deletes at count <= 0
//   unload   free the DLL; nothing it made is touched again
//
// Ownership. The reference count is the number of holders, and every holder
// gives its reference back through exactly one DestroyInstanceOfModule:
// - create: the caller holds one reference. A module with a new object per
//   create hands it out with count 1; a module with one object per DLL (the
//   process's one, shared by all its hosts) makes it on the first create and
//   adds one reference on every create, the first included.
// - AddRef: a holder that hands the object on to a further holder adds that
//   holder's reference.
// - destroy: Release(); the destroy that takes the count to 0 deletes the
//   object, and a later create of a one-per-DLL module makes a new one.
// - A DLL export that lends a part of its object (Softrefresh's GetSPInstance)
//   adds no reference: the borrower takes one of its own through that DLL's
//   create, asks again under it, and destroys it before it frees the DLL.
// - unload: a host frees the DLL only after its own last destroy; each holder
//   loaded the DLL itself, so the DLL stays while another one holds.
// Module DLLs hand out their object through framework/module/ModuleInstance.h.
// The product bundles' object is one per create and its destroy ends it at
// once, whatever its count (NorviProductInterfaces.h).
//
// Hosts of this system bind only entry points 1 and 2 by name and drive the
// object through its tables below; the other entry points serve outside hosts.
//
// The operations form one vtable by single inheritance, so their order, argument
// widths and calling convention are part of the binary contract with modules
// built elsewhere: never reorder, insert or remove an operation.
#include <windows.h>

#include <cstdint>

class CZoCtrl;
class IVidaZuzevUdiruv;

// Host progress function: false asks the module to cancel. `percent` points at the
// module's own value and is read again after the call; `text` is null unless the
// module reports one.
typedef bool(__stdcall* ProgressCallback)(void* userData, double* percent, const wchar_t* text, int textLength);

class IModule
{
  public:
    virtual ~IModule() = default;
    virtual int GetTitle(wchar_t* buffer, int length) = 0;
    virtual int GetIdentifier(wchar_t* buffer, int length) = 0;
    virtual int GetDescription(wchar_t* buffer, int length) = 0;
    virtual int GetDescriptionHeader(wchar_t* buffer, int length) = 0;
    virtual int GetModuleType() = 0;
    virtual bool OnRegister() = 0;
    virtual bool OnUnregister() = 0;
    virtual int GetState() = 0;
    virtual void SetState(int state) = 0;
    virtual int GetRefCount() = 0;
    virtual void AddRef() = 0;
    virtual void Release() = 0;
};

class IResultModule : public IModule
{
  public:
    virtual double GetResultLevel(int index) = 0;
    virtual int GetResultText(wchar_t* buffer, int length, int index) = 0;
    virtual int GetResultDescription(wchar_t* buffer, int length, int index) = 0;
    virtual int GetResultDetails(wchar_t* buffer, int length, int index) = 0;
    virtual int GetSubResultsAsJSON(wchar_t* buffer, int length, int index) = 0;
};

class IProgressModule : public IResultModule
{
  public:
    virtual void SetProgressCallback(ProgressCallback callback, void* userData) = 0;
    virtual int GetProgressText(wchar_t* buffer, int length) = 0;
    virtual void ResetProgress() = 0;
};

class ICheckModule : public IProgressModule
{
  public:
    virtual int GetCheckBtnTitle(wchar_t* buffer, int length) = 0;
    virtual int GetCheckAgainBtnTitle(wchar_t* buffer, int length) = 0;
    virtual void ExecuteCheck(const wchar_t* channel, int channelLength, int flags) = 0;
};

class IResolveModule : public ICheckModule
{
  public:
    virtual int GetResolveBtnTitle(wchar_t* buffer, int length) = 0;
    virtual void ExecuteResolve(int flags) = 0;
    virtual bool NeedToRebootAfterResolve() = 0;
};

class IUndoResolveModule : public IResolveModule
{
  public:
    virtual int64_t GetUndoInfo() = 0;
    virtual void UndoResolve(int64_t undoValue) = 0;
    virtual int GetUndoResolveBtnTitle(wchar_t* buffer, int length) = 0;
};

// Second table of every module object: its vidararid tasks.
class IVidaRaridHolder
{
  public:
    virtual ~IVidaRaridHolder() = default;
    virtual int GetVidaRaridCount() = 0;
    virtual IVidaZuzevUdiruv* GetVidaRarid(int index) = 0;
    virtual void ReleaseVidaRarids() = 0;
};

// Third table, only of modules with their own page (type bit 0x10). Hosts reach
// it by dynamic_cast from the IModule pointer.
class IGuiModule
{
  public:
    virtual ~IGuiModule() = default;
    virtual CZoCtrl* GetGUICtrl() = 0;
    virtual void ReleaseGUICtrl() = 0;
};

// Offered by modules whose type has bit 0x20 (switch). Hosts reach it by
// dynamic_cast from the IModule pointer, only after testing that bit.
class ISwitchModule
{
  public:
    virtual ~ISwitchModule() = default;
    // Switches the module's function on (1) or off (0); returns when done.
    virtual bool Switch(int on, int parameter) = 0;
    // 1 when the function is on, 0 when off.
    virtual int GetSwitchState(const wchar_t* channel, int channelLength, int flags) = 0;
    virtual int GetSwitchText(wchar_t* buffer, int length) = 0;
    virtual int GetSwitchOnBtnTitle(wchar_t* buffer, int length) = 0;
    virtual int GetSwitchOffBtnTitle(wchar_t* buffer, int length) = 0;
};
