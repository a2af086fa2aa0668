#pragma once
// One module DLL and the module object its factory made. A host (main
// program, tray program, product bundle) loads the DLL through the trusted
// loader, creates the object once, and at the end destroys it through the
// DLL's own DestroyInstanceOfModule before freeing the DLL:
//
//   ModuleLoader loader;
//   IModule* module = loader.LoadModule(L"C:\\...\\modules\\Name\\Name.dll");   // null: refused or no factory
//   ... drive the module ...
//   loader.Unload();                // or let the destructor do it
//
// Not locked: one thread at a time.
#include "framework/include/ModuleInterfaces.h"

#include "foundation/text/KvString.h"

#include <windows.h>

class ModuleLoader
{
  public:
    ModuleLoader() = default;
    virtual ~ModuleLoader();
    ModuleLoader(const ModuleLoader&) = delete;
    ModuleLoader& operator=(const ModuleLoader&) = delete;

    // The DLL is loaded at most once and the object created at most once: a
    // later call answers the first object, whatever path it is given. Null
    // when the DLL is refused or missing, or lacks CreateInstanceOfModule or
    // DestroyInstanceOfModule (then freed at once, the missing one named in the
    // trace log), or when the factory made nothing (a later call tries again).
    IModule* LoadModule(const KvString& path);
    // Destroys the object and frees the DLL; a DLL that fails to free keeps its
    // handle for a later try. Nothing happens when nothing is loaded.
    void Unload();

    [[nodiscard]] HMODULE GetLibrary() const { return m_library; }
    [[nodiscard]] IModule* GetModule() const { return m_module; }

  private:
    HMODULE m_library = nullptr;
    IModule* m_module = nullptr;
};

// True when the folder of the module file at modulePath exists.
[[nodiscard]] bool HasModuleFolder(const wchar_t* modulePath);

// An installation ships each module in a folder of its own, modules\<Name>\,
// and a module it does not ship (not yet, or not in this product) has no folder
// there. Such an absence is expected: this answers false with a level-6 line
// naming the module. A module whose folder is there but whose file is gone is
// a damaged installation: true, and the load that follows logs the error.
[[nodiscard]] bool IsModuleInstalled(const wchar_t* modulePath);
