#pragma once
// The software update module object: a check asks the installed-software
// database for programs with a newer version; the result is their number.
// Updates are installed row by row on its page, so a resolve does nothing.
//
//   IModule* module = CreateInstanceOfModule();   // the DLL's one object, +1 reference
//   module->Products();                       // the DLL's one database, lent out by GetSPInstance
//   module->ExecuteCheck(nullptr, 0, flags);  // level 20 per update, at most 100
//   DestroyInstanceOfModule(module);          // the last one stops the database's workers and saves its store
#include "framework/gui/GUIModule.h"
#include "modules/common/software/SoftwareProducts.h"
#include "modules/softrefresh/page/SoftwareProductCtrl.h"

#include <functional>
#include <memory>

namespace softrefresh
{
// What the DLL hands its module object: in the test copy, a stand-in for the
// service; in the page's tests, the rows' outside calls.
struct ModuleSeams
{
    software::UpdateService updateService;
    ProductRowSeams rows;
    // The database to own instead of the user content folder's.
    std::function<std::unique_ptr<software::CSoftwareProducts>()> products;
};

class CSoftrefreshCheckModule : public CGUIModule
{
  public:
    // The live object's database, null before the first create and after the last release.
    static software::CSoftwareProducts* LiveProducts();

    explicit CSoftrefreshCheckModule(const ModuleSeams& seams);
    ~CSoftrefreshCheckModule() override;

    void ExecuteCheckInternal(int flags) override;
    void ExecuteResolveInternal(int flags) override;
    void UpdateResult() override;
    CZoCtrl* CreateGUICtrl() override;
    void DestroyGUICtrl() override;

    [[nodiscard]] software::CSoftwareProducts* Products() const { return m_products.get(); }

  private:
    [[nodiscard]] std::wstring Text(const wchar_t* key) const;

    std::unique_ptr<software::CSoftwareProducts> m_products;
    ProductRowSeams m_rowSeams;
};
} // namespace softrefresh
