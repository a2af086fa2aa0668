/*
 * Waits for the frame's window, then for the long delay, and only then asks whether the welcome
 * pages were seen and an update is offered. The delay is cut into short sleeps so that a stop is
 * noticed within one poll. The worker touches the frame only by reading its window handle and
 * posting to it.
 */
#include "tray/periphery/UpdateCheckThread.h"

#include "foundation/registry/RegistrySettings.h"
#include "framework/services/AltivoAutoUpdate.h"
#include "outside/crashhandler/include/CrashHandler.h"

namespace
{
constexpr wchar_t kUserMessageShown[] = L"USER_MESSAGESHOWN";

bool Stopped(const UpdateCheckJob& job)
{
    return job.stop != nullptr && job.stop->load();
}

bool HasWindow(const UpdateCheckJob& job)
{
    return job.frame != nullptr && job.frame->GetSafeHwnd() != nullptr;
}
} // namespace

UpdateCheckJob SystemUpdateCheckJob(CWnd& frame, const std::atomic<bool>* stop)
{
    UpdateCheckJob job;
    job.frame = &frame;
    job.stop = stop;
    job.userMessageShown = [] {
        CRegistrySettings settings;
        return settings.ReadBool(KvString(kUserMessageShown), false);
    };
    job.check = [] {
        CAltivoAutoUpdate update;
        return update.Check();
    };
    return job;
}

DWORD RunUpdateCheck(const UpdateCheckJob& job)
{
    try
    {
        // The frame may still be in its creation; after the last poll the job goes on regardless.
        for (int poll = 0; poll < job.windowPolls && !HasWindow(job); ++poll)
            Sleep(job.pollMs);
        // 3001 polls of 100 ms make about 300 s, counted from the end of the wait for the window.
        for (int poll = 0; poll < job.delayPolls && !Stopped(job); ++poll)
            Sleep(job.pollMs);
        if (Stopped(job))
            return 0;
        if (!job.userMessageShown || !job.userMessageShown())
        {
            CrashHandlerTraceW(TraceLevel::kInfo2, L"Tray ### no update check before the welcome pages were shown");
            return 0;
        }
        // The stop flag is read once more before the check, since it may have been set while the
        // setting was read; a stopped job starts no check.
        if (Stopped(job) || !job.check || !job.check())
            return 0;
        if (job.frame == nullptr || !job.frame->PostFromAnyThread(UpdateCheckJob::kUpdateAvailableMessage))
            CrashHandlerTraceW(TraceLevel::kError, L"Tray ### the update offer reached no window (%lu)",
                               GetLastError());
    }
    catch (...)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Tray ### the update check raised an exception");
    }
    return 0;
}
