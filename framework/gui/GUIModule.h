#pragma once
// The base of a module with its own page in the main program's details view:
//
//   class CMyModule : public CGUIModule
//   {
//       CZoCtrl* CreateGUICtrl() override { return new CMyPage(this); }
//   };
//   host:  CZoCtrl* page = gui->GetGUICtrl();   // made once, kept
//          gui->ReleaseGUICtrl();               // window destroyed, page deleted
//          gui->GetGUICtrl();                   // a new page
//
// The page lives from the first GetGUICtrl until ReleaseGUICtrl or the
// module's destruction. Pages derive from CBaseCheckModuleGUICtrl.
#include "framework/include/ModuleInterfaces.h"
#include "framework/module/CheckModule.h"

class CZoCtrl;

class CGUIModule : public CCheckModule, public IGuiModule
{
  public:
    CGUIModule() = default;
    ~CGUIModule() override;

    int GetModuleType() override;

    // IGuiModule
    CZoCtrl* GetGUICtrl() override;
    void ReleaseGUICtrl() override;

    // Continues the table of CCheckModule.
    virtual CZoCtrl* CreateGUICtrl() = 0;
    virtual void DestroyGUICtrl();

  private:
    CZoCtrl* m_guiCtrl = nullptr;
};
