/*
 * Checks the conversion between NTP, calendar and Unix time, the arithmetic on NTP timestamps, and
 * the client that asks a time server. The network cases talk to a responder on the local machine
 * that gives a good answer, a wrong one or none, so no outside server is needed. From single
 * exchanges they go up to the list of servers, which is tried in order and ends at the local
 * clock. The system-time privilege and the bare socket are checked on their own.
 */
#include "framework/services/NetworkTime.h"

#include "foundation/system/TokenPrivileges.h"
#include "tests/main/services/NtpResponder.h"

#include <gtest/gtest.h>

namespace
{
// Leaves wDayOfWeek at 0, so the conversion cannot lean on it; the expected weekday stands
// separately in the table.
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
    // NTP seconds count from 1900 and the fraction is in units of 1/2^32 second. 500 ms is half of
    // 2^32, 2147483648; 999 ms is 4290672328.7, rounded up to 4290672329. The dates take in 1900,
    // which is no leap year, and 2000 and 2024, which are.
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
    // Zero seconds is a real time, the start of 1900, and not a mark for "no time": the fraction
    // still has to be converted.
    EXPECT_EQ(SystemTimeFromNtpTime(NtpTime{0, 2147483648u}).wMilliseconds, 500);
    // Seconds since 1970 in UTC, whatever the local offset.
    EXPECT_EQ(UnixTimeFromNtpTime(NtpTime{3160900800u, 0}), 951912000);
}

// Silent servers use up the whole wait, so this value sets how long those cases take.
constexpr DWORD kShortTimeoutMs = 300;

TEST(SntpClient, AcceptsOnlyAServersAnswerToItsOwnRequest)
{
    {
        NtpResponder server(NtpReply::Good);
        CSNTPClient client;
        client.SetTimeout(kShortTimeoutMs);
        NtpServerResponse response;
        ASSERT_TRUE(client.GetServerTime(L"127.0.0.1", response, server.Port()));
        EXPECT_EQ(response.stratum, 2);
        EXPECT_EQ(response.leapIndicator, 0);
        // The responder reports sending one second after receiving, so a client that mixes up the
        // two fields is caught.
        EXPECT_EQ(response.receiveTime.seconds, NtpResponder::kReceiveSeconds);
        EXPECT_EQ(response.transmitTime.seconds, NtpResponder::kReceiveSeconds + 1);
        EXPECT_NE(response.destinationTime.seconds, 0u);
        // The delay is the time that passed here less the time the server says it spent. The
        // server claims a full second while the exchange takes almost none, so the result can come
        // close to -1.
        EXPECT_GE(response.roundTripDelay, -1.0);
    }
    // Each reply breaks one rule and must be refused for that alone. The last one answers some
    // other request: its originate time is not the one this client sent.
    const std::pair<NtpReply, const char*> refused[] = {{NtpReply::Silent, "silent"},
                                                        {NtpReply::ClientMode, "mode 3"},
                                                        {NtpReply::NoStratum, "stratum 0"},
                                                        {NtpReply::NoTransmit, "no transmit time"},
                                                        {NtpReply::OtherOriginate, "not our originate"}};
    for (const auto& [reply, what] : refused)
    {
        NtpResponder server(reply);
        CSNTPClient client;
        client.SetTimeout(kShortTimeoutMs);
        NtpServerResponse response;
        EXPECT_FALSE(client.GetServerTime(L"127.0.0.1", response, server.Port())) << what;
        // The request did arrive, so the refusal is due to the reply, and the client does not ask
        // again.
        EXPECT_EQ(server.Requests(), 1) << what;
        // A timeout has to leave its error code behind for the caller, even after the client has
        // tidied up its socket.
        if (reply == NtpReply::Silent)
        {
            EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
        }
    }
}

TEST(TimeServerTime, TakesTheFirstServerThatAnswersElseTheLocalClock)
{
    NtpResponder silent(NtpReply::Silent);
    NtpResponder wrong(NtpReply::ClientMode);
    NtpResponder good(NtpReply::Good);
    {
        // The list order is the order of asking. The first two servers fail in different ways, by
        // timeout and by a refused reply, and neither may end the search.
        CTimeServerTime clock({silent.Entry(), wrong.Entry(), good.Entry()}, CSNTPClient::kNtpPort);
        clock.SetTimeout(kShortTimeoutMs);
        // 3160900800 NTP seconds less the 2208988800 between 1900 and 1970 give this Unix time.
        EXPECT_EQ(clock.GetNetworkTime(), 951912000);
        EXPECT_EQ(silent.Requests(), 1);
        EXPECT_EQ(wrong.Requests(), 1);
        EXPECT_EQ(good.Requests(), 1);
    }
    {
        CTimeServerTime clock({silent.Entry(), wrong.Entry()}, CSNTPClient::kNtpPort);
        clock.SetTimeout(kShortTimeoutMs);
        // The local clock moves on during the call, so the result is held between two readings and
        // not compared with one.
        const __time64_t before = _time64(nullptr);
        const __time64_t result = clock.GetNetworkTime();
        EXPECT_GE(result, before);
        EXPECT_LE(result, _time64(nullptr));
    }
}
} // namespace

