/*
 * Decides from the installation's age whether news may be asked for, waits for the window, then
 * fetches one message, shows it and marks it. Everything it touches comes in as a callback of the
 * job, so tests can replace the clocks, the window and the store. The stop flag is looked at
 * between steps and cuts the wait for the window short.
 */
#include "tray/periphery/NewsfeedThread.h"

#include "foundation/registry/RegistrySettings.h"
#include "framework/services/NetworkTime.h"
#include "outside/crashhandler/include/CrashHandler.h"

namespace
{
constexpr wchar_t kInstallTimeValue[] = L"INSTALLTIMESTAMP_UTC";
constexpr LONGLONG kSecondsPerDay = 86400;
constexpr ULONGLONG kMillisecondsPerSecond = 1000;

bool Stopped(const NewsfeedJob& job)
{
    return job.stop != nullptr && job.stop->load();
}
} // namespace

NewsfeedJob SystemNewsfeedJob(std::function<HWND()> window, const std::atomic<bool>* stop, ShowNewsMessage show)
{
    NewsfeedJob job;
    // The list of ALTIVO_TIME_SERVERS when set (tests), else the public servers.
    job.networkTime = [] { return MakeRegistrationClock().GetNetworkTime(); };
    job.installTime = [] {
        CRegistrySettings settings;
        return static_cast<LONGLONG>(settings.ReadInt64(KvString(kInstallTimeValue), 0));
    };
    // The 64-bit count: the 32-bit one wraps after 49.7 days and would make a
    // long-running Windows look freshly started.
    job.uptimeSeconds = [] { return GetTickCount64() / kMillisecondsPerSecond; };
    job.window = std::move(window);
    job.stop = stop;
    job.openStore = [] { return std::make_unique<CNewsfeedStore>(); };
    job.show = std::move(show);
    return job;
}

// Installed 3600 s ago with Windows up for 600 s, the age exceeds the uptime, so Windows started
// after the installation: true. With 7200 s of uptime it is false until the age reaches 86400 s.
// An install time of 0 gives a huge age and passes; one in the future gives a negative age and
// does not.
bool NewsfeedMayAsk(__time64_t networkTime, LONGLONG installTime, ULONGLONG uptimeSeconds)
{
    const LONGLONG age = static_cast<LONGLONG>(networkTime) - installTime;
    return age / kSecondsPerDay > 0 || age > static_cast<LONGLONG>(uptimeSeconds);
}

DWORD RunNewsfeedJob(const NewsfeedJob& job)
{
    try
    {
        const __time64_t now = job.networkTime ? job.networkTime() : _time64(nullptr);
        const LONGLONG installed = job.installTime ? job.installTime() : 0;
        const ULONGLONG uptime = job.uptimeSeconds ? job.uptimeSeconds() : GetTickCount64() / kMillisecondsPerSecond;
        if (!NewsfeedMayAsk(now, installed, uptime))
        {
            CrashHandlerTraceW(TraceLevel::kInfo2, L"NEWSFEED: No check because of installdate");
            return 0;
        }
        // Waits at most 51 polls of 100 ms, about 5 s; when no window has appeared by then, the
        // job goes on without one.
        for (int poll = 0; poll < job.windowPolls && !Stopped(job) && (!job.window || job.window() == nullptr); ++poll)
            Sleep(job.pollMs);
        if (Stopped(job) || !job.openStore)
            return 0;

        const std::unique_ptr<CNewsfeedStore> store = job.openStore();
        NewsfeedItem item;
        // The order matters: a message that was not shown stays unmarked.
        if (store && store->FetchNews(item) && job.show && job.show(item))
        {
            if (!store->MarkShown(item))
                CrashHandlerTraceW(TraceLevel::kError, L"NEWSFEED: %ls not recorded as shown", item.id.GetString());
        }
        // The store's end writes data.xml.
    }
    catch (...)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"NEWSFEED: the news job raised an exception");
    }
    return 0;
}
