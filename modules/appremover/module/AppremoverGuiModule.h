#pragma once
// The uninstall manager's module object: a check asks the installed-software
// database for the service's view of every program and counts those that
// should go; uninstalling happens on the page, so a resolve does nothing.
//
//   IModule* module = CreateInstanceOfModule();   // a new object on every call
//   ExecuteCheckOfModule(module, ...);            // binds the database, runs the information worker
//   DestroyInstanceOfModule(module);              // releases Softrefresh's object, or deletes its own database
//
// The database is Softrefresh's own when that DLL (beside the host, signed by
// the maker) lives in this process: then this object also holds a reference
// on Softrefresh's module object, so the database cannot end under it. Else
// the object makes a database of its own.
#include "framework/gui/GUIModule.h"
#include "modules/common/software/SoftwareProducts.h"
#include "platform/Handles.h"

#include <memory>
#include <string>

namespace appremover
{
class CAppremoverGuiModule : public CGUIModule
{
  public:
    CAppremoverGuiModule();
    ~CAppremoverGuiModule() override;

    void ExecuteCheckInternal(int flags) override;
    void ExecuteResolveInternal(int flags) override;
    void UpdateResult() override;
    CZoCtrl* CreateGUICtrl() override;

    // Makes sure a database is bound; the binding is never redone.
    void BindSoftwareDatabase();
    // Tests: binds a database the caller keeps alive longer than this object; ignored once one is bound.
    void LendDatabase(software::CSoftwareProducts* database)
    {
        if (m_products == nullptr)
            m_products = database;
    }
    // The result from the database's uninstall list (flags -1: not a check's).
    void UpdateResultFor(int flags);
    [[nodiscard]] software::CSoftwareProducts* Database() const { return m_products; }
    // True when the database is Softrefresh's.
    [[nodiscard]] bool IsDatabaseBorrowed() const { return m_library.Get() != nullptr; }

  private:
    [[nodiscard]] std::wstring Text(const wchar_t* key) const;
    // Softrefresh's database with a reference on its module object; false leaves nothing loaded.
    bool BorrowSoftrefreshDatabase();

    software::CSoftwareProducts* m_products = nullptr;
    UniqueLibrary m_library;
    IModule* m_softrefreshModule = nullptr;
    std::unique_ptr<software::CSoftwareProducts> m_ownProducts;
};
} // namespace appremover