TEST(NtpTimestamp, FractionsAndSecondsArithmetic)
{
    // Rounds to the nearest millisecond, so the top fraction gives 1000. That is one more than a
    // SYSTEMTIME can hold, and a caller that fills one must allow for it.
    const std::pair<uint32_t, int> milliseconds[] = {{0, 0}, {2147483648u, 500}, {4294967295u, 1000}, {4294967u, 1}};
    for (const auto& [fraction, expected] : milliseconds)
        EXPECT_EQ(NtpFractionToMilliseconds(fraction), expected) << fraction;
    // One millisecond is 4294967.296 units. 1 rounds down to 4294967, while 2 gives 8589934.592
    // and rounds up to 8589935.
    const std::pair<int, uint32_t> table[] = {{0, 0},        {1, 4294967},       {2, 8589935},
                                              {3, 12884902}, {500, 2147483648u}, {999, 4290672329u}};
    for (const auto& [ms, fraction] : table)
        EXPECT_EQ(MillisecondsToNtpFraction(ms), fraction) << ms;
    // The largest fraction counts as a whole second here, so the scale is 2^32 - 1 and not 2^32.
    // This is why half a second below is 2147483647 units.
    EXPECT_DOUBLE_EQ(NtpFractionToSeconds(4294967295u), 1.0);

    // In the first row 3000000000 + 2147483647 = 5147483647; less 2^32 that leaves 852516351 and
    // carries one, so 10 + 1 + 1 = 12 seconds. The third row is the same sum undone. In the last
    // row 100 - 2147483647 is negative, so 2^32 is added and a second taken: 9.
    const struct
    {
        NtpTimestamp start;
        double seconds;
        uint32_t resultSeconds;
        uint32_t resultFraction;
    } sums[] = {
        // The half second is 2147483647 after truncation and carries into the seconds.
        {{10, 3000000000u}, 1.5, 12, 852516351u},
        {{10, 0}, 0.0, 10, 0},
        {{12, 852516351u}, -1.5, 10, 3000000000u},
        // A borrow from the seconds.
        {{10, 100}, -0.5, 9, 2147483749u},
    };
    for (const auto& c : sums)
    {
        const NtpTimestamp result = c.start.AddSeconds(c.seconds);
        EXPECT_EQ(result.seconds, c.resultSeconds) << c.seconds;
        EXPECT_EQ(result.fraction, c.resultFraction) << c.seconds;
    }
    const NtpTimestamp wire = NtpTimestamp{0x01020304u, 0x0A0B0C0Du}.ToNetworkOrder();
    // Read byte by byte, since a comparison of whole integers would depend on the byte order of
    // the machine.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&wire);
    EXPECT_EQ(bytes[0], 0x01);
    EXPECT_EQ(bytes[3], 0x04);
    EXPECT_EQ(bytes[4], 0x0A);
    EXPECT_EQ(bytes[7], 0x0D);
}

TEST(SystemTimePrivilege, RestoreUndoesOnlyWhatThisObjectEnabled)
{
    {
        // Restore without a successful Enable has nothing to undo and must do no harm.
        SystemTimePrivilege untouched;
        untouched.Restore();
        EXPECT_FALSE(untouched.IsEnabledByThis());
    }
    SystemTimePrivilege privilege;
    // An account that does not hold the privilege cannot enable it, so the case is skipped there
    // and not failed.
    if (!privilege.Enable())
        GTEST_SKIP() << "the token has no system-time privilege here";
    EXPECT_TRUE(privilege.IsEnabledByThis());
    // Asks the token itself, not the object's own record, both here and after Restore.
    EXPECT_TRUE(GetPrivilegeAttributes(L"SeSystemtimePrivilege") & SE_PRIVILEGE_ENABLED);
    privilege.Restore();
    EXPECT_FALSE(privilege.IsEnabledByThis());
    EXPECT_FALSE(GetPrivilegeAttributes(L"SeSystemtimePrivilege") & SE_PRIVILEGE_ENABLED);
}

TEST(SntpSocket, ExchangesWithTheLocalResponderAndClosesOnce)
{
    CSNTPClient winsock; // starts Windows Sockets for the test
    NtpResponder server(NtpReply::Good);
    SntpSocket socket;
    // Asserted, like the connect and send below, because each later step needs the one before it.
    ASSERT_TRUE(socket.Create());
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server.Port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_TRUE(socket.Connect(&address, sizeof address));
    unsigned char request[48] = {27};
    ASSERT_TRUE(socket.Send(request, sizeof request));
    // Larger than the 48 bytes of a plain NTP packet, so a longer reply is not cut off.
    unsigned char reply[68] = {};
    EXPECT_GE(socket.Receive(reply, sizeof reply), 48);
    socket.Close();
    // The second Close must find the handle already reset. Closing the old number again could hit
    // a socket that had been given the same number since.
    socket.Close();
    EXPECT_EQ(socket.Handle(), static_cast<uintptr_t>(INVALID_SOCKET));
    EXPECT_FALSE(socket.Send(request, sizeof request));
}
