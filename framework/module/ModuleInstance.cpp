#include "framework/module/ModuleInstance.h"

#include <map>
#include <mutex>

namespace
{
// Guards the table and every final release, so that a create never takes a
// reference on an object whose last holder is letting it go.
std::mutex& TableLock()
{
    static std::mutex lock;
    return lock;
}

// The living shared objects, by module class.
std::map<const void*, IModule*>& SharedObjects()
{
    static std::map<const void*, IModule*> objects;
    return objects;
}
} // namespace

namespace ModuleInstance
{
namespace Detail
{
IModule* HandOut(IModule* made)
{
    made->AddRef();
    return made;
}

IModule* Share(const void* key, const std::function<IModule*()>& make)
{
    const std::lock_guard<std::mutex> lock(TableLock());
    auto found = SharedObjects().find(key);
    if (found == SharedObjects().end())
    {
        IModule* made = make();
        if (made == nullptr)
            return nullptr;
        found = SharedObjects().emplace(key, made).first;
    }
    found->second->AddRef();
    return found->second;
}

IModule* Find(const void* key)
{
    const std::lock_guard<std::mutex> lock(TableLock());
    const auto found = SharedObjects().find(key);
    return found != SharedObjects().end() ? found->second : nullptr;
}
} // namespace Detail

void Release(IModule* module)
{
    bool last = false;
    {
        const std::lock_guard<std::mutex> lock(TableLock());
        module->Release();
        last = module->GetRefCount() <= 0;
        if (last)
        {
            for (auto shared = SharedObjects().begin(); shared != SharedObjects().end(); ++shared)
                if (shared->second == module)
                {
                    SharedObjects().erase(shared);
                    break;
                }
        }
    }
    // Outside the lock: a destructor that waits for its workers must not hold up
    // the creates and releases of the DLL's other objects.
    if (!last)
        return;
    auto* bounded = dynamic_cast<IBoundedEnd*>(module);
    if (bounded != nullptr && !bounded->EndWithinBound())
        return;
    delete module;
}
} // namespace ModuleInstance
