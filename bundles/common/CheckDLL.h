#pragma once
// One loaded sub-module: its DLL and the module object, owned through a
// ModuleLoader. Deleting it destroys the object through the DLL's own
// DestroyInstanceOfModule and frees the library.
#include "framework/loading/ModuleLoader.h"

#include "foundation/text/KvString.h"

class CCheckDLL
{
  public:
    CCheckDLL() = default;
    ~CCheckDLL();
    CCheckDLL(const CCheckDLL&) = delete;
    CCheckDLL& operator=(const CCheckDLL&) = delete;

    // Loads the DLL through the trusted loader and creates its object once; null on failure.
    IModule* Load(const KvString& path);
    [[nodiscard]] IModule* GetModule() const { return m_module; }

  private:
    IModule* m_module = nullptr;
    ModuleLoader m_loader;
};
