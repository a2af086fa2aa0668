// A module with one vidararid task, for the stand-in vidararid host. Each
// start of the task sends a numbered series of entries, then waits until it
// is stopped; solving an entry answers it as solved.
#include "framework/include/ModuleExports.h"
#include "framework/module/CheckModule.h"
#include "framework/module/ModuleInstance.h"
#include "framework/vidararid/VidaZuzevUdiruv.h"

#include <string>

namespace
{
constexpr int kEntriesPerRun = 20;
constexpr int kOpenType = 1;
constexpr int kOpenState = 0;
constexpr int kSolvedState = 1;

class CCountingVidaRarid final : public CVidaZuzevUdiruv
{
  public:
    CCountingVidaRarid()
    {
        m_descriptor.id = L"CountingVidaRarid";
        m_descriptor.nameTextId = L"IDS_VIDARARID_SETTINGS_NAME";
        m_descriptor.descriptionTextId = L"IDS_VIDARARID_SETTINGS_DESCRIPTION";
        m_descriptor.checkModuleName = L"Watchsample";
        m_descriptor.automode = false;
    }

    ~CCountingVidaRarid() override { Stop(); }

    void OnStart() override { ++m_run; }

    // Entry "<run>.<number>" with the number in its tag, then a pause until the stop.
    void Run() override
    {
        for (int number = 1; number <= kEntriesPerRun && !IsStopping(); ++number)
        {
            VidaRaridEntry entry;
            entry.id = std::to_wstring(m_run) + L"." + std::to_wstring(number);
            entry.tag = std::to_wstring(number);
            entry.name = L"Finding " + entry.id;
            entry.type = kOpenType;
            entry.state = kOpenState;
            entry.buttons.solve = L"Solve";
            InformHost(entry);
        }
        WaitForSingleObject(GetRunEvent(), INFINITE);
    }

    bool OnEntry1(VidaRaridEntry entry) override
    {
        entry.state = kSolvedState;
        entry.name = L"Solved " + entry.id;
        entry.buttons = VidaRaridButtons();
        InformHost(entry);
        return true;
    }

    bool OnEntry2(VidaRaridEntry) override { return false; }
    bool OnEntry3(VidaRaridEntry) override { return false; }

  private:
    int m_run = 0;
};

class CWatchModule final : public CCheckModule
{
  public:
    CWatchModule()
    {
        m_title = L"Watch Sample";
        m_identifier = L"Watchsample";
        AddVidaRarid(new CCountingVidaRarid);
    }

    void ExecuteCheckInternal(int) override { SetResult({0.0, L"Nothing found", L"", L""}); }
    void ExecuteResolveInternal(int) override {}
};
} // namespace

IModule* NewModule()
{
    return ModuleInstance::New<CWatchModule>();
}
