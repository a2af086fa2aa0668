#include "framework/loading/ModuleLoader.h"

#include "outside/crashhandler/include/CrashHandler.h"
#include "framework/include/ModuleExports.h"
#include "framework/module/Stopwatch.h"
#include "foundation/system/TrustedLibrary.h"

IModule* ModuleLoader::LoadModule(const KvString& path)
{
    if (m_library == nullptr)
    {
        CrashHandlerTraceW(TraceLevel::Verbose, L"LOAD DLL: %s", path.GetString());
        Stopwatch watch = Stopwatch::StartNew();
        m_library = LoadTrustedLibrary(KvOSAL::KvPath(path));
        CrashHandlerTraceW(TraceLevel::Verbose, L"LOAD DLL DONE: %s (%dms)", path.GetString(),
                           static_cast<int>(watch.GetElapsedMilliseconds()));
    }
    if (m_library != nullptr && m_module == nullptr)
    {
        const auto create = reinterpret_cast<ModuleEntry::CreateInstance>(
            reinterpret_cast<void*>(GetProcAddress(m_library, ModuleEntry::kCreateInstanceName)));
        if (create != nullptr)
        {
            CrashHandlerTraceW(TraceLevel::Verbose, L"CREATE Instance of %s", path.GetString());
            Stopwatch watch = Stopwatch::StartNew();
            m_module = create();
            CrashHandlerTraceW(TraceLevel::Verbose, L"CREATE Instance of %s DONE (%dms)", path.GetString(),
                               static_cast<int>(watch.GetElapsedMilliseconds()));
        }
    }
    return m_module;
}

void ModuleLoader::Unload()
{
    if (m_library == nullptr)
        return;
    if (m_module != nullptr)
    {
        const auto destroy = reinterpret_cast<ModuleEntry::DestroyInstance>(
            reinterpret_cast<void*>(GetProcAddress(m_library, ModuleEntry::kDestroyInstanceName)));
        // Without its own destroy entry the object is left alone: the host must
        // never delete an object that another DLL's heap made.
        if (destroy != nullptr)
        {
            destroy(m_module);
            m_module = nullptr;
        }
    }
    if (!FreeLibrary(m_library))
    {
        CrashHandlerTraceW(TraceLevel::Error, L"ERROR: FreeLibrary failed (%lu)", GetLastError());
        return;
    }
    m_library = nullptr;
    // The object's code went with the library: never call it again.
    m_module = nullptr;
}

ModuleLoader::~ModuleLoader()
{
    Unload();
}
