#pragma once
// CUDPSender: sends one payload as a UDP datagram to a numeric address and
// port, either directly or once through each local adapter (for multicast:
// the adapter chosen as the sending interface, loopback of the datagram off).
// CUDPSenderV6 does the same over IPv6, through each adapter's link-local
// address.
//
//   CUDPSender sender;
//   LockedByteBuffer payload;
//   payload.Assign(bytes, count);                       // cut to what a datagram carries
//   bool sent = sender.Send(payload, "239.1.2.3", port, true);
//
// Sends are serialised; every socket is closed before Send returns. The
// result says whether the datagram left: a per-adapter send is true only when
// at least one adapter sent it.
//
// Nothing creates a sender until a caller needs one.
#include "foundation/memory/LockedByteBuffer.h"
#include "platform/CriticalSection.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <map>
#include <string>
#include <vector>

class UDPSenderBase
{
  public:
    // Longer payloads are cut: 65508 bytes over IPv6; over IPv4 one byte less,
    // the most an IPv4 datagram can carry (a longer one would never leave).
    static constexpr DWORD kMaxPayload = 65508;
    static constexpr DWORD kMaxPayloadV4 = 65507;

    virtual ~UDPSenderBase() = default;
    UDPSenderBase(const UDPSenderBase&) = delete;
    UDPSenderBase& operator=(const UDPSenderBase&) = delete;

    // False without a destination or with a port outside 1..65535 (nothing
    // touches the network then), when the destination is no numeric address
    // of the family, or when no datagram was sent.
    [[nodiscard]] bool Send(LockedByteBuffer& payload, const char* destination, int port, bool perAdapter);

  protected:
    struct Adapter
    {
        std::string text;
        ULONG ipv6Index = 0;
    };

    explicit UDPSenderBase(int family) : m_family(family) {}

  private:
    virtual bool ListAdapters(std::vector<Adapter>& adapters) = 0;
    bool SendDirect(const sockaddr_storage& to, int toLength);
    bool SendPerAdapter(const sockaddr_storage& to, int toLength);
    // Chooses the adapter as the interface of the socket's multicast datagrams
    // and keeps them off its own loopback.
    bool PrepareForAdapter(SOCKET s, const Adapter& adapter);
    void CloseSockets();

    const int m_family;
    CCriticalSection m_lock; // held for a whole send
    std::vector<BYTE> m_payload = std::vector<BYTE>(kMaxPayload);
    DWORD m_payloadLength = kMaxPayload;
    std::map<std::string, SOCKET> m_sockets; // per adapter, during a send
};

class CUDPSender : public UDPSenderBase
{
  public:
    CUDPSender() : UDPSenderBase(AF_INET) {}

    // The unicast IPv4 addresses of the adapters but the loopback one, as text.
    virtual bool ListLocalAddresses(std::vector<std::string>& addresses);

  private:
    bool ListAdapters(std::vector<Adapter>& adapters) override;
};

class CUDPSenderV6 : public UDPSenderBase
{
  public:
    CUDPSenderV6() : UDPSenderBase(AF_INET6) {}

    // The link-local address of each adapter but the loopback one, by IPv6
    // interface index; a later address of an index replaces an earlier one.
    virtual bool ListLocalAddresses(std::map<ULONG, std::string>& addresses);

  private:
    bool ListAdapters(std::vector<Adapter>& adapters) override;
};
