#pragma once
// The internet tuning module object ("Netboost"): a check counts the internet
// settings that are not optimal; a resolve closes the browsers (after asking),
// sets a restore point, optimises every cluster with a report line per changed
// setting, and puts back what it changed itself when the host cancels it.
//
//   IModule* module = CreateInstanceOfModule();   // the DLL's one object, +1 reference
//   module->ExecuteCheck(nullptr, 0, flags);      // level: settings not optimal
//   module->ExecuteResolve(flags);                // optimised, reported
//   module->GetGUICtrl();                         // the tuning page
//   DestroyInstanceOfModule(module);              // the last one ends the optimizer
//
// All the work is the process's optimizer's (CInternetOptimizer); without its
// settings file the module is damaged: checks say so and resolves change nothing.
#include "framework/gui/GUIModule.h"
#include "modules/netboost/engine/InternetOptimizer.h"

#include <windows.h>

#include <functional>
#include <string>

namespace netboost
{
constexpr wchar_t kIdentifier[] = L"Netboost";

// The question before running browsers are closed (text, caption): true for OK.
using CloseBrowsersQuestion = std::function<bool(const std::wstring& text, const std::wstring& caption)>;
// Makes a restore point or asks: RestorePointAnswer, with the sequence number of a made one.
using RestorePointMaker = std::function<int(const std::wstring& description, INT64* sequenceNumber)>;

// What the DLL hands its module object; the test copy answers from its environment.
struct ModuleSeams
{
    CloseBrowsersQuestion askCloseBrowsers; // empty: Cancel
    RestorePointMaker restorePoint;         // empty: the system's restore point or its question
    DWORD browserWaitMs = 5000;             // after the browsers were asked to close
    bool progressSmoothing = true;          // off: the host hears each step as it is reached
    // The optimizer the module and its page work with; empty: the process's (CInternetOptimizer::Instance).
    std::function<CInternetOptimizer*()> optimizer;
};

class CNetboostGuiModule : public CGUIModule, public IProgressHost, public ICancelSource
{
  public:
    explicit CNetboostGuiModule(const ModuleSeams& seams);
    ~CNetboostGuiModule() override;

    void ExecuteCheckInternal(int flags) override;
    void ExecuteResolveInternal(int flags) override;
    void UpdateResult() override;
    // The tuning page over the module's optimizer.
    CZoCtrl* CreateGUICtrl() override;
    [[nodiscard]] CInternetOptimizer* Optimizer() const;

    // IProgressHost, during the resolve's optimisation.
    void OnProgress(double percent) override;
    void AddReportLine(const KvString& text) override;
    // ICancelSource, for the check.
    bool IsCancelRequested() const override { return CCheckModule::IsCancelRequested(); }

    [[nodiscard]] int GetWrongSettingsCount() const { return m_wrongSettingsCount; }
    [[nodiscard]] bool IsAllOptimalAfterResolve() const { return m_allOptimalAfterResolve; }
    // Set after a resolve; the page refreshes its rows when next shown.
    [[nodiscard]] bool IsRefreshPending() const { return m_refreshPending; }
    void ClearRefreshPending() { m_refreshPending = false; }

  private:
    [[nodiscard]] std::wstring Text(const wchar_t* key) const;
    [[nodiscard]] std::wstring CountText(const wchar_t* key, int count) const;
    // Asks and closes while a browser runs (at most three rounds); false when one still runs.
    [[nodiscard]] bool CloseRunningBrowsers(bool* refused);
    [[nodiscard]] int MakeRestorePoint(const std::wstring& description, INT64* sequenceNumber);
    void SetDamagedResult();

    ModuleSeams m_seams;
    bool m_allOptimalAfterResolve = false;
    int m_wrongSettingsCount = 0;
    bool m_refreshPending = false;
    CheckResult m_shown; // what SetResult was given last
};

// True while "firefox.exe" or "chrome.exe" runs.
[[nodiscard]] bool IsBrowserRunning();
} // namespace netboost
