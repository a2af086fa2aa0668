// The UDP receiver against datagrams this test sends to 127.0.0.1. Its
// listener takes the loopback address in place of the machine's adapters, so
// nothing depends on the host's network.
#include "foundation/net/DeviceAnnouncement.h"
#include "tests/foundation/net/LoopbackReceiver.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace
{
using TestSupport::Inbox;
using TestSupport::Loopback;
using TestSupport::LoopbackReceiver;

// One datagram to 127.0.0.1 (or ::1) at the port.
bool SendTo(unsigned short port, const std::string& payload, bool overIpv6 = false)
{
    const SOCKET s = socket(overIpv6 ? AF_INET6 : AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET)
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sockaddr_in6 to6{};
    to6.sin6_family = AF_INET6;
    to6.sin6_port = htons(port);
    to6.sin6_addr = in6addr_loopback;
    const int sent = overIpv6 ? sendto(s, payload.data(), static_cast<int>(payload.size()), 0,
                                       reinterpret_cast<const sockaddr*>(&to6), sizeof to6)
                              : sendto(s, payload.data(), static_cast<int>(payload.size()), 0,
                                       reinterpret_cast<const sockaddr*>(&to), sizeof to);
    closesocket(s);
    return sent == static_cast<int>(payload.size());
}

class UDPReceiverTest : public ::testing::Test
{
  protected:
    void Start(HANDLE doneEvent = nullptr)
    {
        ASSERT_TRUE(receiver.StartReceiving(Inbox::OnMessage, reinterpret_cast<DWORD_PTR>(&inbox), doneEvent));
        ASSERT_EQ(receiver.GetListenerCount(), 1u);
        ASSERT_NE(receiver.GetPort(), 0);
    }

    Inbox inbox;
    LoopbackReceiver receiver;
};
} // namespace

TEST_F(UDPReceiverTest, ADatagramReachesTheCallbackWithItsTrueLength)
{
    Start();
    const std::string first("0123456789", 10);
    const std::string second("with\0zero", 9);
    ASSERT_TRUE(SendTo(receiver.GetPort(), first));
    ASSERT_TRUE(TestSupport::WaitFor([&] { return inbox.Count() == 1; }));
    ASSERT_TRUE(SendTo(receiver.GetPort(), second));
    ASSERT_TRUE(TestSupport::WaitFor([&] { return inbox.Count() == 2; }));

    std::lock_guard<std::mutex> guard(inbox.lock);
    EXPECT_EQ(inbox.messages[0].bytes, first);
    EXPECT_EQ(inbox.messages[0].size, 10u);
    EXPECT_EQ(inbox.messages[0].sender, "127.0.0.1");
    EXPECT_EQ(inbox.messages[0].port, receiver.GetPort());
    EXPECT_EQ(inbox.messages[1].bytes, second);
}

TEST_F(UDPReceiverTest, StoppingEndsListenersAndWaitsForRunningCallbacks)
{
    Start();
    inbox.holdMilliseconds = 500;
    ASSERT_TRUE(SendTo(receiver.GetPort(), "slow"));
    ASSERT_TRUE(TestSupport::WaitFor([&] { return inbox.Count() == 1; }));
    const unsigned short port = receiver.GetPort();
    EXPECT_TRUE(receiver.StopReceiving());
    EXPECT_EQ(receiver.GetListenerCount(), 0u);
    EXPECT_EQ(inbox.finished.load(), 1) << "the running callback ended before the stop returned";

    SendTo(port, "late");
    Sleep(200);
    EXPECT_EQ(inbox.Count(), 1u);
}

