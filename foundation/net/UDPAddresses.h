#pragma once
// Address helpers the UDP receivers and senders share: the numeric text of a
// socket address, numeric-only resolution, and the unicast addresses of the
// machine's adapters.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>
#include <vector>

namespace UDPAddresses
{
// The adapter list is asked with this buffer first, then with the size the
// platform reports, three times in all.
constexpr ULONG kFirstAdapterBufferSize = 16000;
constexpr int kAdapterListTries = 3;

struct AdapterAddress
{
    std::string text;
    ULONG ipv6Index = 0; // the adapter's IPv6 interface index
};

// The numeric text of an IPv4 or IPv6 socket address; empty for another family.
std::string AddressText(const sockaddr* address);
// Numeric host addresses only, never a name lookup; service may be null.
// False when the text is no address of the family.
bool ResolveNumeric(int family, const char* text, const char* service, sockaddr_storage& address, int& addressLength);
// The unicast addresses of every adapter but the loopback one, in adapter
// order; over IPv6 only the link-local ones. An adapter list that cannot be
// read leaves the list empty; false only when no buffer could be had.
bool ListAdapterAddresses(int family, std::vector<AdapterAddress>& addresses);
// The same, the texts only.
bool ListAdapterAddressTexts(int family, std::vector<std::string>& addresses);
} // namespace UDPAddresses
