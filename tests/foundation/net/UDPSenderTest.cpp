// The UDP senders against the loopback receivers: every datagram goes to
// 127.0.0.1 or ::1, and the adapters a per-adapter send goes through are
// given by the test.
#include "foundation/net/UDPSender.h"
#include "tests/foundation/net/LoopbackReceiver.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace
{
using TestSupport::Inbox;
using TestSupport::Loopback;

// Replaces only the adapter listing, so that a per-adapter send works through exactly the
// addresses a test names, whatever adapters the machine has. Send itself is inherited as it is.
class GivenAdapters : public CUDPSender
{
  public:
    explicit GivenAdapters(std::vector<std::string> addresses) : m_addresses(std::move(addresses)) {}
    bool ListLocalAddresses(std::vector<std::string>& addresses) override
    {
        addresses = m_addresses;
        return true;
    }

  private:
    std::vector<std::string> m_addresses;
};

// The IPv6 listing is a map from interface index to address, so a test chooses the index as well
// as the address.
class GivenAdaptersV6 : public CUDPSenderV6
{
  public:
    explicit GivenAdaptersV6(std::map<ULONG, std::string> addresses) : m_addresses(std::move(addresses)) {}
    bool ListLocalAddresses(std::map<ULONG, std::string>& addresses) override
    {
        addresses = m_addresses;
        return true;
    }

  private:
    std::map<ULONG, std::string> m_addresses;
};

// Send takes a LockedByteBuffer, so this copies a string's bytes into one. The length comes from
// size(), hence "hello" goes out as five bytes with no terminator.
struct Payload
{
    explicit Payload(const std::string& bytes) { buffer.Assign(bytes.data(), static_cast<DWORD>(bytes.size())); }
    LockedByteBuffer buffer;
};

// Bytes that show where a cut was made.
std::string Pattern(size_t length)
{
    std::string bytes(length, '\0');
    // The letters repeat every 26 bytes, so a shifted or wrongly cut text differs from the
    // expected one. Byte 65506, the last one an IPv4 datagram keeps, is 'a' + 12, an 'm'.
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>('a' + i % 26);
    return bytes;
}

template <typename Receiver> class LoopbackSend : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The inbox's address travels as the callback's context value. A fatal failure here keeps
        // the test body from running.
        ASSERT_TRUE(receiver.StartReceiving(Inbox::OnMessage, reinterpret_cast<DWORD_PTR>(&inbox), nullptr));
        // A successful start can still leave no listener, so the count is checked separately and
        // the test is skipped rather than failed.
        if (receiver.GetListenerCount() == 0)
            GTEST_SKIP() << "no loopback socket of this family could be bound on this machine";
    }

    // The messages received, once count have arrived and a moment has shown no more follow.
    std::vector<std::string> Received(size_t count)
    {
        // The inbox is not emptied between sends, so count is the total since the test began, not
        // the number of new messages. EXPECT is used because ASSERT cannot stand in a function
        // that returns a value.
        EXPECT_TRUE(TestSupport::WaitFor([&] { return inbox.Count() >= count; }));
        // With a count of 0 the wait above ends at once, and this pause is all the time an
        // unwanted datagram has to show up.
        Sleep(200);
        // The copy is made under the inbox's lock, as another message may still come in meanwhile.
        std::lock_guard<std::mutex> guard(inbox.lock);
        std::vector<std::string> bytes;
        for (const auto& message : inbox.messages)
            bytes.push_back(message.bytes);
        return bytes;
    }

    // Ten bytes arrive as ten; 70000 arrive cut to their first cut bytes.
    void ExpectWholeThenCut(UDPSenderBase& sender, const char* loopback, size_t cut)
    {
        Payload shortOne("0123456789");
        // A failed ASSERT leaves only this helper. The calling test goes on, and its later totals
        // are then too low as well.
        ASSERT_TRUE(sender.Send(shortOne.buffer, loopback, receiver.GetPort(), false));
        EXPECT_EQ(Received(1), std::vector<std::string>{"0123456789"});

        const std::string longBytes = Pattern(70000);
        Payload longOne(longBytes);
        // Send must answer true although the tail is dropped: a cut is not a failure.
        ASSERT_TRUE(sender.Send(longOne.buffer, loopback, receiver.GetPort(), false));
        const auto received = Received(2);
        ASSERT_EQ(received.size(), 2u);
        EXPECT_EQ(received[1].size(), cut);
        EXPECT_EQ(received[1], longBytes.substr(0, cut));
    }

    // Declared before the receiver, so it is destroyed after it: the receiver holds this object's
    // address.
    Inbox inbox;
    Loopback<Receiver> receiver;
};
using UDPSenderTest = LoopbackSend<CUDPReceiver>;
using UDPSenderV6Test = LoopbackSend<CUDPReceiverV6>;
} // namespace

