#pragma once
// The body of the tray's update thread: once per run, about five minutes
// after the frame is up, it asks the update service whether a newer version
// exists and, when one is offered, posts TrayMessage::kUpdateAvailable to the frame, whose
// handler tells the user. It only checks: the main program downloads. The
// offer goes through the window layer, which drops it once the frame's window
// is gone.
//
//   UpdateCheckJob job = SystemUpdateCheckJob(frame, &stopFlag);
//   RunUpdateCheck(job);                 // on the worker thread
//
// The check runs only when USER_MESSAGESHOWN is true (the user went through
// the main program's welcome pages) and the frame has not asked it to stop.
#include "tray/frame/Messages.h"

#include "platform/Wnd.h"

#include <windows.h>

#include <atomic>
#include <functional>

struct UpdateCheckJob
{
    static constexpr UINT kUpdateAvailableMessage = TrayMessage::kUpdateAvailable;

    // The frame, whose window may not exist yet; it outlives the job.
    CWnd* frame = nullptr;
    // Set by the frame when it goes away; ends the wait.
    const std::atomic<bool>* stop = nullptr;
    DWORD pollMs = 100;
    int windowPolls = 51;
    // About 300 s at 100 ms.
    int delayPolls = 3001;
    std::function<bool()> userMessageShown;
    // One update client's check: true when a patch is offered.
    std::function<bool()> check;
};

// The running program's settings key and update client.
UpdateCheckJob SystemUpdateCheckJob(CWnd& frame, const std::atomic<bool>* stop);

// Returns 0 always; true through the posted message only.
DWORD RunUpdateCheck(const UpdateCheckJob& job);
