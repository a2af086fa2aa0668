#include "main/services/NetworkTime.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
SYSTEMTIME Utc(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second, WORD milliseconds)
{
    SYSTEMTIME time{};
    time.wYear = year;
    time.wMonth = month;
    time.wDay = day;
    time.wHour = hour;
    time.wMinute = minute;
    time.wSecond = second;
    time.wMilliseconds = milliseconds;
    return time;
}

TEST(NtpTime, ConvertsCalendarTimesBothWays)
{
    struct Case
    {
        SYSTEMTIME utc;
        uint32_t seconds;
        uint32_t fraction;
        WORD dayOfWeek;
    };
    const Case cases[] = {
        {Utc(1900, 1, 1, 0, 0, 0, 0), 0u, 0u, 1},
        {Utc(2000, 3, 1, 12, 0, 0, 500), 3160900800u, 2147483648u, 3},
        {Utc(1970, 1, 1, 0, 0, 0, 0), 2208988800u, 0u, 4},
        {Utc(2024, 2, 29, 23, 59, 59, 999), 3918239999u, 4290672329u, 4},
    };
    for (const Case& c : cases)
    {
        const NtpTime time = NtpTimeFromSystemTime(c.utc);
        EXPECT_EQ(time.seconds, c.seconds) << c.utc.wYear;
        EXPECT_EQ(time.fraction, c.fraction) << c.utc.wYear;
        const SYSTEMTIME back = SystemTimeFromNtpTime(time);
        EXPECT_EQ(back.wYear, c.utc.wYear);
        EXPECT_EQ(back.wMonth, c.utc.wMonth);
        EXPECT_EQ(back.wDay, c.utc.wDay);
        EXPECT_EQ(back.wHour, c.utc.wHour);
        EXPECT_EQ(back.wMinute, c.utc.wMinute);
        EXPECT_EQ(back.wSecond, c.utc.wSecond);
        EXPECT_EQ(back.wMilliseconds, c.utc.wMilliseconds);
        EXPECT_EQ(back.wDayOfWeek, c.dayOfWeek) << c.utc.wYear;
    }
    EXPECT_EQ(SystemTimeFromNtpTime(NtpTime{0, 2147483648u}).wMilliseconds, 500);
    // Seconds since 1970 in UTC, whatever the local offset.
    EXPECT_EQ(UnixTimeFromNtpTime(NtpTime{3160900800u, 0}), 951912000);
}

enum class Reply
{
    Good,
    Silent,
    ClientMode,
    NoStratum,
    NoTransmit,
    OtherOriginate,
};

// A time server of the test on 127.0.0.1 answering every request in one way.
class Responder
{
  public:
    static constexpr uint32_t kReceiveSeconds = 3160900800u; // 2000-03-01 12:00:00 UTC

