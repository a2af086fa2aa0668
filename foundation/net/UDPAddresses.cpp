/*
 * Turns socket addresses into numeric text and back, and walks the system's adapter table for the
 * addresses a socket can use. ListAdapterAddresses does the walk and formats each address with
 * AddressText; ListAdapterAddressTexts keeps only the texts of its result. Both append to the
 * caller's vector without clearing it first. The functions share no state, but Windows Sockets
 * must be started before ResolveNumeric is called.
 */
#include "foundation/net/UDPAddresses.h"

#include <iphlpapi.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace UDPAddresses
{
std::string AddressText(const sockaddr* address)
{
    // Zero-filled, so an address of another family gives an empty text, which ListAdapterAddresses
    // skips.
    char text[INET6_ADDRSTRLEN] = {};
    if (address->sa_family == AF_INET)
        InetNtopA(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    else if (address->sa_family == AF_INET6)
        InetNtopA(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
    return text;
}

bool ResolveNumeric(int family, const char* text, const char* service, sockaddr_storage& address, int& addressLength)
{
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICHOST | (service ? AI_NUMERICSERV : 0);
    addrinfo* found = nullptr;
    if (getaddrinfo(text, service, &hints, &found) != 0 || !found)
        return false;
    address = {};
    // Never copies past the caller's storage, whatever length the resolver reports.
    addressLength = static_cast<int>(std::min(sizeof address, static_cast<size_t>(found->ai_addrlen)));
    memcpy(&address, found->ai_addr, static_cast<size_t>(addressLength));
    freeaddrinfo(found);
    return true;
}

bool ListAdapterAddresses(int family, std::vector<AdapterAddress>& addresses)
{
    constexpr ULONG kFlags =
        GAA_FLAG_SKIP_FRIENDLY_NAME | GAA_FLAG_SKIP_DNS_SERVER | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_ANYCAST;
    ULONG size = kFirstAdapterBufferSize;
    std::vector<BYTE> buffer;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    try
    {
        for (int attempt = 0; attempt < kAdapterListTries && result != NO_ERROR; ++attempt)
        {
            // When the buffer is too small, the call writes the needed length into size, and the
            // next try allocates that much.
            buffer.assign(size, 0);
            result = GetAdaptersAddresses(static_cast<ULONG>(family), kFlags, nullptr,
                                          reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
        }
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    if (result != NO_ERROR)
        return true;
    for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter; adapter = adapter->Next)
    {
        if (adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK)
            continue;
        for (auto* unicast = adapter->FirstUnicastAddress; unicast; unicast = unicast->Next)
        {
            // In link-local text the third digit runs from 8 to b: fe80::1 and febf::1 pass,
            // fec0::1 does not.
            const std::string text = AddressText(unicast->Address.lpSockaddr);
            if (text.empty())
                continue;
            // Over IPv6 only the link-local address (fe80::/10) of an adapter is taken.
            if (family == AF_INET6 &&
                !(text.size() > 2 && text.compare(0, 2, "fe") == 0 && strchr("89ab", text[2]) != nullptr))
                continue;
            addresses.push_back({text, adapter->Ipv6IfIndex});
        }
    }
    return true;
}

bool ListAdapterAddressTexts(int family, std::vector<std::string>& addresses)
{
    std::vector<AdapterAddress> adapters;
    const bool listed = ListAdapterAddresses(family, adapters);
    for (const AdapterAddress& adapter : adapters)
        addresses.push_back(adapter.text);
    return listed;
}
} // namespace UDPAddresses
