#pragma once
// How a module DLL hands out its object, by the ownership rule that opens
// framework/include/ModuleInterfaces.h: entry point 1 gives its caller one
// reference, entry point 2 gives one back, the last one deletes the object.
// A DLL's NewModule answers through one of the two makers below:
//
//   IModule* NewModule() { return ModuleInstance::New<CMyModule>(seams); }     // a new object per create
//   IModule* NewModule() { return ModuleInstance::Shared<CMyModule>(seams); }  // one object per DLL
//   CMyModule* live = ModuleInstance::Live<CMyModule>();  // the shared one while a holder keeps it, else null
//
// The shared object is made on the first create (later creates wait while its
// constructor runs and then get the same object) and forgotten in the same
// step as its last reference, so no create hands out an object that is being
// deleted; a create after that makes a new one. The seams of a later create are
// not used while the object lives. Any thread may create and destroy.
#include "framework/include/ModuleInterfaces.h"

#include <functional>
#include <utility>

namespace ModuleInstance
{
namespace Detail
{
// One key per module class in each DLL or program, which keeps its own table.
template <typename Module> const void* KeyOf()
{
    static const char key = 0;
    return &key;
}

IModule* HandOut(IModule* made);
IModule* Share(const void* key, const std::function<IModule*()>& make);
IModule* Find(const void* key);
} // namespace Detail

// A new object for this create, with the caller's reference (count 1).
template <typename Module, typename... Arguments> IModule* New(Arguments&&... arguments)
{
    return Detail::HandOut(static_cast<IUndoResolveModule*>(new Module(std::forward<Arguments>(arguments)...)));
}

// The DLL's one object with one more reference: made with these arguments when none lives.
template <typename Module, typename... Arguments> IModule* Shared(Arguments&&... arguments)
{
    return Detail::Share(Detail::KeyOf<Module>(), [&]() -> IModule* {
        return static_cast<IUndoResolveModule*>(new Module(std::forward<Arguments>(arguments)...));
    });
}

// The DLL's one object of that class while a holder keeps it, else null. It
// adds no reference: a caller that keeps it holds one through Shared.
template <typename Module> Module* Live()
{
    IModule* found = Detail::Find(Detail::KeyOf<Module>());
    return found != nullptr ? static_cast<Module*>(static_cast<IUndoResolveModule*>(found)) : nullptr;
}

// Offered beside the module interfaces by a module whose threads may be held
// inside an outside library. The last release asks it first: it stops what it
// can within a bound and answers false when a thread is still inside code or
// memory that deleting the object would free (the library, the object itself).
// Such an object is forgotten and left alive, never deleted under its thread.
class IBoundedEnd
{
  public:
    [[nodiscard]] virtual bool EndWithinBound() = 0;

  protected:
    ~IBoundedEnd() = default;
};

// Entry point 2: one reference less; the object is deleted when the count is 0
// or less (a shared one is forgotten first), unless its IBoundedEnd declines.
// Null is not passed here.
void Release(IModule* module);
} // namespace ModuleInstance
