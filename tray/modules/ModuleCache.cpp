/*
 * Loads modules on first request and keeps each under its upper-cased identifier until UnloadAll.
 * Get checks the identifier and looks in the map; on a miss it lets Load verify the path and
 * folder before the DLL is loaded. Check modules also get a progress callback that writes into
 * their cache entry. One mutex guards the map, and the pointers Get returns belong to the cache,
 * so they end with UnloadAll or the destructor.
 */
#include "tray/modules/ModuleCache.h"
#include "tray/modules/ModuleViews.h"

#include "framework/include/ModuleTypes.h"
#include "framework/loading/ModuleIdentifier.h"
#include "framework/module/CheckModule.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <vector>

namespace
{
constexpr DWORD kPathChars = 32768;

std::wstring Upper(std::wstring text)
{
    if (!text.empty())
        CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// The full, canonical form of a path: no "." or ".." steps left.
std::wstring FullPath(const std::wstring& path)
{
    std::vector<wchar_t> buffer(kPathChars);
    const DWORD size = GetFullPathNameW(path.c_str(), kPathChars, buffer.data(), nullptr);
    // When the buffer is too small, the call returns the size it needs, so a result of kPathChars
    // or more is a failure too. Callers take the empty string as a refusal.
    if (size == 0 || size >= kPathChars)
        return {};
    return std::wstring(buffer.data(), size);
}

bool IsFolder(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// userData is the cache entry that Load registered. A call without a percentage keeps the last
// progress.
bool __stdcall RecordProgress(void* userData, double* percent, const wchar_t*, int)
{
    if (percent != nullptr)
        static_cast<CachedModule*>(userData)->progress = *percent;
    return true;
}
} // namespace

ModuleCache::ModuleCache(std::wstring installFolder) : m_installFolder(std::move(installFolder))
{
    // The closing backslash matters twice: paths are appended directly, and the modules folder
    // serves as a prefix in ModuleDllPath.
    if (!m_installFolder.empty() && m_installFolder.back() != L'\\')
        m_installFolder += L'\\';
    m_modulesFolder = FullPath(m_installFolder + L"modules\\");
}

ModuleCache::~ModuleCache()
{
    UnloadAll();
}

std::wstring ModuleCache::ModuleDllPath(const std::wstring& identifier) const
{
    const std::wstring relative = ModuleDllRelativePath(identifier);
    if (relative.empty() || m_modulesFolder.empty())
        return {};
    const std::wstring path = FullPath(m_installFolder + relative);
    const std::wstring root = Upper(m_modulesFolder);
    // Compared after ".." steps are resolved and without regard to case. As the root ends in a
    // backslash, "C:\App\modulesX\a.dll" does not pass for "C:\App\modules\".
    if (path.size() <= root.size() || Upper(path).compare(0, root.size(), root) != 0)
        return {};
    return path;
}

CachedModule* ModuleCache::Get(const std::wstring& identifier, bool create)
{
    if (!IsValidModuleIdentifier(identifier))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Tray ### request for an invalid module identifier refused");
        return nullptr;
    }
    // Held during Load as well, so two threads asking for the same module cannot load it twice.
    // The mutex is not recursive: nothing called from Load may come back to Get on this thread.
    std::lock_guard<std::mutex> lock(m_lock);
    const std::wstring key = Upper(identifier);
    if (const auto found = m_modules.find(key); found != m_modules.end())
        return found->second.get();
    if (!create)
        return nullptr;
    // A failed load is not remembered; the next request with create tries again.
    std::unique_ptr<CachedModule> loaded = Load(identifier);
    if (!loaded)
        return nullptr;
    return m_modules.emplace(key, std::move(loaded)).first->second.get();
}

std::unique_ptr<CachedModule> ModuleCache::Load(const std::wstring& identifier)
{
    const std::wstring path = ModuleDllPath(identifier);
    if (path.empty())
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Tray ### module %ls: its DLL would lie outside %ls, refused",
                           identifier.c_str(), m_modulesFolder.c_str());
        return nullptr;
    }
    if (!IsFolder(m_modulesFolder + identifier))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Tray ### module %ls has no folder, refused", identifier.c_str());
        return nullptr;
    }
    // Counts only requests that reach the loader, not those refused above.
    ++m_loadAttempts;
    auto loaded = std::make_unique<CachedModule>();
    loaded->module = loaded->loader.LoadModule(KvString(path.c_str()));
    if (loaded->module == nullptr)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Tray ### module %ls not loaded", identifier.c_str());
        return nullptr;
    }
    loaded->type = loaded->module->GetModuleType();
    if ((loaded->type & ModuleType::kCheck) != 0)
    {
        loaded->checkModule = CheckModuleOf(loaded->module);
        // The module keeps this raw pointer. The entry lives on the heap, so its address stays the
        // same when the unique_ptr moves into the map.
        loaded->checkModule->SetProgressCallback(&RecordProgress, loaded.get());
    }
    return loaded;
}

void ModuleCache::CancelAll()
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto& [key, cached] : m_modules)
    {
        if (cached->checkModule == nullptr)
            continue;
        // An exception from one module is traced and the remaining ones are still cancelled.
        try
        {
            cached->checkModule->Cancel(true);
        }
        catch (...)
        {
            CrashHandlerTraceW(TraceLevel::kError, L"Tray ### cancelling module %ls failed", key.c_str());
        }
    }
}

void ModuleCache::UnloadAll()
{
    // The entries are moved out under the lock and unloaded after it is released, so module code
    // does not run while it is held. A second call finds an empty map and does nothing.
    std::map<std::wstring, std::unique_ptr<CachedModule>> modules;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        modules.swap(m_modules);
    }
    for (auto& [key, cached] : modules)
    {
        // Withdrawn before the unload, because the callback's pointer leads to an entry that is
        // destroyed when this method returns.
        if (cached->checkModule != nullptr)
            cached->checkModule->SetProgressCallback(nullptr, nullptr);
        cached->loader.Unload();
    }
}
