#pragma once
// The skeleton module object, the one a new module is copied from. A check
// lists the ".tmp" files of one folder as its findings (one details entry
// each, ticked); a resolve forgets the ticked ones. It changes nothing on the
// machine: a module that deletes starts from the junk cleaner's deletion
// (modules/junksweep/data/TrashFilesData.Delete.cpp), backs up first and
// never follows a link.
//
//   IModule* module = CreateInstanceOfModule();   // the DLL's one object, +1 reference (ModuleInstance::Shared)
//   module->ExecuteCheck(nullptr, 0, flags);      // findings, level, texts
//   module->ExecuteResolve(flags);                // the ticked findings are forgotten
//   DestroyInstanceOfModule(module);              // the last reference deletes it
//
// The base (CGUIModule over CCheckModule) runs check and resolve with progress
// and cancel, locally or in the tray program; this class supplies only the
// texts and the two pieces of work.
#include "framework/gui/GUIModule.h"
#include "modules/common/checkdetails/CheckDetails.h"
#include "modules/skeleton/engine/SkeletonScan.h"

#include <string>
#include <vector>

namespace skeleton
{
constexpr wchar_t kIdentifier[] = L"Skeleton";

// Everything the DLL decides for its object, in one place, so that a test copy
// of the DLL (tests/modules/skeleton) builds the same object on a fixture.
struct ModuleSeams
{
    std::wstring folder; // empty: the user's temporary folder
};

class CSkeletonCheckModule : public CGUIModule
{
  public:
    explicit CSkeletonCheckModule(const ModuleSeams& seams);
    ~CSkeletonCheckModule() override;

    void ExecuteCheckInternal(int flags) override;
    void ExecuteResolveInternal(int flags) override;
    CZoCtrl* CreateGUICtrl() override;

  private:
    [[nodiscard]] std::wstring Folder() const;
    // Level and texts from the findings still listed.
    void ShowFindings();

    ModuleSeams m_seams;
    CCheckDetails m_details;
    std::vector<Finding> m_findings;
};
} // namespace skeleton
