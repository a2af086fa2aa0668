#pragma once
// The browser cleaner module: its check counts, per installed browser, the
// items of five categories (one details entry per browser, one sub-entry per
// category); its resolve asks before closing running browsers, then clears the
// ticked categories and counts them again.
//
// Both runs work on named workers of their own that the calling thread polls
// every 100 ms. While a resolve runs, the event BROWSERCLEANER_EVENT_SOLVING
// is set, for the vidararid of any process to see.
#include "framework/include/ModuleInterfaces.h"
#include "framework/module/CheckModule.h"
#include "modules/common/checkdetails/CheckDetails.h"
#include "modules/webscrub/browsers/IBrowser.h"

#include "foundation/registry/RegistrySettings.h"

#include <string>
#include <vector>

namespace webscrub
{
constexpr wchar_t kIdentifier[] = L"Webscrub";
constexpr wchar_t kSolvingEventName[] = L"BROWSERCLEANER_EVENT_SOLVING";
constexpr wchar_t kLastSolveValueName[] = L"LastSolveRun_Webscrub";
constexpr int kUnattendedFlags = 2;

class CWebscrubCheckModule : public CCheckModule, public IGuiModule
{
  public:
    static constexpr const char* kCheckWorkerName = "CWebscrubCheckModule::ExecuteCheckThreadProc";
    static constexpr const char* kResolveWorkerName = "CWebscrubCheckModule::ExecuteResolveThreadProc";
    static constexpr DWORD kPollMs = 100;
    static constexpr unsigned kCheckDurationMs = 12000;
    static constexpr unsigned kResolveDurationMs = 30000;

    CWebscrubCheckModule();
    ~CWebscrubCheckModule() override;

    int GetModuleType() override;
    void ExecuteCheckInternal(int flags) override;
    void ExecuteResolveInternal(int flags) override;
    void UpdateResult() override;

    // IGuiModule
    CZoCtrl* GetGUICtrl() override;
    void ReleaseGUICtrl() override;

    // The details between check and resolve, for the page and for tests.
    [[nodiscard]] CCheckDetails& GetDetails() { return m_details; }
    [[nodiscard]] uint32_t GetItemsFound() const { return m_itemsFound; }

  protected:
    // The page control; null until the check-details page exists.
    virtual CZoCtrl* CreateGUICtrl();
    virtual void DestroyGUICtrl();

  private:
    static DWORD __cdecl ExecuteCheckThreadProc(ThreadParam* parameter);
    static DWORD __cdecl ExecuteResolveThreadProc(ThreadParam* parameter);
    // Runs the procedure on a named worker and polls it until it ends.
    void RunOnWorker(ThreadProcedure procedure, const char* name);
    void CollectBrowserData();
    void ClearBrowserData();
    std::vector<webscrub::IBrowser*> GetBrowsersToSolve();
    void ClearEntry(int entry, webscrub::IBrowser& browser);
    // A report line naming a ticked category that was not cleared because it could not be read.
    void ReportNotRead(const std::wstring& browser, const std::wstring& title, const std::wstring& shown);
    // A report line naming a ticked category whose clear left it as it was, with why.
    void ReportNotCleared(const std::wstring& browser, const std::wstring& title, const std::wstring& reason);
    void WriteLastSolveTime();

    int m_runFlags = 0;
    CCheckDetails m_details;
    bool m_unattended = false;
    std::wstring m_lastSolveValueName;
    CRegistrySettings m_settings;
    uint32_t m_itemsFound = 0;
    // Ticked categories the running resolve left as they were: unread, not cleared, or their browser still running.
    int m_leftUncleared = 0;
    CZoCtrl* m_page = nullptr;
};
} // namespace webscrub
