#pragma once
// CUDPReceiver: listens for UDP datagrams on one port, once per local IPv4
// address (unicast, or as a member of a multicast group), and hands each
// datagram to the owner's callback on a thread of its own. CUDPReceiverV6 does
// the same over IPv6, on the link-local address of every adapter.
//
//   CUDPReceiver receiver;
//   receiver.SetPort(port);                  // 0: a free port, chosen at the first bind
//   receiver.SetMulticastGroup("239.1.2.3"); // optional
//   receiver.StartReceiving(OnMessage, context, doneEvent);
//   ... OnMessage(data, size, port, sender, context, doneEvent) on processor threads ...
//   receiver.StopReceiving();                // also from the destructor
//
// One listener thread per socket, one short-lived processor thread per
// datagram. The callback gets the datagram's own length. When a done event is
// given, a listener receives its next datagram only after the event was set
// (as a rule by the callback): one message per socket at a time.
//
// Nothing starts a receiver until a caller needs one.
#include "foundation/memory/LockedByteBuffer.h"
#include "foundation/text/KvString.h"
#include "platform/CriticalSection.h"
#include "platform/Handles.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <map>
#include <string>
#include <vector>

// data and sender are valid for the call only.
using UDPMessageCallback = void (*)(const BYTE* data, DWORD size, unsigned short port, const char* sender,
                                    DWORD_PTR context, HANDLE doneEvent);

class CUDPReceiver
{
  public:
    // The largest UDP payload over IPv4.
    static constexpr DWORD kMaxDatagram = 65508;
    // How long StopReceiving waits for callbacks still running.
    static constexpr DWORD kProcessorStopMilliseconds = 30000;

    CUDPReceiver() : CUDPReceiver(AF_INET) {}
    virtual ~CUDPReceiver();
    CUDPReceiver(const CUDPReceiver&) = delete;
    CUDPReceiver& operator=(const CUDPReceiver&) = delete;

    // Both before StartReceiving.
    void SetPort(unsigned short port) { m_port = port; }
    unsigned short GetPort() const { return m_port; }
    void SetMulticastGroup(const std::string& group) { m_multicastGroup = group; }

    // False when the network could not be started; else true, also when no
    // socket could be opened.
    [[nodiscard]] bool StartReceiving(UDPMessageCallback callback, DWORD_PTR context, HANDLE doneEvent);
    // Closes the sockets, waits for every listener and up to 30 s for the
    // callbacks still running (those left are logged, and the destructor
    // waits for them); true.
    bool StopReceiving();
    // Listener threads running now.
    size_t GetListenerCount() const;

    // Buffers the owner keeps by name; the receiver owns them from here on
    // and replaces (frees) one of the same name.
    bool AddBuffer(const KvString& name, LockedByteBuffer* buffer);
    std::map<KvString, LockedByteBuffer*, KvStringLess> GetBuffers();
    // Frees every stored buffer; true when none is left.
    bool ClearBuffers();

    // The unicast addresses of the adapters but the loopback one, as text
    // (IPv6: the link-local ones only).
    virtual bool ListLocalAddresses(std::vector<std::string>& addresses);

  protected:
    explicit CUDPReceiver(int family);

  private:
    struct Processor
    {
        UniqueHandle thread;
    };
    struct Message;

    static DWORD WINAPI ListenerThread(void* parameter);
    static DWORD WINAPI ProcessorThread(void* parameter);
    void Listen(SOCKET socket);
    void StartProcessor(Message* message);
    // Closes and forgets the handles of processors that have ended.
    void CollectEndedProcessors();
    [[nodiscard]] bool OpenSocket(const std::string& address);
    [[nodiscard]] bool JoinGroup(SOCKET s, const std::string& address) const;
    const wchar_t* ThreadName(bool listener) const;

    CCriticalSection m_lock; // the socket and listener tables
    UDPMessageCallback m_callback = nullptr;
    DWORD_PTR m_context = 0;
    HANDLE m_doneEvent = nullptr;
    const int m_family;
    std::map<SOCKET, sockaddr_storage> m_sockets;
    std::map<SOCKET, UniqueHandle> m_listeners;
    SOCKET m_assignedSocket = INVALID_SOCKET;
    CCriticalSection m_processorLock;
    std::map<DWORD, Processor> m_processors;
    CCriticalSection m_bufferLock;
    std::map<KvString, LockedByteBuffer*, KvStringLess> m_buffers;
    std::string m_multicastGroup;
    unsigned short m_port = 0;
    // A listener has taken its socket. Unnamed: a named one could be opened,
    // set or held by any process of the session.
    UniqueHandle m_socketAssigned;
    UniqueHandle m_dataCopied; // a processor has taken its message
    UniqueHandle m_stopping;   // wakes listeners that wait for the done event
    bool m_networkReady = false;
};

class CUDPReceiverV6 : public CUDPReceiver
{
  public:
    CUDPReceiverV6() : CUDPReceiver(AF_INET6) {}
};
