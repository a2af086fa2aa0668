/*
 * Loads one module DLL, has its factory make the module object and later undoes both in reverse
 * order. LoadModule fills the library handle first and the object second, each only while it is
 * null, so a repeated call resumes at the step that is still open. Unload clears them again, and
 * the destructor calls it. Two free functions test for the module's folder on disk without loading
 * anything.
 */
#include "framework/loading/ModuleLoader.h"

#include "foundation/system/TrustedLibrary.h"
#include "framework/include/ModuleExports.h"
#include "framework/module/Stopwatch.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Handles.h"

#include <string>

IModule* ModuleLoader::LoadModule(const KvString& path)
{
    if (m_library == nullptr)
    {
        CrashHandlerTraceW(TraceLevel::kVerbose, L"LOAD DLL: %s", path.GetString());
        Stopwatch watch = Stopwatch::StartNew();
        // Owns the handle until both exports are found, so each early return frees the DLL and
        // leaves m_library null.
        UniqueLibrary library(LoadTrustedLibrary(KvOSAL::KvPath(path)));
        CrashHandlerTraceW(TraceLevel::kVerbose, L"LOAD DLL DONE: %s (%dms)", path.GetString(),
                           static_cast<int>(watch.GetElapsedMilliseconds()));
        if (!library)
            return nullptr;
        // Both ends of the object's life must be the DLL's own: an object its
        // heap made is never deleted by the host.
        for (const char* required : {ModuleEntry::kCreateInstanceName, ModuleEntry::kDestroyInstanceName})
        {
            if (GetProcAddress(library.Get(), required) == nullptr)
            {
                CrashHandlerTraceW(TraceLevel::kError, L"ERROR: LOAD DLL %s refused: no export %hs", path.GetString(),
                                   required);
                return nullptr;
            }
        }
        m_library = library.Release();
    }
    if (m_module == nullptr)
    {
        // Not tested for null, since m_library is set only after the export was found. A factory
        // that answers null leaves the DLL loaded, and the next call repeats just this step.
        const auto create = reinterpret_cast<ModuleEntry::CreateInstance>(
            reinterpret_cast<void*>(GetProcAddress(m_library, ModuleEntry::kCreateInstanceName)));
        CrashHandlerTraceW(TraceLevel::kVerbose, L"CREATE Instance of %s", path.GetString());
        Stopwatch watch = Stopwatch::StartNew();
        m_module = create();
        CrashHandlerTraceW(TraceLevel::kVerbose, L"CREATE Instance of %s DONE (%dms)", path.GetString(),
                           static_cast<int>(watch.GetElapsedMilliseconds()));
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
        // Checked at load; the object is left alone should it be gone since.
        if (destroy != nullptr)
        {
            destroy(m_module);
            m_module = nullptr;
        }
    }
    // On failure the handle stays; with m_module null after destroy, a later Unload goes straight
    // to FreeLibrary again.
    if (!FreeLibrary(m_library))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR: FreeLibrary failed (%lu)", GetLastError());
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

bool HasModuleFolder(const wchar_t* modulePath)
{
    const std::wstring path = modulePath ? modulePath : L"";
    const size_t slash = path.find_last_of(L"\\/");
    // A bare file name, or null, names no folder to test and counts as present.
    if (slash == std::wstring::npos)
        return true;
    const DWORD attributes = GetFileAttributesW(path.substr(0, slash).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsModuleInstalled(const wchar_t* modulePath)
{
    if (HasModuleFolder(modulePath))
        return true;
    const std::wstring path = modulePath ? modulePath : L"";
    // A separator is sure to be found, as HasModuleFolder answers true without one. From
    // C:\App\modules\Abc\Abc.dll come the folder C:\App\modules\Abc and the name Abc.
    const size_t slash = path.find_last_of(L"\\/");
    const std::wstring folder = path.substr(0, slash);
    std::wstring name = path.substr(slash + 1);
    name = name.substr(0, name.find_last_of(L'.'));
    CrashHandlerTraceW(TraceLevel::kInfo, L"LOAD DLL: module %ls not installed (no folder %ls)", name.c_str(),
                       folder.c_str());
    return false;
}
