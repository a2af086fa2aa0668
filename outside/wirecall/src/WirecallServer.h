#pragma once
#include "outside/wirecall/include/Wirecall.h"
#include "outside/wirecall/src/PeerFacts.h"
#include "outside/wirecall/src/PipeIo.h"
#include "outside/wirecall/src/RefusalThrottle.h"

#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class WirecallServer final : public IWirecallServer
{
  public:
    WirecallServer() = default;
    // Stops accepting, ends the waits of every connection and joins all threads;
    // a handler that is running is waited for, since it may use the context.
    ~WirecallServer();
    WirecallServer(const WirecallServer&) = delete;
    WirecallServer& operator=(const WirecallServer&) = delete;

    bool __stdcall Listen(const wchar_t* channel, WirecallHandler handler, void* context) override;

    // The sender of the request this thread's handler serves (GetRequestSenderImage).
    static uint32_t CopySenderImage(wchar_t* buffer, uint32_t chars);

  private:
    struct Worker
    {
        std::thread thread;
        bool finished = false;
    };
    // What a worker keeps from one request to the next: its transfer event and
    // its answer buffer, made when first needed.
    struct WorkerTools
    {
        WirecallIo::Handle ioEvent;
        std::unique_ptr<BYTE[]> answer;
    };

    // Starts a worker that waits on pipe for its first client; under m_workersLock.
    void StartListener(WirecallIo::Handle pipe);
    void WorkLoop(Worker* worker, WirecallIo::Handle pipe);
    // A worker's instance got a client: false when the server closes.
    bool TookClient();
    // After a request: true when the worker's instance should wait for another client.
    bool ListenAgain();
    void Serve(HANDLE pipe, WorkerTools& tools);
    void ServeRequest(HANDLE pipe, const std::wstring& senderImage, WorkerTools& tools);
    // The accepted client's image path; empty when it is refused.
    [[nodiscard]] std::wstring AcceptedClientImage(HANDLE pipe);
    // One more of the event counted under key: the line due now, if any.
    [[nodiscard]] std::optional<RefusalThrottle::Line> Throttled(RefusalThrottle& throttle, const std::wstring& key);
    void TraceWaitFailed(DWORD error);
    void ReapFinished();
    WirecallIo::Handle CreateInstance(bool first) const;

    std::wstring m_pipeName;
    std::wstring m_installFolder;
    DWORD m_session = 0;
    PeerFacts m_clients;
    WirecallHandler m_handler = nullptr;
    void* m_context = nullptr;
    WirecallIo::Handle m_stop;
    std::unique_ptr<void, void (*)(void*)> m_pipeSecurity{nullptr, nullptr};
    // Workers refuse clients, and fail to wait for them, side by side.
    std::mutex m_refusalsLock;
    RefusalThrottle m_refusals;
    RefusalThrottle m_waitFailures; // by error
    // Guards the workers, the count of instances waiting for a client, and the closing flag.
    std::mutex m_workersLock;
    std::list<Worker> m_workers;
    size_t m_listeners = 0;
    bool m_closing = false;
};
