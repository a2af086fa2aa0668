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
#include "framework/include/ProductHostInterfaces.h"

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
    bool listed = true;   // sub-module: the bundle lists it (enabled or not)
    bool checked = false; // the last check (product: check or resolution) ended without a cancel request
    // Sub-module: its last check ended aborted though no cancel was asked, so
    // it measured no level; its result text and description say why.
    bool unmeasured = false;
    bool resolved = false; // the last resolution ended without a cancel request, or the page was released
    bool rebootAfterResolve = false;
    bool hasOwnPage = false;
};

constexpr int kSwitchEntryKind = 8;

// Told when the product machine starts its first running action (true) and
// when its last running action ends (false); on the action thread.
class CNorviProductsMachineHost
{
  public:
    virtual ~CNorviProductsMachineHost() = default;
    virtual void OnBusyChanged(bool busy) {}
};