    explicit Responder(Reply reply) : m_reply(reply)
    {
        WSADATA data{};
        WSAStartup(MAKEWORD(2, 2), &data);
        m_socket = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        int size = sizeof address;
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~Responder()
    {
        m_stop = true;
        m_thread.join();
        closesocket(m_socket);
        WSACleanup();
    }
    unsigned short Port() const { return m_port; }
    std::wstring Entry() const { return L"127.0.0.1:" + std::to_wstring(m_port); }
    int Requests() const { return m_requests; }

  private:
    static void Put(unsigned char* bytes, uint32_t value)
    {
        bytes[0] = static_cast<unsigned char>(value >> 24);
        bytes[1] = static_cast<unsigned char>(value >> 16);
        bytes[2] = static_cast<unsigned char>(value >> 8);
        bytes[3] = static_cast<unsigned char>(value);
    }

    void Serve()
    {
        while (!m_stop)
        {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(m_socket, &readable);
            timeval wait{0, 50000};
            if (select(0, &readable, nullptr, nullptr, &wait) <= 0)
                continue;
            unsigned char request[48] = {};
            sockaddr_in from{};
            int size = sizeof from;
            const int received = recvfrom(m_socket, reinterpret_cast<char*>(request), sizeof request, 0,
                                          reinterpret_cast<sockaddr*>(&from), &size);
            if (received <= 0)
                continue;
            ++m_requests;
            if (m_reply == Reply::Silent)
                continue;
            unsigned char reply[48] = {};
            reply[0] = m_reply == Reply::ClientMode ? 0x1B : 0x1C; // version 3, mode 3 or 4
            reply[1] = m_reply == Reply::NoStratum ? 0 : 2;
            memcpy(reply + 24, request + 40, 8);
            if (m_reply == Reply::OtherOriginate)
                reply[27] ^= 1;
            Put(reply + 32, kReceiveSeconds);
            if (m_reply != Reply::NoTransmit)
                Put(reply + 40, kReceiveSeconds + 1);
            sendto(m_socket, reinterpret_cast<const char*>(reply), sizeof reply, 0,
                   reinterpret_cast<const sockaddr*>(&from), size);
        }
    }

    Reply m_reply;
    SOCKET m_socket = INVALID_SOCKET;
    unsigned short m_port = 0;
    std::atomic<int> m_requests{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

constexpr DWORD kShortTimeoutMs = 300;

TEST(SntpClient, AcceptsOnlyAServersAnswerToItsOwnRequest)
{
    {
        Responder server(Reply::Good);
        CSNTPClient client;
        client.SetTimeout(kShortTimeoutMs);
        NtpServerResponse response;
        ASSERT_TRUE(client.GetServerTime(L"127.0.0.1", response, server.Port()));
        EXPECT_EQ(response.stratum, 2);
        EXPECT_EQ(response.leapIndicator, 0);
        EXPECT_EQ(response.receiveTime.seconds, Responder::kReceiveSeconds);
        EXPECT_EQ(response.transmitTime.seconds, Responder::kReceiveSeconds + 1);
        EXPECT_NE(response.destinationTime.seconds, 0u);
        EXPECT_GE(response.roundTripDelay, -1.0);
    }
    const std::pair<Reply, const char*> refused[] = {{Reply::Silent, "silent"},
                                                     {Reply::ClientMode, "mode 3"},
                                                     {Reply::NoStratum, "stratum 0"},
                                                     {Reply::NoTransmit, "no transmit time"},
                                                     {Reply::OtherOriginate, "not our originate"}};
    for (const auto& [reply, what] : refused)
    {
        Responder server(reply);
        CSNTPClient client;
        client.SetTimeout(kShortTimeoutMs);
        NtpServerResponse response;
        EXPECT_FALSE(client.GetServerTime(L"127.0.0.1", response, server.Port())) << what;
        EXPECT_EQ(server.Requests(), 1) << what;
        if (reply == Reply::Silent)
        {
            EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
        }
    }
}

TEST(TimeServerTime, TakesTheFirstServerThatAnswersElseTheLocalClock)
{
    Responder silent(Reply::Silent);
    Responder wrong(Reply::ClientMode);
    Responder good(Reply::Good);
    {
        CTimeServerTime clock({silent.Entry(), wrong.Entry(), good.Entry()}, CSNTPClient::kNtpPort);
        clock.SetTimeout(kShortTimeoutMs);
        EXPECT_EQ(clock.GetNetworkTime(), 951912000);
        EXPECT_EQ(silent.Requests(), 1);
        EXPECT_EQ(wrong.Requests(), 1);
        EXPECT_EQ(good.Requests(), 1);
    }
    {
        CTimeServerTime clock({silent.Entry(), wrong.Entry()}, CSNTPClient::kNtpPort);
        clock.SetTimeout(kShortTimeoutMs);
        const __time64_t before = _time64(nullptr);
        const __time64_t result = clock.GetNetworkTime();
        EXPECT_GE(result, before);
        EXPECT_LE(result, _time64(nullptr));
    }
}
} // namespace