TEST_F(UDPSenderTest, ADirectSendArrivesWholeAndALongPayloadIsCut)
{
    // 65507 bytes: the most an IPv4 datagram carries.
    CUDPSender sender;
    // 65535 bytes of IPv4 packet less 20 for the IP header and 8 for the UDP header leave 65507.
    ExpectWholeThenCut(sender, "127.0.0.1", 65507);
}

TEST_F(UDPSenderTest, NothingIsSentWithoutAUsableDestination)
{
    CUDPSender sender;
    Payload payload("x");
    // Port 70000 is past 65535. Squeezed into 16 bits it would become 4464, so it has to be
    // refused before any such conversion.
    const struct
    {
        const char* destination;
        int port;
    } cases[] = {
        {nullptr, receiver.GetPort()},
        {"", receiver.GetPort()},
        {"127.0.0.1", 0},
        {"127.0.0.1", 70000},
        {"localhost", receiver.GetPort()}, // numeric addresses only, never a name lookup
        {"::1", receiver.GetPort()},       // another family
        {"255.255.255.255", receiver.GetPort()},
    };
    // Seven destinations in both modes make fourteen sends, each of which must answer false. The
    // inbox is checked once after them all.
    for (const auto& c : cases)
        for (const bool perAdapter : {false, true})
            EXPECT_FALSE(sender.Send(payload.buffer, c.destination, c.port, perAdapter))
                << (c.destination ? c.destination : "(null)") << " port " << c.port << " per adapter " << perAdapter;
    EXPECT_EQ(Received(0).size(), 0u);
}

TEST_F(UDPSenderTest, APerAdapterSendGoesOutOncePerAdapterAndIsTrueOnlyWhenOneSent)
{
    Payload payload("hello");
    // Both adapters send to the same loopback port, so the one payload must arrive twice.
    GivenAdapters two({"127.0.0.1", "127.0.0.2"});
    EXPECT_TRUE(two.Send(payload.buffer, "127.0.0.1", receiver.GetPort(), true));
    EXPECT_EQ(Received(2), (std::vector<std::string>{"hello", "hello"}));

    // 192.0.2.1 belongs to no adapter here: choosing it as the interface fails.
    for (const auto& adapters : {std::vector<std::string>{}, std::vector<std::string>{"192.0.2.1", "not an address"}})
    {
        // An empty list and a list in which every adapter fails give the same answer, false.
        GivenAdapters none(adapters);
        EXPECT_FALSE(none.Send(payload.buffer, "127.0.0.1", receiver.GetPort(), true));
    }
    // The first adapter fails and the second sends. The failure must not end the round, and one
    // success is enough for true. Two earlier messages and this one make three.
    GivenAdapters oneOfTwo({"192.0.2.1", "127.0.0.1"});
    EXPECT_TRUE(oneOfTwo.Send(payload.buffer, "127.0.0.1", receiver.GetPort(), true));
    EXPECT_EQ(Received(3).size(), 3u);
}

TEST_F(UDPSenderV6Test, DirectAndPerAdapterSendsReachTheIpv6Loopback)
{
    CUDPSenderV6 sender;
    ExpectWholeThenCut(sender, "::1", CUDPSenderV6::kMaxPayload);

    Payload payload("six");
    // Index 0 leaves the choice of the interface to the system.
    GivenAdaptersV6 adapter({{0, "::1"}});
    EXPECT_TRUE(adapter.Send(payload.buffer, "::1", receiver.GetPort(), true));
    // Two messages from the helper above and one from the single adapter.
    EXPECT_EQ(Received(3).size(), 3u);
    // The refusal works in this direction too: an IPv6 sender takes no IPv4 address.
    EXPECT_FALSE(adapter.Send(payload.buffer, "127.0.0.1", receiver.GetPort(), false));
}
