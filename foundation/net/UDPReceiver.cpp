/*
 * Receives datagrams with one blocking listener thread per socket and runs the callback for each
 * datagram on a new thread. StartReceiving opens the sockets and passes each to its listener
 * through the single m_assignedSocket slot. Listen wraps a datagram in a Message, which
 * StartProcessor gives to a processor thread that frees it. The threads read the callback settings
 * without a lock, so these are stored before the listeners start. StopReceiving ends the listeners
 * before it collects the processors, since only listeners create processors.
 */
#include "foundation/net/UDPReceiver.h"

#include "foundation/net/UDPAddresses.h"

#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/LazyFunction.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

namespace
{
// Both waits are polling intervals, not limits: a timeout only starts the next round.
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

// The two hand-over events reset themselves, so one signal releases one wait. m_stopping is
// manual-reset: it stays set and reaches every listener that waits for the done event.
CUDPReceiver::CUDPReceiver(int family)
    : m_family(family), m_socketAssigned(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_dataCopied(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_stopping(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    WSADATA data{};
    m_networkReady = WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

CUDPReceiver::~CUDPReceiver()
{
    // StopReceiving puts callbacks that outlast its deadline back into m_processors; the loop
    // below waits for those without a limit.
    StopReceiving();
    for (auto& [id, processor] : m_processors)
        if (processor.thread)
            WaitForSingleObject(processor.thread.Get(), INFINITE);
    if (m_networkReady)
        WSACleanup();
}

bool CUDPReceiver::ListLocalAddresses(std::vector<std::string>& addresses)
{
    return UDPAddresses::ListAdapterAddressTexts(m_family, addresses);
}

// The socket is bound to the wildcard address, so the address argument matters only for joining
// the multicast group. A failed step closes the socket and leaves m_sockets unchanged.
bool CUDPReceiver::OpenSocket(const std::string& address)
{
    const SOCKET s = socket(m_family, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET)
        return false;
    // Set before bind, because the receiver's sockets share one wildcard address and port, and the
    // second bind would fail without it.
    const BOOL reuse = TRUE;
    sockaddr_storage bound{};
    int boundLength = 0;
    if (m_family == AF_INET6)
    {
        auto& any = reinterpret_cast<sockaddr_in6&>(bound);
        any.sin6_family = AF_INET6;
        any.sin6_addr = in6addr_any;
        any.sin6_port = htons(m_port);
        boundLength = sizeof(sockaddr_in6);
    }
    else
    {
        auto& any = reinterpret_cast<sockaddr_in&>(bound);
        any.sin_family = AF_INET;
        any.sin_addr.s_addr = htonl(INADDR_ANY);
        any.sin_port = htons(m_port);
        boundLength = sizeof(sockaddr_in);
    }
    const bool ready =
        setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse) == 0 &&
        bind(s, reinterpret_cast<const sockaddr*>(&bound), boundLength) == 0 &&
        (m_multicastGroup.empty() || JoinGroup(s, address));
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
            m_port = ntohs(m_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6&>(bound).sin6_port
                                                : reinterpret_cast<const sockaddr_in&>(bound).sin_port);
    }
    m_sockets.emplace(s, bound);
    return true;
}

bool CUDPReceiver::JoinGroup(SOCKET s, const std::string& address) const
{
    if (m_family == AF_INET6)
    {
        sockaddr_storage group{}, local{};
        int groupLength = 0, localLength = 0;
        if (!UDPAddresses::ResolveNumeric(AF_INET6, m_multicastGroup.c_str(), nullptr, group, groupLength) ||
            !UDPAddresses::ResolveNumeric(AF_INET6, address.c_str(), nullptr, local, localLength))
            return false;
        ipv6_mreq membership{};
        membership.ipv6mr_multiaddr = reinterpret_cast<const sockaddr_in6&>(group).sin6_addr;
        membership.ipv6mr_interface = reinterpret_cast<const sockaddr_in6&>(local).sin6_scope_id;
        return setsockopt(s, IPPROTO_IPV6, IPV6_JOIN_GROUP, reinterpret_cast<const char*>(&membership),
                          sizeof membership) == 0;
    }
    ip_mreq membership{};
    return InetPtonA(AF_INET, m_multicastGroup.c_str(), &membership.imr_multiaddr) == 1 &&
           InetPtonA(AF_INET, address.c_str(), &membership.imr_interface) == 1 &&
           setsockopt(s, IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<const char*>(&membership),
                      sizeof membership) == 0;
}

// Returns string literals, so a processor can keep the pointer after it stops touching the
// receiver.
const wchar_t* CUDPReceiver::ThreadName(bool listener) const
{
    if (m_family == AF_INET6)
        return listener ? L"CUDPReceiverV6::MessageListenerThreadProc" : L"CUDPReceiverV6::MessageProcessorThreadProc";
    return listener ? L"CUDPReceiver::MessageListenerThreadProc" : L"CUDPReceiver::MessageProcessorThreadProc";
}

// Opens a socket per local address, then starts a listener for each socket that has none. m_lock
// is held throughout; listeners never take it, so waiting for them here cannot deadlock.
bool CUDPReceiver::StartReceiving(UDPMessageCallback callback, DWORD_PTR context, HANDLE doneEvent)
{
    if (!m_networkReady || !m_socketAssigned || !m_dataCopied || !m_stopping)
        return false;
    CSingleLock lock(m_lock);
    m_callback = callback;
    m_context = context;
    m_doneEvent = doneEvent;
    // An earlier StopReceiving leaves this event set; without the reset, a listener that waits for
    // the done event could end after its first datagram.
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
        NameThread(thread.Get(), ThreadName(true));
        // The event stands first because the lowest signaled index is the one consumed: a listener
        // that signals and ends at once must not leave the event set for the next hand-over. The
        // thread handle covers a listener that ends without signaling.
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
    // The slot must be read before the signal; after it, StartReceiving may store the next socket
    // there.
    const SOCKET s = receiver->m_assignedSocket;
    SetEvent(receiver->m_socketAssigned.Get());
    try
    {
        receiver->Listen(s);
    }
    catch (const std::exception& error)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"%s: %hs", receiver->ThreadName(true), error.what());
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
        sockaddr_storage from{};
        int fromLength = sizeof from;
        const int received = recvfrom(s, buffer.data(), static_cast<int>(buffer.size()), 0,
                                      reinterpret_cast<sockaddr*>(&from), &fromLength);
        // Any receive error ends this listener for good, not only the one StopReceiving causes by
        // closing the socket.
        if (received == SOCKET_ERROR)
            break;
        if (fromLength < 1)
            continue;
        auto message = std::make_unique<Message>();
        message->owner = this;
        message->size = static_cast<DWORD>(received);
        // The receiver's own port, not the sender's.
        message->port = m_port;
        message->sender = UDPAddresses::AddressText(reinterpret_cast<const sockaddr*>(&from));
        message->context = m_context;
        message->data.Assign(buffer.data(), message->size);
        // Ownership passes on here: StartProcessor or the thread it starts deletes the message.
        StartProcessor(message.release());
        if (m_doneEvent)
        {
            // Without the stop event, a listener whose done event is never set would keep
            // StopReceiving waiting forever.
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
    NameThread(thread.Get(), ThreadName(false));
    const HANDLE waits[] = {m_dataCopied.Get(), thread.Get()};
    while (WaitForMultipleObjects(2, waits, FALSE, kCopyWaitMilliseconds) == WAIT_TIMEOUT)
    {
    }
    // Ended threads are dropped with each new datagram; otherwise their handles would pile up
    // until the stop.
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
    const wchar_t* const name = owner->ThreadName(false);
    SetEvent(owner->m_dataCopied.Get());
    try
    {
        // With no callback the thread sets the done event itself, so the listener can go on to its
        // next datagram.
        if (callback)
            callback(data.data(), size, message->port, sender.c_str(), message->context, doneEvent);
        else if (doneEvent)
            SetEvent(doneEvent);
    }
    catch (const std::exception& error)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"%s: %hs", name, error.what());
    }
    return 0;
}

