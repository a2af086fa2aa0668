/*
 * Asks NTP servers for the time over UDP and converts between NTP timestamps, Windows SYSTEMTIME
 * and Unix seconds. CTimeServerTime goes through its server list and calls the inherited
 * GetServerTime for each entry; that call resolves the host, sends one request through an
 * SntpSocket, waits for the reply and checks it before filling the response. The first answer ends
 * the search, and the local clock stands in when there is none. The CSNTPClient base starts
 * Winsock in its constructor, so a client object must exist before any socket work. Setting the
 * Windows clock is a separate path that borrows a process privilege for its duration.
 */
#include "framework/services/NetworkTime.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cmath>
#include <cstring>

namespace
{
// The value JulianDay gives for 1900-01-01, so subtracting it leaves whole days since the NTP
// epoch.
constexpr long long kJulianDay1900 = 2415021;
constexpr long long kSecondsPerDay = 86400;
// 25567 days from 1900 to 1970, times 86400 seconds.
constexpr long long kUnixEpochInNtp = 2208988800LL;
constexpr double kFractionScale = 4294967296.0;
constexpr int kPacketBytes = 48;
// Larger than the 48-byte packet, so a reply with up to 20 trailing bytes still fits. Winsock
// fails the read of a datagram that is longer than the buffer.
constexpr int kReceiveBytes = 68;
constexpr BYTE kClientRequest = 27; // leap 0, version 3, mode 3
constexpr int kServerMode = 4;
constexpr DWORD kPauseMs = 10;
constexpr DWORD kEnvironmentChars = 1024;
// One less than kFractionScale: with this divisor the largest fraction counts as exactly one
// second.
constexpr double kFractionUnits = 4294967295.0;
constexpr int kMillisecondsPerSecond = 1000;
constexpr wchar_t kSystemTimePrivilege[] = L"SeSystemtimePrivilege";

// Entry k: k x 2^32 / 1000, rounded to the nearest integer.
struct FractionTable
{
    uint32_t entries[kMillisecondsPerSecond];
    FractionTable()
    {
        // Adding 500 before dividing by 1000 rounds to nearest. Entry 1 is 4294967 (from
        // 4294967.296), and entry 999 is 4290672329, which still fits 32 bits.
        for (int k = 0; k < kMillisecondsPerSecond; ++k)
            entries[k] = static_cast<uint32_t>((static_cast<uint64_t>(k) * (1ull << 32) + 500) / 1000);
    }
};

// The first entry is a literal address, so it needs no name lookup.
const wchar_t* const kPublicServers[] = {L"129.6.15.28", L"time.windows.com", L"pool.ntp.org"};

// Day number of a Gregorian date. The year is counted from March, which puts the leap day at its
// end: for January and February a is 1, so they become months 10 and 11 of the year before.
long long JulianDay(int year, int month, int day)
{
    const int a = (14 - month) / 12;
    const long long y = year + 4800 - a;
    const long long m = month + 12 * a - 3;
    // (153 * m + 2) / 5 is the number of days before March-based month m: 31 for April (m = 1), 61
    // for May (m = 2).
    return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

void PutBigEndian(BYTE* bytes, uint32_t value)
{
    bytes[0] = static_cast<BYTE>(value >> 24);
    bytes[1] = static_cast<BYTE>(value >> 16);
    bytes[2] = static_cast<BYTE>(value >> 8);
    bytes[3] = static_cast<BYTE>(value);
}

uint32_t GetBigEndian(const BYTE* bytes)
{
    return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
           (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3];
}

NtpTime ReadTimestamp(const BYTE* bytes)
{
    return NtpTime{GetBigEndian(bytes), GetBigEndian(bytes + 4)};
}

NtpTime NowAsNtp()
{
    SYSTEMTIME now{};
    GetSystemTime(&now);
    return NtpTimeFromSystemTime(now);
}

// Fills an IPv4 address, the family SntpSocket::Create opens. A literal address is taken as it is;
// other text goes to the resolver, and its first result is used. A host that does not fit the 256
// bytes with its terminator fails in the conversion.
bool ResolveHost(const wchar_t* host, unsigned short port, sockaddr_in& address)
{
    char ansi[256] = {};
    if (WideCharToMultiByte(CP_THREAD_ACP, 0, host, -1, ansi, sizeof ansi, nullptr, nullptr) == 0)
        return false;
    address = sockaddr_in{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (inet_pton(AF_INET, ansi, &address.sin_addr) == 1)
        return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(ansi, nullptr, &hints, &found) != 0 || !found)
        return false;
    // Copied out before the result list is freed; the port was set above, as the lookup is given
    // no service.
    address.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}
} // namespace

// The seconds are narrowed to 32 bits, so dates after the 2036 rollover wrap to small values,
// which UnixTimeFromNtpTime maps to the next era. 500 ms gives the fraction 2147483648.
NtpTime NtpTimeFromSystemTime(const SYSTEMTIME& utc)
{
    const long long days = JulianDay(utc.wYear, utc.wMonth, utc.wDay) - kJulianDay1900;
    const long long seconds = days * kSecondsPerDay + utc.wHour * 3600LL + utc.wMinute * 60LL + utc.wSecond;
    const unsigned long long fraction =
        (static_cast<unsigned long long>(utc.wMilliseconds) * (1ull << 32) + 500) / 1000;
    return NtpTime{static_cast<uint32_t>(seconds), static_cast<uint32_t>(fraction)};
}

// Reads the seconds as counted from 1900, without the next-era rule of UnixTimeFromNtpTime.
SYSTEMTIME SystemTimeFromNtpTime(const NtpTime& time)
{
    SYSTEMTIME result{};
    const long long dayCount = time.seconds / kSecondsPerDay;
    long long remainder = time.seconds % kSecondsPerDay;
    // 1900-01-01 was a Monday: 2415022 % 7 is 1, and SYSTEMTIME counts Sunday as 0.
    result.wDayOfWeek = static_cast<WORD>((dayCount + kJulianDay1900 + 1) % 7);
    // The inverse of JulianDay.
    const long long a = dayCount + kJulianDay1900 + 32044;
    // Peels off 400-year blocks of 146097 days, then 4-year blocks of 1461, then March-based
    // months. For 1970-01-01, a is 2472632, b 67, c 25508, d 69, e 306 and m 10, which gives day
    // 1, month 1 and year 6700 + 69 - 4800 + 1.
    const long long b = (4 * a + 3) / 146097;
    const long long c = a - 146097 * b / 4;
    const long long d = (4 * c + 3) / 1461;
    const long long e = c - 1461 * d / 4;
    const long long m = (5 * e + 2) / 153;
    result.wDay = static_cast<WORD>(e - (153 * m + 2) / 5 + 1);
    result.wMonth = static_cast<WORD>(m + 3 - 12 * (m / 10));
    result.wYear = static_cast<WORD>(100 * b + d - 4800 + m / 10);
    result.wHour = static_cast<WORD>(remainder / 3600);
    remainder %= 3600;
    result.wMinute = static_cast<WORD>(remainder / 60);
    result.wSecond = static_cast<WORD>(remainder % 60);
    // Rounded to nearest; a fraction just below one second would give 1000, which is held at 999
    // instead of carrying through all the fields above.
    const unsigned long long milliseconds =
        (static_cast<unsigned long long>(time.fraction) * 1000 + (1ull << 31)) >> 32;
    result.wMilliseconds = static_cast<WORD>(milliseconds > 999 ? 999 : milliseconds);
    return result;
}

// Second 2208988800 gives 0. Second 0 is taken as the 2036 rollover: 4294967296 - 2208988800 =
// 2085978496. Values from 2^31 up to the 1970 mark come out negative.
__time64_t UnixTimeFromNtpTime(const NtpTime& time)
{
    long long seconds = time.seconds;
    if (seconds < 0x80000000LL)
        seconds += 1LL << 32;
    return static_cast<__time64_t>(seconds - kUnixEpochInNtp);
}

// Each half is subtracted on its own, before the sum, so small differences keep their precision.
// 10.25 - 9.75 is computed as 1 + (0.25 - 0.75) = 0.5.
double NtpDifference(const NtpTime& a, const NtpTime& b)
{
    const double seconds = static_cast<double>(static_cast<long long>(a.seconds) - static_cast<long long>(b.seconds));
    const double fraction = (static_cast<double>(a.fraction) - static_cast<double>(b.fraction)) / kFractionScale;
    return seconds + fraction;
}

// Winsock counts its startups per process, so only a startup that succeeded is paired with a
// cleanup in the destructor.
CSNTPClient::CSNTPClient()
{
    WSADATA data{};
    m_started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

CSNTPClient::~CSNTPClient()
{
    if (m_started)
        WSACleanup();
}

// Sends one request and waits once, for at most the timeout. The response is written only after
// all checks have passed, so a failed call leaves it as it was; the socket closes with its scope
// on every return.
bool CSNTPClient::GetServerTime(const wchar_t* host, NtpServerResponse& response, unsigned short port)
{
    if (!host || !*host)
    {
        WSASetLastError(WSAEINVAL);
        return false;
    }
    SntpSocket udp;
    sockaddr_in address{};
    if (!udp.Create() || !ResolveHost(host, port, address))
        return false;
    // Connecting a UDP socket sends nothing. It fixes the peer, so send needs no address and
    // datagrams from other addresses are not delivered.
    if (!udp.Connect(&address, sizeof address))
        return false;

    BYTE request[kPacketBytes] = {};
    request[0] = kClientRequest;
    // Kept for the check below: a server copies this transmit time into the originate field of its
    // reply.
    const NtpTime sent = NowAsNtp();
    PutBigEndian(request + 40, sent.seconds);
    PutBigEndian(request + 44, sent.fraction);
    if (!udp.Send(request, kPacketBytes))
        return false;

    Sleep(kPauseMs);
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(static_cast<SOCKET>(udp.Handle()), &readable);
    // Split into seconds and microseconds: 2500 ms becomes 2 and 500000.
    timeval wait{static_cast<long>(m_timeoutMs / 1000), static_cast<long>((m_timeoutMs % 1000) * 1000)};
    // Winsock ignores the first argument. A timeout (0) and a failed select (negative) are both
    // reported as a timeout.
    if (select(0, &readable, nullptr, nullptr, &wait) <= 0)
    {
        WSASetLastError(WSAETIMEDOUT);
        return false;
    }
    // Stamped before the second pause, so that pause does not count into the round trip.
    const NtpTime destination = NowAsNtp();
    Sleep(kPauseMs);
    BYTE reply[kReceiveBytes] = {};
    const int received = udp.Receive(reply, kReceiveBytes);
    if (received <= 0)
        return false;

    // Only a server's answer to this request counts: anything else could set
    // the clock from a stray or forged packet.
    const NtpTime originate = ReadTimestamp(reply + 24);
    const NtpTime transmit = ReadTimestamp(reply + 40);
    // The low three bits of the first byte are the mode: 0x1C is leap 0, version 3, mode 4. The
    // buffer starts zeroed, so the fields read above are defined even for a short reply, which is
    // refused here.
    if (received < kPacketBytes || (reply[0] & 7) != kServerMode || reply[1] == 0 ||
        (transmit.seconds == 0 && transmit.fraction == 0) || originate.seconds != sent.seconds ||
        originate.fraction != sent.fraction)
    {
        WSASetLastError(WSAECONNREFUSED);
        return false;
    }
    response.leapIndicator = reply[0] >> 6;
    response.stratum = reply[1];
    response.originateTime = originate;
    response.receiveTime = ReadTimestamp(reply + 32);
    response.transmitTime = transmit;
    response.destinationTime = destination;
    // Time away minus the time spent in the server. Sent at 100.00, received at 110.02, answered
    // at 110.03 and back at 100.05 gives a delay of 0.05 - 0.01 = 0.04 and an offset of (10.02 +
    // 9.98) / 2 = 10.00. A positive offset means the local clock is behind.
    response.roundTripDelay = NtpDifference(destination, originate) - NtpDifference(transmit, response.receiveTime);
    response.localClockOffset =
        (NtpDifference(response.receiveTime, originate) + NtpDifference(transmit, destination)) / 2;
    return true;
}

CTimeServerTime::CTimeServerTime() : m_servers(std::begin(kPublicServers), std::end(kPublicServers)) {}

CTimeServerTime::CTimeServerTime(std::vector<std::wstring> servers, unsigned short port)
    : m_servers(std::move(servers)), m_port(port)
{
}

// Blocks while it asks: a silent server costs the full timeout, 5 seconds by default, before the
// next is tried. The result is in whole seconds, without the delay or offset from the response.
__time64_t CTimeServerTime::GetNetworkTime()
{
    __time64_t result = _time64(nullptr);
    for (const std::wstring& entry : m_servers)
    {
        std::wstring host = entry;
        unsigned short port = m_port;
        // "host:8123" is split at its last colon, and that port replaces m_port for this entry
        // alone.
        const size_t colon = entry.rfind(L':');
        if (colon != std::wstring::npos)
        {
            host = entry.substr(0, colon);
            port = static_cast<unsigned short>(wcstoul(entry.c_str() + colon + 1, nullptr, 10));
        }
        NtpServerResponse response;
        if (!GetServerTime(host.c_str(), response, port))
        {
            Sleep(kPauseMs);
            continue;
        }
        const SYSTEMTIME received = SystemTimeFromNtpTime(response.receiveTime);
        result = received.wYear > 1899 ? UnixTimeFromNtpTime(response.receiveTime) : 0;
        break;
    }
    return result;
}

// Both returns build the object directly in the caller, which the class needs because it cannot be
// copied.
CTimeServerTime MakeRegistrationClock()
{
    wchar_t list[kEnvironmentChars] = {};
    const DWORD length = GetEnvironmentVariableW(L"ALTIVO_TIME_SERVERS", list, kEnvironmentChars);
    // 0 means unset or empty; a value of at least the buffer size means the text did not fit. A
    // list that is too long is thus ignored whole, not cut.
    if (length == 0 || length >= kEnvironmentChars)
        return CTimeServerTime();
    std::vector<std::wstring> servers;
    std::wstring text(list);
    size_t start = 0;
    // "a;;b:8123" gives two entries, as empty ones are dropped. The bound includes the end of the
    // text, so a trailing semicolon just yields one more empty entry.
    while (start <= text.size())
    {
        const size_t end = text.find(L';', start);
        const std::wstring entry = text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (!entry.empty())
            servers.push_back(entry);
        if (end == std::wstring::npos)
            break;
        start = end + 1;
    }
    return CTimeServerTime(std::move(servers), CSNTPClient::kNtpPort);
}

// For copying to the wire; the conversions and arithmetic here expect host order.
NtpTime NtpTime::ToNetworkOrder() const
{
    return NtpTime{htonl(seconds), htonl(fraction)};
}

// Adding 1.5 to 10 s with fraction 0xC0000000: part is 0x7FFFFFFF, the sum 0x13FFFFFFF, so the
// fraction becomes 0x3FFFFFFF and the carry makes 12 s.
NtpTime NtpTime::AddSeconds(double value) const
{
    const double magnitude = value < 0 ? -value : value;
    const uint64_t whole = static_cast<uint64_t>(magnitude);
    const uint64_t part = static_cast<uint64_t>((magnitude - static_cast<double>(whole)) * kFractionUnits);
    NtpTime result = *this;
    if (value >= 0)
    {
        const uint64_t sum = static_cast<uint64_t>(fraction) + part;
        result.fraction = static_cast<uint32_t>(sum);
        result.seconds = static_cast<uint32_t>(seconds + whole + (sum >> 32));
    }
    else
    {
        const bool borrow = part > fraction;
        // Subtracting 1.5 from 10 s with fraction 0x40000000 needs the borrow: the fraction
        // becomes 0xC0000001 and the seconds 10 - 1 - 1 = 8.
        result.fraction = static_cast<uint32_t>(static_cast<uint64_t>(fraction) - part + (borrow ? 1ull << 32 : 0));
        result.seconds = static_cast<uint32_t>(seconds - whole - (borrow ? 1 : 0));
    }
    return result;
}

// Can return 1000, which is no valid wMilliseconds; SystemTimeFromNtpTime therefore does its own
// capped rounding.
int NtpFractionToMilliseconds(uint32_t fraction)
{
    return static_cast<int>(static_cast<double>(fraction) * kMillisecondsPerSecond / kFractionUnits + 0.5);
}

double NtpFractionToSeconds(uint32_t fraction)
{
    return static_cast<double>(fraction) / kFractionUnits;
}

uint32_t MillisecondsToNtpFraction(int milliseconds)
{
    // Built on the first call and only read afterwards; the clamping below keeps the index inside
    // it.
    static const FractionTable table;
    if (milliseconds < 0)
        milliseconds = 0;
    if (milliseconds >= kMillisecondsPerSecond)
        milliseconds = kMillisecondsPerSecond - 1;
    return table.entries[milliseconds];
}

// Restore needs the token, so it runs before the handle is closed.
SystemTimePrivilege::~SystemTimePrivilege()
{
    Restore();
    if (m_token)
        CloseHandle(m_token);
}

bool SystemTimePrivilege::Enable()
{
    // The token stays open after the call, because Restore adjusts the same one.
    if (!m_token && !OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &m_token))
    {
        m_token = nullptr;
        if (GetLastError() != ERROR_CALL_NOT_IMPLEMENTED)
            return false;
        // A system without security has no privileges to ask for.
        SetLastError(ERROR_SUCCESS);
        return true;
    }
    // The privilege's identifier is assigned by the running system, so it is looked up by name.
    if (!LookupPrivilegeValueW(nullptr, kSystemTimePrivilege, &m_privileges.Privileges[0].Luid))
        return false;
    m_privileges.PrivilegeCount = 1;
    m_privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    // Set before the adjustment, so Restore also runs after one that failed.
    m_enabled = true;
    // AdjustTokenPrivileges succeeds also when the token lacks the privilege.
    return AdjustTokenPrivileges(m_token, FALSE, &m_privileges, 0, nullptr, nullptr) &&
           GetLastError() != ERROR_NOT_ALL_ASSIGNED;
}

// A second call does nothing, so the explicit call in SetClientTime and the one in the destructor
// do not collide.
void SystemTimePrivilege::Restore()
{
    if (!m_enabled || !m_token)
        return;
    m_privileges.Privileges[0].Attributes &= ~static_cast<DWORD>(SE_PRIVILEGE_ENABLED);
    AdjustTokenPrivileges(m_token, FALSE, &m_privileges, 0, nullptr, nullptr);
    m_enabled = false;
}

// Closes an earlier socket first, so the object can be reused. A failed call leaves the invalid
// value, which Close skips.
bool SntpSocket::Create()
{
    Close();
    m_socket = static_cast<uintptr_t>(socket(AF_INET, SOCK_DGRAM, 0));
    return m_socket != static_cast<uintptr_t>(INVALID_SOCKET);
}

bool SntpSocket::Connect(const void* address, int length)
{
    return connect(static_cast<SOCKET>(m_socket), static_cast<const sockaddr*>(address), length) == 0;
}

bool SntpSocket::Send(const void* bytes, int length)
{
    // A datagram goes out whole or not at all, so there is no partial count to handle.
    return send(static_cast<SOCKET>(m_socket), static_cast<const char*>(bytes), length, 0) != SOCKET_ERROR;
}

int SntpSocket::Receive(void* buffer, int size)
{
    return recv(static_cast<SOCKET>(m_socket), static_cast<char*>(buffer), size, 0);
}

void SntpSocket::Close()
{
    if (m_socket != static_cast<uintptr_t>(INVALID_SOCKET))
        closesocket(static_cast<SOCKET>(m_socket));
    m_socket = static_cast<uintptr_t>(INVALID_SOCKET);
}

// SetSystemTime needs the privilege enabled first and takes UTC; the privilege is given back as
// soon as the clock call returns.
bool CSNTPClient::SetClientTime(const NtpTimestamp& time)
{
    SystemTimePrivilege privilege;
    if (!privilege.Enable())
        return false;
    const SYSTEMTIME utc = SystemTimeFromNtpTime(time);
    const bool set = SetSystemTime(&utc) != FALSE;
    privilege.Restore();
    return set;
}
