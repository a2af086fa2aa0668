#pragma once
// The tray's answer to one request over the IPC channel: check, resolve,
// switch, keep-alive, cancel, and the message requests of the cockpit.
//
//   RequestHandler handler(cache, policy, &events);
//   handler.Handle(request, bytes, reply, &replyBytes, senderImage);   // on any of the IPC threads
//   handler.Stop(); cache.CancelAll(); handler.WaitUntilIdle();        // shutdown, before anything is unloaded
//
// A request that is refused gets no answer (answer size 0), never "level 0,
// empty texts", which its sender would read as "nothing found": the sender then
// runs the module itself. Refused are: requests after Stop, empty, non-UTF-8 or
// malformed requests, a type the sender may not ask for, an invalid identifier,
// a module that does not load, and a module whose type lacks what the request needs.
#include "framework/tray/ModuleMessage.h"
#include "tray/cockpit/CockpitRouter.h"
#include "tray/modules/ModuleCache.h"
#include "tray/server/SenderPolicy.h"

#include <windows.h>

#include <atomic>
#include <string>

// What the handler tells the UI thread; called on the IPC threads, so each only posts.
class IRequestEvents
{
  public:
    // A check or resolve starts, or ends.
    virtual void OnRunStarted() = 0;
    virtual void OnRunEnded() = 0;
    virtual void OnQuickAttendance() = 0;

  protected:
    ~IRequestEvents() = default;
};

class RequestHandler
{
  public:
    static constexpr double kNothingRuns = 100.0;

    RequestHandler(ModuleCache& cache, SenderPolicy policy, IRequestEvents* events);
    RequestHandler(const RequestHandler&) = delete;
    RequestHandler& operator=(const RequestHandler&) = delete;

    // replyBytes: in the capacity of reply, out the bytes of the UTF-16 answer with
    // its terminator, or 0 when there is no answer.
    void Handle(const void* request, uint32_t requestBytes, void* reply, uint32_t* replyBytes,
                const std::wstring& sender);

    // The message requests (7, 8, 10, 11) go there; set before serving. Without
    // it they are read and answered, and nothing is shown.
    void SetMessageRouter(CockpitRouter* router) { m_router = router; }
    // From now on every request returns at once without an answer.
    void Stop() { m_stopped = true; }
    // Waits in 100 ms steps until no request is inside the handler.
    void WaitUntilIdle() const;
    [[nodiscard]] LONG Busy() const { return InterlockedCompareExchange(&m_busy, 0, 0); }
    // Checks and resolves running now.
    [[nodiscard]] int RunningOperations() const { return m_runs; }

    // The answer text, and the bytes it takes in a reply buffer of capacity bytes
    // (0: it does not fit even without its sub-results, which are dropped first).
    static uint32_t WriteAnswer(ModuleResult result, void* reply, uint32_t capacity);

  private:
    // False: refused.
    [[nodiscard]] bool Serve(const ModuleMessage& message, ModuleResult& result);
    [[nodiscard]] bool ServeModule(const ModuleMessage& message, ModuleResult& result);
    [[nodiscard]] bool UseModule(CachedModule& cached, const ModuleMessage& message, ModuleResult& result);
    void RunOperation(CachedModule& cached, int requestType, int flags, ModuleResult& result);

    ModuleCache& m_cache;
    SenderPolicy m_policy;
    IRequestEvents* m_events;
    CockpitRouter* m_router = nullptr;
    std::atomic<bool> m_stopped{false};
    mutable volatile LONG m_busy = 0;
    std::atomic<int> m_runs{0};
};
