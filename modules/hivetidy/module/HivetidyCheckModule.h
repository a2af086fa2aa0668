#pragma once
// The registry compaction module object ("Hivetidy"): a check tells how much
// room the registry hives waste, as a level from 0 to 100 (the engine's
// figure in hundredths of a percent), measured at most every 14 days and
// aged after a compaction; a resolve prepares the boot-time compaction.
//
//   IModule* module = CreateInstanceOfModule();   // the process's one object, +1 reference
//   module->ExecuteCheck(nullptr, 0, flags);      // figure, level, texts
//   module->ExecuteResolve(flags);                // compaction prepared for the next boot
//   DestroyInstanceOfModule(module);              // the last one writes the settings back
//
// Check and resolve block the framework's run thread while the engine's own
// thread works; a second run that arrives meanwhile returns at once.
#include "framework/module/CheckModule.h"
#include "modules/hivetidy/engine/HiveAnalysisEngine.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CRegistry;

namespace hivetidy
{
constexpr wchar_t kIdentifier[] = L"Hivetidy";

// Shows an information box (text, caption) over the foreground window.
using InformationBox = std::function<void(const std::wstring& text, const std::wstring& caption)>;

// What the DLL hands its module object; the test copy points everything at fixtures.
struct ModuleSeams
{
    EngineOptions engine;
    // Where VOREVUREZ_TIME, _RES and _LASTSOLVE live; null root: the product's settings key.
    HKEY settingsRoot = nullptr;
    std::wstring settingsKey;
    // The SOFTWARE key whose Windows Update values are read.
    HKEY updateRoot = HKEY_LOCAL_MACHINE;
    std::wstring updateSoftwareKey = L"SOFTWARE";
    InformationBox showInformation;      // empty: nothing shown (the trace log says so)
    std::function<int64_t()> nowSeconds; // seconds since 1970; empty: the clock
    std::function<int64_t()> hourNumber; // empty: the local hour number
    DWORD resolvePauseMs = 1000;         // before the compaction is prepared
    DWORD resolveWaitMs = 7000;          // a resolve shows its progress at least this long
};

class CHivetidyCheckModule : public CCheckModule, public IHiveEngineHost
{
  public:
    explicit CHivetidyCheckModule(const ModuleSeams& seams);
    ~CHivetidyCheckModule() override;

    void ExecuteCheckInternal(int flags) override;
    void ExecuteResolveInternal(int flags) override;

    // IHiveEngineHost, on the engine's runner.
    bool OnEngineProgress(double percent) override;

    [[nodiscard]] bool IsEngineAvailable() const { return m_engineAvailable; }
    [[nodiscard]] HiveAnalysisEngine& Engine() { return m_engine; }
    [[nodiscard]] int LastFigure() const { return m_lastFigure; }
    [[nodiscard]] int ScansRun() const { return m_scansRun; }

  private:
    [[nodiscard]] std::wstring Text(const wchar_t* key) const;
    // A text whose "%s" takes a whole number.
    [[nodiscard]] std::wstring FigureText(const wchar_t* key, int whole) const;
    [[nodiscard]] std::unique_ptr<CRegistry> OpenSettings() const;
    [[nodiscard]] int64_t Now() const;
    [[nodiscard]] int64_t Hour() const;
    // The figure of this check: stored, measured or 0 with a compaction pending;
    // measured is false when a due scan did not complete.
    [[nodiscard]] int ObtainFigure(bool compactionPending, bool* measured);
    void SetResultKeys(double level, const std::wstring& text, const wchar_t* description, const wchar_t* details);

    ModuleSeams m_seams;
    HiveAnalysisEngine m_engine;
    bool m_engineAvailable = false;
    std::atomic<bool> m_busy{false};
    int m_figure = 0;
    int m_lastFigure = 0;
    int m_checkNumber = 0;
    int m_scansRun = 0;
};
} // namespace hivetidy