// A wait of zero milliseconds only asks whether the thread has ended. Ended entries are erased,
// running ones stay.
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

// A listener that ended by itself keeps its table entry until the stop, so the table's size could
// be too high; only handles whose zero wait times out belong to running threads.
size_t CUDPReceiver::GetListenerCount() const
{
    CSingleLock lock(const_cast<CCriticalSection&>(m_lock));
    return static_cast<size_t>(std::count_if(m_listeners.begin(), m_listeners.end(), [](const auto& entry) {
        return WaitForSingleObject(entry.second.Get(), 0) == WAIT_TIMEOUT;
    }));
}

// The processor table is taken only after the listeners have ended, when nothing can add to it any
// more. A repeated call, or one before any start, finds empty tables and returns at once.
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
        // The handles move to a local map so that the wait below runs without m_lock.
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
    // One deadline for all callbacks together: if the first takes 12 of the 30 seconds, the others
    // share the remaining 18.
    const ULONGLONG deadline = GetTickCount64() + kProcessorStopMilliseconds;
    for (auto& [id, processor] : processors)
    {
        const ULONGLONG now = GetTickCount64();
        if (processor.thread && now < deadline)
            WaitForSingleObject(processor.thread.Get(), static_cast<DWORD>(deadline - now));
    }
    // Callbacks still running after the wait are kept, so that the destructor
    // can wait for them: none may run on a receiver that is gone.
    size_t stillRunning = 0;
    {
        CSingleLock lock(m_processorLock);
        for (auto& [id, processor] : processors)
            if (processor.thread && WaitForSingleObject(processor.thread.Get(), 0) == WAIT_TIMEOUT)
            {
                m_processors[id] = std::move(processor);
                ++stillRunning;
            }
    }
    if (stillRunning)
        CrashHandlerTraceW(TraceLevel::kError, L"%s: %zu callbacks still run after the stop", ThreadName(false),
                           stillRunning);
    return true;
}

// A new name starts as a null slot, and deleting null does nothing. Adding the stored pointer
// again must not free it, hence the comparison.
bool CUDPReceiver::AddBuffer(const KvString& name, LockedByteBuffer* buffer)
{
    CSingleLock lock(m_bufferLock);
    LockedByteBuffer*& slot = m_buffers[name];
    if (slot != buffer)
        delete slot;
    slot = buffer;
    return true;
}

// The map is a copy but its pointers are not: the receiver still owns the buffers, and a pointer
// dangles once AddBuffer replaces it or ClearBuffers runs, as it does in StopReceiving.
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
