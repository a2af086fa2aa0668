#pragma once
// Runs an installation hook of the module contract on every module DLL of one
// name below a folder that holds one sub-folder per module:
//
//   CModuleIterator modules(KvOSAL::KvPath(programFolder + L"modules\\"));
//   modules.RunUnregisterHook(L"Hivetidy");   // modules\Hivetidy\Hivetidy.dll
//
// Each DLL is loaded through the trusted loader, its object created, the hook
// run, the object destroyed and the DLL freed before the next one is touched.
#include "foundation/paths/KvPath.h"
#include "foundation/text/KvString.h"

class CModuleIterator
{
  public:
    // Modes of RunHooks.
    static constexpr int kUnregisterHook = 0;
    static constexpr int kRegisterHook = 1;

    // Only the folder part of the path is kept, so the iterator always names a folder.
    explicit CModuleIterator(const KvOSAL::KvPath& baseFolder);
    virtual ~CModuleIterator() = default;

    // The hook of the mode (any other mode runs none) on every DLL <name>.dll in
    // the sub-folders matching name; true when at least one module object was
    // created. The hooks' own answers are not looked at.
    bool RunHooks(int mode, const KvString& name);
    bool RunUnregisterHook(const KvString& name) { return RunHooks(kUnregisterHook, name); }
    // modules\<name>\<name>.dll only.
    bool RunRegisterHook(const KvString& name) { return RunHooks(kRegisterHook, name); }
    // Every *.dll of every sub-folder.
    bool RunRegisterHooks() { return RunHooks(kRegisterHook, KvString()); }
    bool RunUnregisterHooks() { return RunHooks(kUnregisterHook, KvString()); }

  private:
    KvOSAL::KvPath m_baseFolder;
};
