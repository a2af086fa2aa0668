#pragma once
// The registry cleaner module object: a check scans the registry in seven
// categories (one details entry each, with its count) or shows the saved
// result of the last week; a resolve cleans the ticked categories after a
// restore point, exporting every deletion first.
//
//   IModule* module = CreateInstanceOfModule();   // the DLL's one object, +1 reference
//   module->ExecuteCheck(nullptr, 0, flags);      // level, count text, details saved
//   module->ExecuteResolve(flags);                // backup, clean, report lines
//   DestroyInstanceOfModule(module);              // the last one ends the engine
//
// Check and resolve block the framework's run thread while the engine's own
// thread works; a second run that arrives meanwhile returns at once.
#include "framework/gui/GUIModule.h"
#include "framework/module/ReportStatistics.h"
#include "modules/common/checkdetails/CheckDetails.h"
#include "modules/regscrub/engine/RegCleanerEngine.h"
#include "modules/regscrub/engine/RegCleanerHost.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>

namespace regscrub
{
// The restore-point question when none could be made: the texts, and the
// toolkit box's answer (0 first button, 1 second, 2 closed, 3 not shown).
struct RestoreQuestion
{
    std::wstring headline;
    std::wstring text;
    std::wstring yes;
    std::wstring no;
};
using AskRestoreQuestion = std::function<int(const RestoreQuestion&)>;
// Makes a restore point or asks: RestorePointAnswer, with the sequence number of a made one.
using RestorePointMaker = std::function<int(const std::wstring& description, INT64* sequenceNumber)>;

// What the DLL hands its module object: the question box, and in the test
// copy of the DLL a registry sandbox, a user content folder and a fixed answer.
struct ModuleSeams
{
    AskRestoreQuestion askQuestion;
    RestorePointMaker restorePoint; // empty: the system's restore point, else the question
    std::wstring registrySandbox;
    std::wstring userContentPath;
};

class CRegscrubCheckModule : public CGUIModule, public regscrub::IRegCleanerHost
{
  public:
    explicit CRegscrubCheckModule(const regscrub::ModuleSeams& seams);
    ~CRegscrubCheckModule() override;

    void ExecuteCheckInternal(int flags) override;
    void ExecuteResolveInternal(int flags) override;
    void UpdateResult() override;
    void OnRemoteRunSettled(bool resolve) override;
    CZoCtrl* CreateGUICtrl() override;
    void DestroyGUICtrl() override;

    // regscrub::IRegCleanerHost, for the engine's thread.
    bool SetProgress(double percent, const wchar_t* text) override;
    CCheckDetails& CheckDetails() override { return m_details; }
    std::wstring LocalizedText(const wchar_t* key) override;
    void ReportText(const std::wstring& text) override;
    void ReportLocalizedText(const wchar_t* key, std::initializer_list<TextArgument> arguments) override;

    [[nodiscard]] bool IsEngineAvailable() const { return m_engineAvailable; }
    [[nodiscard]] int GetProblemsFound() const { return m_found; }
    [[nodiscard]] int GetCarriedCount() const { return m_carried; }

  private:
    void SetColumnLabels();
    // Level and texts from the ticked entries; saved unless the last scan was cut short.
    void UpdateResultTexts(bool save);
    // A resolve that does not run keeps the result, details and count, and ends aborted.
    void EndResolveNotRun(const wchar_t* reason);
    void TakeMeasurement(ULONGLONG startTick);
    [[nodiscard]] int MakeRestorePoint(const std::wstring& description, INT64* sequenceNumber);
    [[nodiscard]] std::wstring Text(const wchar_t* key) const;

    regscrub::ModuleSeams m_seams;
    CCheckDetails m_details;
    regscrub::RegCleanerEngine m_engine;
    bool m_engineAvailable = false;
    std::atomic<bool> m_busy{false};
    int m_found = 0;
    int m_carried = 0;
    // Seconds since 1970 of the scan the details come from; 0 before any.
    int64_t m_scanTime = 0;
    ::ReportStatistics m_reportStatistics;
};
} // namespace regscrub