TEST_F(UDPReceiverTest, ADoneEventLetsOneMessageThroughAtATime)
{
    const UniqueHandle done(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    Start(done.Get());
    ASSERT_TRUE(SendTo(receiver.GetPort(), "one"));
    ASSERT_TRUE(SendTo(receiver.GetPort(), "two"));
    ASSERT_TRUE(TestSupport::WaitFor([&] { return inbox.Count() == 1; }));
    Sleep(300);
    EXPECT_EQ(inbox.Count(), 1u) << "the second waits until the first is done";
    SetEvent(done.Get());
    ASSERT_TRUE(TestSupport::WaitFor([&] { return inbox.Count() == 2; }));

    // A listener still waiting for the done event ends with the stop all the same.
    EXPECT_TRUE(receiver.StopReceiving());
    EXPECT_EQ(receiver.GetListenerCount(), 0u);
}

TEST_F(UDPReceiverTest, AReceiverCanStartAgainAfterAStop)
{
    Start();
    receiver.StopReceiving();
    Start();
    ASSERT_TRUE(SendTo(receiver.GetPort(), "again"));
    EXPECT_TRUE(TestSupport::WaitFor([&] { return inbox.Count() == 1; }));
}

TEST(UDPReceiverV6, ADatagramOverIpv6ReachesTheCallback)
{
    Inbox inbox;
    Loopback<CUDPReceiverV6> receiver;
    ASSERT_TRUE(receiver.StartReceiving(Inbox::OnMessage, reinterpret_cast<DWORD_PTR>(&inbox), nullptr));
    if (receiver.GetListenerCount() == 0)
        GTEST_SKIP() << "no IPv6 loopback socket could be bound on this machine";
    ASSERT_TRUE(SendTo(receiver.GetPort(), "six", true));
    ASSERT_TRUE(TestSupport::WaitFor([&] { return inbox.Count() == 1; }));
    std::lock_guard<std::mutex> guard(inbox.lock);
    EXPECT_EQ(inbox.messages[0].bytes, "six");
    EXPECT_EQ(inbox.messages[0].sender, "::1");

    std::vector<std::string> addresses;
    EXPECT_TRUE(CUDPReceiverV6().ListLocalAddresses(addresses));
    for (const std::string& address : addresses)
        EXPECT_EQ(address.rfind("fe", 0), 0u) << address;
}

TEST(UDPReceiver, TheAdapterListLeavesOutLoopbackAndBuffersAreOwned)
{
    CUDPReceiver receiver;
    std::vector<std::string> addresses;
    EXPECT_TRUE(receiver.ListLocalAddresses(addresses));
    for (const std::string& address : addresses)
        EXPECT_NE(address.rfind("127.", 0), 0u) << address;

    auto* first = new LockedByteBuffer(4);
    EXPECT_TRUE(receiver.AddBuffer(L"a", first));
    EXPECT_TRUE(receiver.AddBuffer(L"a", new LockedByteBuffer(8)));
    EXPECT_TRUE(receiver.AddBuffer(L"b", new LockedByteBuffer(2)));
    const auto buffers = receiver.GetBuffers();
    ASSERT_EQ(buffers.size(), 2u);
    EXPECT_EQ(buffers.at(L"a")->GetCapacity(), 8u);
    EXPECT_TRUE(receiver.ClearBuffers());
    EXPECT_TRUE(receiver.GetBuffers().empty());
}

TEST(DeviceAnnouncement, JsonFormBothWays)
{
    DeviceAnnouncement record;
    record.messageType = 2;
    record.deviceId = L"A1";
    record.deviceName = L"PC";
    record.deviceType = L"laptop";
    EXPECT_EQ(DeviceAnnouncement::ToJSON(record), "{\"did\":\"A1\",\"dn\":\"PC\",\"dt\":\"laptop\",\"mt\":2}");

    const struct
    {
        const char* text;
        int type;
        const wchar_t* id;
        const wchar_t* name;
        const wchar_t* kind;
    } cases[] = {
        {"{\"did\":\"A1\",\"dn\":\"PC\",\"dt\":\"laptop\",\"mt\":2}", 2, L"A1", L"PC", L"laptop"},
        {"{}", 0, L"", L"", L""},
        {"{\"dn\":\"K\\u00fcche\",\"mt\":\"7\",\"did\":5}", 0, L"", L"K\u00fcche", L""},
        {"[1,2]", 0, L"", L"", L""},
        {"not json", 0, L"", L"", L""},
        {"", 0, L"", L"", L""},
    };
    for (const auto& c : cases)
    {
        const DeviceAnnouncement read = DeviceAnnouncement::FromJSON(c.text);
        EXPECT_EQ(read.messageType, c.type) << c.text;
        EXPECT_STREQ(read.deviceId.GetString(), c.id) << c.text;
        EXPECT_STREQ(read.deviceName.GetString(), c.name) << c.text;
        EXPECT_STREQ(read.deviceType.GetString(), c.kind) << c.text;
    }
}
