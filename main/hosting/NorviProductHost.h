#pragma once
// What the main window's controls see of a product (one bundle DLL shown as
// one page) and of the product machine that owns all products:
//
//   machine->AddMachineHost(this);               // busy/idle of the whole machine
//   machine->AddProductHost(this, -1);           // events of every product
//   const NorviModuleInfo* info = product->GetInfo();
//   machine->Check(productIndex, -1, -1);        // runs on an action thread
//   ... OnCheckBegin / OnProgress / OnCheckEnd arrive on that thread ...
//   machine->RemoveAllHostsAsync();              // before any host is destroyed
//
// Events arrive on the thread that runs the work (an action thread of the
// machine, or a bundle's own worker thread), while the product holds its
// host-list lock: a host must bring what it shows over to its window thread
// itself, and must not add or remove hosts of the same product from inside an
// event.
#include "foundation/text/KvString.h"

#include <windows.h>

class CNorviProduct;

// The description of a product or of one of its sub-modules.
struct NorviModuleInfo
{
    KvString title;
    KvString identifier;
    KvString description;
    KvString descriptionHeader;
    KvString shortDescription; // the product's only
    KvString checkBtnTitle;    // a switch sub-module: the switch-on title
    KvString checkAgainBtnTitle;
    KvString resolveBtnTitle; // a switch sub-module: the switch-off title
    // Sub-modules: the bundle's display value of the entry (kSwitchEntryKind: an on/off switch).
    int kind = 0;
    // Parts of the image atlas. A sub-module keeps its own logo in iconRect;
    // its other two stay zero.
    RECT iconRect{};
    RECT logoRect{};
    RECT menuIconRect{};
    bool listed = true;    // sub-module: the bundle lists it (enabled or not)
    bool checked = false;  // the last check (product: check or resolution) ended without a cancel request
    bool resolved = false; // the last resolution ended without a cancel request, or the page was released
    bool rebootAfterResolve = false;
    bool hasOwnPage = false;
};

constexpr int kSwitchEntryKind = 8;

// The result of a product or sub-module, as one block: the result-text getters
// hand out a pointer to it.
struct NorviResult
{
    KvString resultText; // a sub-module without a text of its own: its level rounded up
    KvString switchText;
    KvString resultDescription;
    KvString resultDetails;
    double resultLevel = 0.0; // 0..100; 0 = nothing found
};

// Implemented by every control that shows a product. Index is the sub-module
// index, -1 for the whole product.
class CNorviProductHost
{
  public:
    virtual ~CNorviProductHost() = default;
    virtual void OnLoadBegin(CNorviProduct* product) {}
    virtual void OnLoadEnd(CNorviProduct* product) {}
    virtual void OnCheckBegin(CNorviProduct* product, int index) {}
    virtual void OnCheckEnd(CNorviProduct* product, int index) {}
    virtual void OnSwitchBegin(CNorviProduct* product, int index) {}
    virtual void OnSwitchEnd(CNorviProduct* product, int index) {}
    virtual void OnSolveBegin(CNorviProduct* product, int index) {}
    virtual void OnSolveEnd(CNorviProduct* product, int index) {}
    // The answer is not used: a host cancels through the product machine.
    virtual int OnProgress(CNorviProduct* product, int index) { return 1; }
    virtual void OnNotify(CNorviProduct* product) {}
    // Asked before every event; false skips the host for that event.
    virtual bool IsValid() { return true; }
};

// Told when the product machine starts its first running action (true) and
// when its last running action ends (false); on the action thread.
class CNorviProductsMachineHost
{
  public:
    virtual ~CNorviProductsMachineHost() = default;
    virtual void OnBusyChanged(bool busy) {}
};

// The product machine as the controls drive it. A product index outside the
// list means every product (Check, Resolve, Cancel, AddProductHost); a
// sub-module index below 0 the whole product. The queueing operations return
// at once; their result carries no meaning beyond the start of the thread.
class INorviProductsMachine
{
  public:
    virtual int Check(int product, int subModule, int flags) = 0;
    virtual int Resolve(int product, int subModule) = 0;
    virtual int Switch(int product, int subModule) = 0;
    // Nothing once the machine is stopping.
    virtual void Cancel(int product) = 0;
    // Runs on the caller's thread once the products are loaded.
    virtual int AddProductHost(CNorviProductHost* host, int product) = 0;
    virtual bool IsBusy() = 0;
    virtual bool IsProductBusy(int product) = 0;
    virtual CNorviProduct* GetProduct(int index) = 0;

  protected:
    // Not deleted through this interface: the application owns the machine.
    ~INorviProductsMachine() = default;
};
