#pragma once
#include "outside/wirecall/include/Wirecall.h"
#include "outside/wirecall/src/PipeIo.h"

#include <list>
#include <memory>
#include <mutex>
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
    struct Connection
    {
        std::thread thread;
        bool finished = false;
    };

    void AcceptLoop(WirecallIo::Handle first);
    void Serve(WirecallIo::Handle pipe, Connection* connection);
    void ServeRequest(HANDLE pipe, const std::wstring& senderImage);
    // The accepted client's image path; empty when it is refused.
    [[nodiscard]] std::wstring AcceptedClientImage(HANDLE pipe) const;
    void ReapFinished();
    WirecallIo::Handle CreateInstance(bool first) const;

    std::wstring m_pipeName;
    std::wstring m_installFolder;
    DWORD m_session = 0;
    WirecallHandler m_handler = nullptr;
    void* m_context = nullptr;
    WirecallIo::Handle m_stop;
    std::thread m_acceptor;
    std::mutex m_connectionsLock;
    std::list<Connection> m_connections;
};
