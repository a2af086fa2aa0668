/*
 * Sends one payload as a UDP datagram, either once over a plain socket or once from each local
 * adapter. Send checks the destination, copies the payload into m_payload and hands over to
 * SendDirect or SendPerAdapter, which both read that copy. SendPerAdapter gets its list from
 * ListAdapters, which the IPv4 and IPv6 senders each supply. Sockets are opened for one call and
 * closed before it returns.
 */
#include "foundation/net/UDPSender.h"

#include "foundation/net/UDPAddresses.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
// Windows Sockets for the length of one send.
class NetworkUse
{
  public:
    NetworkUse()
    {
        WSADATA data{};
        m_ready = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~NetworkUse()
    {
        if (m_ready)
            WSACleanup();
    }
    // A copy would call WSACleanup a second time for one startup.
    NetworkUse(const NetworkUse&) = delete;
    NetworkUse& operator=(const NetworkUse&) = delete;
    bool Ready() const { return m_ready; }

  private:
    bool m_ready = false;
};

constexpr int kHighestPort = 65535;
} // namespace

// Holds m_lock for the whole send, since m_payload, m_payloadLength and m_sockets are members that
// each call reuses. The destination must be a numeric address of the sender's family.
bool UDPSenderBase::Send(LockedByteBuffer& payload, const char* destination, int port, bool perAdapter)
{
    CSingleLock lock(m_lock);
    if (!destination || !*destination || port <= 0 || port > kHighestPort)
        return false;
    const NetworkUse network;
    if (!network.Ready())
        return false;
    sockaddr_storage to{};
    int toLength = 0;
    if (!UDPAddresses::ResolveNumeric(m_family, destination, std::to_string(port).c_str(), to, toLength))
        return false;

    std::fill(m_payload.begin(), m_payload.end(), BYTE{0});
    // A longer payload is cut to the family's limit and sent short, without an error. An empty one
    // goes out as an empty datagram.
    m_payloadLength = std::min(payload.GetLength(), m_family == AF_INET ? kMaxPayloadV4 : kMaxPayload);
    if (m_payloadLength > 0)
        memcpy(m_payload.data(), payload.GetData(), m_payloadLength);

    return perAdapter ? SendPerAdapter(to, toLength) : SendDirect(to, toLength);
}

bool UDPSenderBase::SendDirect(const sockaddr_storage& to, int toLength)
{
    // 255.255.255.255 is also the value that says "no address": it is not sent to.
    if (m_family == AF_INET && reinterpret_cast<const sockaddr_in&>(to).sin_addr.s_addr == INADDR_NONE)
        return false;
    const SOCKET s = socket(m_family, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET)
        return false;
    const bool sent = sendto(s, reinterpret_cast<const char*>(m_payload.data()), static_cast<int>(m_payloadLength), 0,
                             reinterpret_cast<const sockaddr*>(&to), toLength) != SOCKET_ERROR;
    closesocket(s);
    return sent;
}

// Directs multicast out of one adapter and turns multicast loopback off. IPv6 names the adapter by
// interface index, IPv4 by its address, so each family reads a different field of Adapter.
bool UDPSenderBase::PrepareForAdapter(SOCKET s, const Adapter& adapter)
{
    if (m_family == AF_INET6)
    {
        const DWORD loop = 0;
        const DWORD index = adapter.ipv6Index;
        return setsockopt(s, IPPROTO_IPV6, IPV6_MULTICAST_LOOP, reinterpret_cast<const char*>(&loop), sizeof loop) ==
                   0 &&
               setsockopt(s, IPPROTO_IPV6, IPV6_MULTICAST_IF, reinterpret_cast<const char*>(&index), sizeof index) == 0;
    }
    const DWORD loop = 0;
    in_addr interfaceAddress{};
    return InetPtonA(AF_INET, adapter.text.c_str(), &interfaceAddress) == 1 &&
           setsockopt(s, IPPROTO_IP, IP_MULTICAST_LOOP, reinterpret_cast<const char*>(&loop), sizeof loop) == 0 &&
           setsockopt(s, IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char*>(&interfaceAddress),
                      sizeof interfaceAddress) == 0;
}

// One fresh socket per adapter, and one success is enough: with three adapters and one failure
// sentCount is 2 and the result is true; with no adapters it is false.
bool UDPSenderBase::SendPerAdapter(const sockaddr_storage& to, int toLength)
{
    std::vector<Adapter> adapters;
    ListAdapters(adapters);
    int sentCount = 0;
    for (const Adapter& adapter : adapters)
    {
        const SOCKET s = socket(m_family, SOCK_DGRAM, IPPROTO_UDP);
        if (s == INVALID_SOCKET)
            continue;
        // Two entries of one text share the slot; the earlier socket is closed first.
        if (const auto earlier = m_sockets.find(adapter.text);
            earlier != m_sockets.end() && earlier->second != INVALID_SOCKET)
            closesocket(earlier->second);
        m_sockets[adapter.text] = s;
        // A failing adapter is left out; the others still send.
        if (PrepareForAdapter(s, adapter) &&
            sendto(s, reinterpret_cast<const char*>(m_payload.data()), static_cast<int>(m_payloadLength), 0,
                   reinterpret_cast<const sockaddr*>(&to), toLength) != SOCKET_ERROR)
        {
            ++sentCount;
            continue;
        }
        closesocket(s);
        // Marks the slot as closed, or CloseSockets would close the same handle value again.
        m_sockets[adapter.text] = INVALID_SOCKET;
    }
    // Sockets that sent stay open until the loop has gone through the adapters.
    CloseSockets();
    return sentCount > 0;
}

void UDPSenderBase::CloseSockets()
{
    for (auto& [text, s] : m_sockets)
    {
        if (s != INVALID_SOCKET)
            closesocket(s);
        s = INVALID_SOCKET;
    }
    m_sockets.clear();
}

bool CUDPSender::ListLocalAddresses(std::vector<std::string>& addresses)
{
    return UDPAddresses::ListAdapterAddressTexts(AF_INET, addresses);
}

bool CUDPSender::ListAdapters(std::vector<Adapter>& adapters)
{
    std::vector<std::string> addresses;
    const bool listed = ListLocalAddresses(addresses);
    // The index stays 0: the IPv4 branch of PrepareForAdapter goes by the address text.
    for (const std::string& address : addresses)
        adapters.push_back({address, 0});
    return listed;
}

// Keyed by interface index, so an adapter with several link-local addresses keeps the last one
// listed: fe80::1 and then fe80::2 on index 7 leave only fe80::2.
bool CUDPSenderV6::ListLocalAddresses(std::map<ULONG, std::string>& addresses)
{
    std::vector<UDPAddresses::AdapterAddress> adapters;
    const bool listed = UDPAddresses::ListAdapterAddresses(AF_INET6, adapters);
    for (const auto& adapter : adapters)
        addresses[adapter.ipv6Index] = adapter.text;
    return listed;
}

bool CUDPSenderV6::ListAdapters(std::vector<Adapter>& adapters)
{
    std::map<ULONG, std::string> addresses;
    const bool listed = ListLocalAddresses(addresses);
    for (const auto& [index, address] : addresses)
        adapters.push_back({address, index});
    return listed;
}
