#pragma once
// The body of the tray's news thread: once per run it fetches the news feed
// (at most one request a day, CNewsfeedStore::FetchNews), shows the chosen
// message through the frame's callback and records it as shown only when it
// was shown. data.xml is written once, at the end.
//
//   NewsfeedJob job = SystemNewsfeedJob(frameWindow, &stopFlag, showInCockpit);
//   RunNewsfeedJob(job);                  // on the worker thread
//
// A fresh installation is left alone until a day has passed or Windows was
// restarted since ("NEWSFEED: No check because of installdate").
#include "framework/services/NewsfeedItem.h"
#include "framework/services/NewsfeedStore.h"

#include <windows.h>

#include <atomic>
#include <ctime>
#include <functional>
#include <memory>

// True when the cockpit showed the message.
using ShowNewsMessage = std::function<bool(const NewsfeedItem&)>;

struct NewsfeedJob
{
    // Seconds since 1970 from the time servers; the local clock when none answers.
    std::function<__time64_t()> networkTime;
    // INSTALLTIMESTAMP_UTC.
    std::function<LONGLONG()> installTime;
    // Seconds since Windows started.
    std::function<ULONGLONG()> uptimeSeconds;
    std::function<HWND()> window;
    const std::atomic<bool>* stop = nullptr;
    DWORD pollMs = 100;
    int windowPolls = 51;
    std::function<std::unique_ptr<CNewsfeedStore>()> openStore;
    ShowNewsMessage show;
};

// The running program's clock, settings key, time servers and store.
NewsfeedJob SystemNewsfeedJob(std::function<HWND()> window, const std::atomic<bool>* stop, ShowNewsMessage show);

// The installation gate: false (no request) while the installation is less
// than a whole day old and Windows has run at least that long since.
[[nodiscard]] bool NewsfeedMayAsk(__time64_t networkTime, LONGLONG installTime, ULONGLONG uptimeSeconds);

// Returns 0 always.
DWORD RunNewsfeedJob(const NewsfeedJob& job);
