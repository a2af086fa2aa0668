#include "foundation/net/UDPReceiver.h"

#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/LazyFunction.h"

#include <iphlpapi.h>

#include <algorithm>
#include <exception>
#include <memory>

namespace
{
constexpr ULONG kFirstAdapterBufferSize = 16000;
constexpr int kAdapterListTries = 3;
constexpr DWORD kAssignmentWaitMilliseconds = 100;
constexpr DWORD kCopyWaitMilliseconds = 10;

using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
constinit LazyFunction<SetThreadDescriptionFn> s_setThreadDescription{L"kernel32.dll", "SetThreadDescription"};

void NameThread(HANDLE thread, const wchar_t* name)
{
    if (const auto setThreadDescription = s_setThreadDescription.Get())
        setThreadDescription(thread, name);
}
} // namespace

// One datagram on its way from a listener to its processor thread.
struct CUDPReceiver::Message
{
    CUDPReceiver* owner = nullptr;
    LockedByteBuffer data;
    DWORD size = 0;
    unsigned short port = 0;
    std::string sender;
    DWORD_PTR context = 0;
};

CUDPReceiver::CUDPReceiver()
    : m_socketAssigned(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_dataCopied(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_stopping(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    WSADATA data{};
    m_networkReady = WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

CUDPReceiver::~CUDPReceiver()
{
    StopReceiving();
    if (m_networkReady)
        WSACleanup();
}

bool CUDPReceiver::ListLocalAddresses(std::vector<std::string>& addresses)
{
    constexpr ULONG kFlags =
        GAA_FLAG_SKIP_FRIENDLY_NAME | GAA_FLAG_SKIP_DNS_SERVER | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_ANYCAST;
    ULONG size = kFirstAdapterBufferSize;
    std::vector<BYTE> buffer;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < kAdapterListTries && result != NO_ERROR; ++attempt)
    {
        buffer.assign(size, 0);
        result = GetAdaptersAddresses(AF_INET, kFlags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()),
                                      &size);
    }
    if (result != NO_ERROR)
        return true;
    for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter; adapter = adapter->Next)
    {
        if (adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK)
            continue;
        for (auto* unicast = adapter->FirstUnicastAddress; unicast; unicast = unicast->Next)
        {
            const auto* address = reinterpret_cast<const sockaddr_in*>(unicast->Address.lpSockaddr);
            char text[INET_ADDRSTRLEN] = {};
            if (address->sin_family == AF_INET && InetNtopA(AF_INET, &address->sin_addr, text, sizeof text))
                addresses.emplace_back(text);
        }
    }
    return true;
}

bool CUDPReceiver::OpenSocket(const std::string& address)
{
    const SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET)
        return false;
    const BOOL reuse = TRUE;
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_addr.s_addr = htonl(INADDR_ANY);
    bound.sin_port = htons(m_port);
    bool ready = setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse) == 0 &&
                 bind(s, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) == 0;
    if (ready && !m_multicastGroup.empty())
    {
        ip_mreq membership{};
        ready = InetPtonA(AF_INET, m_multicastGroup.c_str(), &membership.imr_multiaddr) == 1 &&
                InetPtonA(AF_INET, address.c_str(), &membership.imr_interface) == 1 &&
                setsockopt(s, IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<const char*>(&membership),
                           sizeof membership) == 0;
    }
    if (!ready)
    {
        closesocket(s);
        return false;
    }
    if (m_port == 0)
    {
        // The system chose a free port: every further socket takes the same.
        int length = sizeof bound;
        if (getsockname(s, reinterpret_cast<sockaddr*>(&bound), &length) == 0)
            m_port = ntohs(bound.sin_port);
    }
    m_sockets.emplace(s, bound);
    return true;
}

bool CUDPReceiver::StartReceiving(UDPMessageCallback callback, DWORD_PTR context, HANDLE doneEvent)
{
    if (!m_networkReady || !m_socketAssigned || !m_dataCopied || !m_stopping)
        return false;
    CSingleLock lock(m_lock);
    m_callback = callback;
    m_context = context;
    m_doneEvent = doneEvent;
    ResetEvent(m_stopping.Get());

    std::vector<std::string> addresses;
    ListLocalAddresses(addresses);
    for (const std::string& address : addresses)
        (void)OpenSocket(address);

    for (const auto& [s, bound] : m_sockets)
    {
        if (m_listeners.count(s))
            continue;
        m_assignedSocket = s;
        UniqueHandle thread(CreateThread(nullptr, 0, ListenerThread, this, 0, nullptr));
        if (!thread)
            continue;
        NameThread(thread.Get(), L"CUDPReceiver::MessageListenerThreadProc");
        const HANDLE waits[] = {m_socketAssigned.Get(), thread.Get()};
        // The hand-over: the listener reads the slot before the next socket is put there.
        while (WaitForMultipleObjects(2, waits, FALSE, kAssignmentWaitMilliseconds) == WAIT_TIMEOUT)
            Sleep(1);
        m_listeners.emplace(s, std::move(thread));
    }
    return true;
}

DWORD WINAPI CUDPReceiver::ListenerThread(void* parameter)
{
    SetTerminateExceptionHandler();
    auto* receiver = static_cast<CUDPReceiver*>(parameter);
    const SOCKET s = receiver->m_assignedSocket;
    SetEvent(receiver->m_socketAssigned.Get());
    try
    {
        receiver->Listen(s);
    }
    catch (const std::exception& error)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"CUDPReceiver::MessageListenerThreadProc: %hs", error.what());
    }
    return 0;
}

