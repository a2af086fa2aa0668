// The vidararid host's test module: three tasks that log what the host does
// to them to HostWatch.log beside the DLL, one line a call.
//   NoticeVidaRarid  may solve by itself; each start reports the nearly full
//                    drive C: (Solve and Not now), solving answers with a
//                    solved entry without buttons.
//   ManualVidaRarid  never solves by itself; reports one finding with Solve
//                    and ends its run body, as the watches do that the host
//                    starts again after a rest.
//   StubbornVidaRarid  its Stop waits while HostWatch-hang.txt lies beside the
//                    DLL (at most ten minutes, far beyond any wait of a test), and
//                    throws, once stopped, while HostWatch-throw.txt does.
#include "framework/include/ModuleExports.h"
#include "framework/module/CheckModule.h"
#include "framework/module/ModuleInstance.h"
#include "framework/vidararid/VidaZuzevUdiruv.h"
#include "modules/outside/common/StandInLog.h"

#include <stdexcept>
#include <string>

namespace
{
constexpr const wchar_t* kLog = L"HostWatch.log";
constexpr int kOpen = 0;
constexpr int kSolved = 1;

class CLoggedVidaRarid : public CVidaZuzevUdiruv
{
  public:
    CLoggedVidaRarid(const wchar_t* id, bool automode, bool endsAfterReport = false)
        : m_endsAfterReport(endsAfterReport)
    {
        m_descriptor.id = id;
        m_descriptor.nameTextId = L"IDS_VIDARARID_SETTINGS_NAME";
        m_descriptor.descriptionTextId = L"IDS_VIDARARID_SETTINGS_DESCRIPTION";
        m_descriptor.checkModuleName = L"HostWatch";
        m_descriptor.automode = automode;
    }
    ~CLoggedVidaRarid() override
    {
        CVidaZuzevUdiruv::Stop();
        Log(L"destroyed");
    }

    int GetSettingsAsXML(wchar_t* buffer, int length) override
    {
        Log(L"settings");
        return CVidaZuzevUdiruv::GetSettingsAsXML(buffer, length);
    }
    bool Stop() override
    {
        Log(L"stop");
        return CVidaZuzevUdiruv::Stop();
    }
    void OnStart() override { Log(L"start"); }
    void Run() override
    {
        InformHost(Finding());
        if (!m_endsAfterReport)
            WaitForSingleObject(GetRunEvent(), INFINITE);
    }
    bool OnEntry1(VidaRaridEntry entry) override
    {
        Log(L"solve|" + entry.id + L"|" + entry.tag);
        // A task that must ask first only reports when the host solves unasked.
        if (entry.automode)
            Log(L"unasked");
        entry.state = kSolved;
        entry.name = L"Space freed on C:";
        entry.description = L"The junk of C: is gone.";
        entry.buttons = VidaRaridButtons();
        InformHost(entry);
        return true;
    }
    bool OnEntry2(VidaRaridEntry entry) override
    {
        Log(L"reset|" + entry.id);
        return false;
    }
    bool OnEntry3(VidaRaridEntry entry) override
    {
        Log(L"finalize|" + entry.id);
        return false;
    }

  protected:
    void Log(const std::wstring& what) const { AppendStandInLog(kLog, what + L"|" + m_descriptor.id); }
    virtual VidaRaridEntry Finding() const
    {
        VidaRaridEntry entry;
        entry.id = L"Finding";
        entry.name = L"Something to look at";
        entry.state = kOpen;
        entry.type = 0;
        entry.buttons.solve = L"Solve";
        return entry;
    }

  private:
    bool m_endsAfterReport;
};

class CNoticeVidaRarid final : public CLoggedVidaRarid
{
  public:
    CNoticeVidaRarid() : CLoggedVidaRarid(L"NoticeVidaRarid", true) {}

  private:
    VidaRaridEntry Finding() const override
    {
        VidaRaridEntry entry;
        entry.id = L"Full_C:\\";
        entry.name = L"Drive C: is nearly full";
        entry.description = L"C: has 4 % free space and 2.1 GB of junk.";
        // Kept as written: the host hands the entry back unchanged.
        entry.tag = L"C:\\#####2.1 GB & <more>";
        entry.state = kOpen;
        entry.type = 0;
        entry.buttons.solve = L"Free space";
        entry.buttons.reset = L"Not now";
        return entry;
    }
};

class CStubbornVidaRarid final : public CLoggedVidaRarid
{
  public:
    CStubbornVidaRarid() : CLoggedVidaRarid(L"StubbornVidaRarid", false) {}
    ~CStubbornVidaRarid() override = default;

    bool Stop() override
    {
        constexpr ULONGLONG kLongestHangMs = 10 * 60 * 1000;
        constexpr DWORD kLookMs = 20;
        const ULONGLONG end = GetTickCount64() + kLongestHangMs;
        while (StandInFileExists(L"HostWatch-hang.txt") && GetTickCount64() < end)
            Sleep(kLookMs);
        // Its workers end first either way, so the module can go afterwards.
        const bool stopped = CLoggedVidaRarid::Stop();
        if (StandInFileExists(L"HostWatch-throw.txt"))
            throw std::runtime_error("the task failed to stop");
        return stopped;
    }
    void Run() override { WaitForSingleObject(GetRunEvent(), INFINITE); }
};

class CHostWatchModule final : public CCheckModule
{
  public:
    CHostWatchModule()
    {
        m_title = L"Host Watch";
        m_identifier = L"HostWatch";
        AddVidaRarid(new CNoticeVidaRarid);
        AddVidaRarid(new CLoggedVidaRarid(L"ManualVidaRarid", false, true));
        AddVidaRarid(new CStubbornVidaRarid);
    }
    ~CHostWatchModule() override { AppendStandInLog(kLog, L"module destroyed"); }

    void ExecuteCheckInternal(int) override { SetResult({0.0, L"Nothing found", L"", L""}); }
    void ExecuteResolveInternal(int) override {}
};
} // namespace

IModule* NewModule()
{
    return ModuleInstance::New<CHostWatchModule>();
}
