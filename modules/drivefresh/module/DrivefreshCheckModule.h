#pragma once
// The driver update module object. A check has two forms, by its flags: the
// completion check (2) judges the installation recorded last time and shows
// the outcome; any other flags scan the devices and ask the driver database,
// and the result counts the open packages (flags 3: names the first display
// or media driver instead).
//
//   CDrivefreshCheckModule* module = new CDrivefreshCheckModule(seams);   // one per CreateInstanceOfModule,
//                                           // with its vidararid task on the same updater
//   module->ExecuteCheck(nullptr, 0, flags);
//   DestroyInstanceOfModule(module);        // the updater's state file is saved
#include "framework/gui/GUIModule.h"
#include "modules/drivefresh/engine/DriverUpdater.h"
#include "modules/drivefresh/page/DriverPackageCtrl.h"
#include "modules/drivefresh/vidararid/DriverUpdateVidaRarid.h"

#include <functional>
#include <memory>
#include <string>

namespace drivefresh
{
// What the DLL decides for its object; its test copy hands other ones.
struct ModuleSeams
{
    DriverUpdaterSeams updater;
    VidaRaridSeams vidaRarid;
    DriverRowSeams rows;
    DWORD firstPollMs = 1000;
    DWORD pollMs = 500;
    std::function<std::wstring()> windowsVersion; // empty: the system's "major.minor"
};

class CDrivefreshCheckModule : public CGUIModule
{
  public:
    explicit CDrivefreshCheckModule(ModuleSeams seams = {});
    ~CDrivefreshCheckModule() override;

    void ExecuteCheckInternal(int flags) override;
    // Records the installation of the package whose Id is the flags.
    void ExecuteResolveInternal(int flags) override;
    void UpdateResult() override;
    CZoCtrl* CreateGUICtrl() override;
    void DestroyGUICtrl() override;

    [[nodiscard]] CDriverUpdater* Updater() const { return m_updater.get(); }

  private:
    void RunCompletionCheck();
    void RunDriverCheck(int flags);
    [[nodiscard]] std::wstring Text(const wchar_t* key) const;

    ModuleSeams m_seams;
    std::unique_ptr<CDriverUpdater> m_updater;
};
} // namespace drivefresh