void CUDPReceiver::Listen(SOCKET s)
{
    std::vector<char> buffer(kMaxDatagram);
    for (;;)
    {
        std::fill(buffer.begin(), buffer.end(), '\0');
        WSASetLastError(0);
        sockaddr_in from{};
        int fromLength = sizeof from;
        const int received = recvfrom(s, buffer.data(), static_cast<int>(buffer.size()), 0,
                                      reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (received == SOCKET_ERROR)
            break;
        if (fromLength < 1)
            continue;
        auto message = std::make_unique<Message>();
        char sender[INET_ADDRSTRLEN] = {};
        InetNtopA(AF_INET, &from.sin_addr, sender, sizeof sender);
        message->owner = this;
        message->size = static_cast<DWORD>(received);
        message->port = m_port;
        message->sender = sender;
        message->context = m_context;
        message->data.Assign(buffer.data(), message->size);
        StartProcessor(message.release());
        if (m_doneEvent)
        {
            const HANDLE waits[] = {m_doneEvent, m_stopping.Get()};
            if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0)
                break;
        }
    }
}

void CUDPReceiver::StartProcessor(Message* message)
{
    DWORD id = 0;
    UniqueHandle thread(CreateThread(nullptr, 0, ProcessorThread, message, 0, &id));
    if (!thread)
    {
        // The datagram is dropped; the listener goes on.
        delete message;
        return;
    }
    NameThread(thread.Get(), L"CUDPReceiver::MessageProcessorThreadProc");
    const HANDLE waits[] = {m_dataCopied.Get(), thread.Get()};
    while (WaitForMultipleObjects(2, waits, FALSE, kCopyWaitMilliseconds) == WAIT_TIMEOUT)
    {
    }
    CollectEndedProcessors();
    CSingleLock lock(m_processorLock);
    m_processors[id].thread = std::move(thread);
}

DWORD WINAPI CUDPReceiver::ProcessorThread(void* parameter)
{
    SetTerminateExceptionHandler();
    const std::unique_ptr<Message> message(static_cast<Message*>(parameter));
    CUDPReceiver* owner = message ? message->owner : nullptr;
    if (!owner)
        return 0;
    // The processor's own copy; the owner is not touched after the signal.
    const DWORD size = message->size;
    std::vector<BYTE> data(message->data.DataAt(0), message->data.DataAt(0) + size);
    const std::string sender = message->sender;
    const UDPMessageCallback callback = owner->m_callback;
    const HANDLE doneEvent = owner->m_doneEvent;
    SetEvent(owner->m_dataCopied.Get());
    try
    {
        if (callback)
            callback(data.data(), size, message->port, sender.c_str(), message->context, doneEvent);
        else if (doneEvent)
            SetEvent(doneEvent);
    }
    catch (const std::exception& error)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"CUDPReceiver::MessageProcessorThreadProc: %hs", error.what());
    }
    return 0;
}

void CUDPReceiver::CollectEndedProcessors()
{
    CSingleLock lock(m_processorLock);
    for (auto entry = m_processors.begin(); entry != m_processors.end();)
    {
        if (!entry->second.thread || WaitForSingleObject(entry->second.thread.Get(), 0) == WAIT_OBJECT_0)
            entry = m_processors.erase(entry);
        else
            ++entry;
    }
}

size_t CUDPReceiver::GetListenerCount() const
{
    CSingleLock lock(const_cast<CCriticalSection&>(m_lock));
    return static_cast<size_t>(std::count_if(m_listeners.begin(), m_listeners.end(), [](const auto& entry) {
        return WaitForSingleObject(entry.second.Get(), 0) == WAIT_TIMEOUT;
    }));
}

bool CUDPReceiver::StopReceiving()
{
    if (m_stopping)
        SetEvent(m_stopping.Get());
    std::map<SOCKET, UniqueHandle> listeners;
    {
        CSingleLock lock(m_lock);
        for (auto& [s, thread] : m_listeners)
        {
            shutdown(s, SD_BOTH);
            closesocket(s);
        }
        // Sockets without a listener (its thread could not be made) are closed too.
        for (const auto& [s, bound] : m_sockets)
            if (!m_listeners.count(s))
                closesocket(s);
        m_sockets.clear();
        listeners.swap(m_listeners);
    }
    // A closed socket fails the listener's receive, which ends it.
    for (auto& [s, thread] : listeners)
        WaitForSingleObject(thread.Get(), INFINITE);
    ClearBuffers();

    std::map<DWORD, Processor> processors;
    {
        CSingleLock lock(m_processorLock);
        processors.swap(m_processors);
    }
    const ULONGLONG deadline = GetTickCount64() + kProcessorStopMilliseconds;
    for (auto& [id, processor] : processors)
    {
        const ULONGLONG now = GetTickCount64();
        if (processor.thread && now < deadline)
            WaitForSingleObject(processor.thread.Get(), static_cast<DWORD>(deadline - now));
    }
    // A callback still running after the wait owns all it uses: its handle is
    // only closed.
    return true;
}

bool CUDPReceiver::AddBuffer(const KvString& name, LockedByteBuffer* buffer)
{
    CSingleLock lock(m_bufferLock);
    LockedByteBuffer*& slot = m_buffers[name];
    if (slot != buffer)
        delete slot;
    slot = buffer;
    return true;
}

std::map<KvString, LockedByteBuffer*, KvStringLess> CUDPReceiver::GetBuffers()
{
    CSingleLock lock(m_bufferLock);
    return m_buffers;
}

bool CUDPReceiver::ClearBuffers()
{
    CSingleLock lock(m_bufferLock);
    for (auto& [name, buffer] : m_buffers)
        delete buffer;
    m_buffers.clear();
    return m_buffers.empty();
}
