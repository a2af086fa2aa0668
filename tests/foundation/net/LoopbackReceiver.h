#pragma once
// A UDP receiver that listens on the loopback address in place of the
// machine's adapters, and the inbox its callback fills, so nothing depends on
// the host's network.
#include "foundation/net/UDPReceiver.h"

#include <atomic>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

namespace TestSupport
{
template <typename Receiver> class Loopback : public Receiver
{
  public:
    bool ListLocalAddresses(std::vector<std::string>& addresses) override
    {
        addresses.assign({std::is_same_v<Receiver, CUDPReceiverV6> ? "::1" : "127.0.0.1"});
        return true;
    }
};
using LoopbackReceiver = Loopback<CUDPReceiver>;

struct Received
{
    std::string bytes;
    DWORD size;
    unsigned short port;
    std::string sender;
};

// What the callback saw; the callback may be held back for a while.
struct Inbox
{
    std::mutex lock;
    std::vector<Received> messages;
    std::atomic<int> holdMilliseconds{0};
    std::atomic<int> finished{0};

    size_t Count()
    {
        std::lock_guard<std::mutex> guard(lock);
        return messages.size();
    }

    static void OnMessage(const BYTE* data, DWORD size, unsigned short port, const char* sender, DWORD_PTR context,
                          HANDLE)
    {
        auto* inbox = reinterpret_cast<Inbox*>(context);
        {
            std::lock_guard<std::mutex> guard(inbox->lock);
            inbox->messages.push_back({std::string(reinterpret_cast<const char*>(data), size), size, port, sender});
        }
        Sleep(static_cast<DWORD>(inbox->holdMilliseconds.load()));
        ++inbox->finished;
    }
};
} // namespace TestSupport
