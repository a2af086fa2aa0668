#pragma once
// What a module page sees of the main program's products, without the main
// program: the product machine's interface, the callback base of a product's
// hosts and the plain state readers of a product. The objects are the main
// program's; a page gets the machine from its host (CBaseCheckModuleGUICtrl).
//
//   machine->AddProductHost(this, productIndex);     // events of that product
//   INorviProductState* product = machine->GetProductState(productIndex);
//   if (product && product->GetSubModuleState(subModule) == ModuleState::kChecked) ...
//   machine->Resolve(productIndex, subModule);       // runs on an action thread
//
// Events arrive on the thread that runs the work (an action thread of the
// machine, or a bundle's own worker thread), while the product holds its
// host-list lock: a host must bring what it shows over to its window thread
// itself (post, never send), and must not add or remove hosts of the same
// product from inside an event.
#include "foundation/text/KvString.h"

class CNorviProduct;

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

// The readers of a product's run state that a page needs.
class INorviProductState
{
  public:
    // The bundle's run state (ModuleState), 0 without a bundle.
    virtual int GetModuleState() = 0;
    virtual int GetSubModuleState(int index) = 0;
    // Index below 0: the product's; null out of range; else refreshed first.
    virtual const NorviResult* GetResultTextByIndex(int index) = 0;
    // A sub-module page's once-shown mark: its page sets it when it asks for
    // the module's check, the check row's new scan clears it. False and
    // nothing out of range.
    virtual bool IsSubModuleShownOnce(int index) { return false; }
    virtual void SetSubModuleShownOnce(int index, bool shown) {}

  protected:
    ~INorviProductState() = default;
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
    // Returns once an event already in delivery to the host has returned; never from inside an event.
    virtual void RemoveProductHost(CNorviProductHost* host) {}
    virtual bool IsBusy() = 0;
    virtual bool IsProductBusy(int product) = 0;
    virtual CNorviProduct* GetProduct(int index) = 0;
    // The product's state readers, for callers that do not know the product
    // class (module pages); null out of range.
    virtual INorviProductState* GetProductState(int index) { return nullptr; }

  protected:
    // Not deleted through this interface: the application owns the machine.
    ~INorviProductsMachine() = default;
};
