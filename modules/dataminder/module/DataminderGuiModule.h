#pragma once
// The data manager's module object. Its check scans partitions with the
// scanner it owns, but only in the process that shows its page: the page reads
// the records in-process, so a scan anywhere else would be for nobody. The
// level is always 100; the page, not the result, shows what was found. Its
// resolve does nothing (the page deletes through its own dialog).
//
//   auto* module = new CDataminderGuiModule(seams);  // +AddRef by the entry point
//   module->SetPageReady(true);                      // by the page, once its window exists
//   module->ExecuteCheck(nullptr, 0, index);         // index: a partition, or negative for all
//   module->GetScanner().GetFolder(0);               // the largest folder
//   DestroyInstanceOfModule(module);                 // stops a running scan first
#include "framework/gui/GUIModule.h"
#include "modules/dataminder/engine/FileManager.h"
#include "modules/dataminder/vidararid/DataManagerVidaRarid.h"

#include <atomic>
#include <memory>

namespace dataminder
{
constexpr wchar_t kIdentifier[] = L"Dataminder";

// Everything the DLL decides for its object, so a test copy builds it on a fixture.
struct ModuleSeams
{
    ScannerSeams scanner;
    FreeSpaceVidaRaridSeams vidaRarid;
};

class CDataminderGuiModule : public CGUIModule
{
  public:
    explicit CDataminderGuiModule(ModuleSeams seams);
    ~CDataminderGuiModule() override;

    void ExecuteCheckInternal(int index) override;
    void ExecuteResolveInternal(int) override {}
    // The page (CDataminderCtrl) on this object's scanner.
    CZoCtrl* CreateGUICtrl() override;

    void SetPageReady(bool ready) { m_pageReady = ready; }
    [[nodiscard]] CFileManager& GetScanner() { return *m_scanner; }

  private:
    std::unique_ptr<CFileManager> m_scanner;
    std::atomic<bool> m_pageReady{false};
};
} // namespace dataminder
