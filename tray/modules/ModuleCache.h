#pragma once
// The modules the tray runs for other processes, loaded on the first request
// that names them and kept until the tray ends:
//
//   ModuleCache cache(installFolder);                 // <install>\ with its backslash
//   CachedModule* sample = cache.Get(L"Sample", true); // modules\Sample\Sample.dll, loaded once
//   ... sample->module runs a check on one thread, keep-alives read sample->progress on others ...
//   cache.CancelAll();                                // shutdown: every running check is told to end
//   cache.UnloadAll();                                // only once no request uses a module any more
//
// Lookup and load happen under one lock, so two requests for a new module load
// it once. Identifiers differing only in letter case name one entry (the file
// system makes them one DLL), so a cancel always reaches the run it names.
#include "framework/include/ModuleInterfaces.h"
#include "framework/loading/ModuleLoader.h"

#include <windows.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class CCheckModule;

struct CachedModule
{
    ModuleLoader loader;
    IModule* module = nullptr;
    int type = 0;
    // The check view of a module with type bit 4; null otherwise.
    CCheckModule* checkModule = nullptr;
    // Set while a check or resolve of this module runs in the tray; progress is the
    // module's last report through the tray's own callback.
    std::atomic<int> runs{0};
    std::atomic<double> progress{0.0};
};

class ModuleCache
{
  public:
    explicit ModuleCache(std::wstring installFolder);
    ~ModuleCache();
    ModuleCache(const ModuleCache&) = delete;
    ModuleCache& operator=(const ModuleCache&) = delete;

    // The cached module; with create, loads it when missing. Null, with a trace
    // line, for an identifier that names no module DLL, a missing module folder,
    // a path outside <install>\modules\, or a DLL the trusted loader refuses; a
    // failed load is not cached, so a later request tries again.
    CachedModule* Get(const std::wstring& identifier, bool create);
    // Cancel(true) on every cached module that runs checks.
    void CancelAll();
    // Destroys every module object and frees its DLL.
    void UnloadAll();
    // DLL loads so far (successful or not), for tests of the one-load rule.
    [[nodiscard]] int LoadAttempts() const { return m_loadAttempts; }

    // The DLL of an identifier: canonical and below <install>\modules\; empty otherwise.
    [[nodiscard]] std::wstring ModuleDllPath(const std::wstring& identifier) const;

  private:
    std::unique_ptr<CachedModule> Load(const std::wstring& identifier);

    std::wstring m_installFolder;
    std::wstring m_modulesFolder;
    std::mutex m_lock;
    std::map<std::wstring, std::unique_ptr<CachedModule>> m_modules;
    std::atomic<int> m_loadAttempts{0};
};
