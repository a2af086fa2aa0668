#pragma once
// Network time over SNTP (UDP): one server's answer (CSNTPClient) and the
// first answer of a list of servers as seconds since 1970 (CTimeServerTime).
//
//   CTimeServerTime clock;
//   const __time64_t now = clock.GetNetworkTime();   // the local clock when no server answers
#include <windows.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// Seconds since 1900-01-01 00:00 UTC and units of 2^-32 s.
struct NtpTime
{
    uint32_t seconds = 0;
    uint32_t fraction = 0;

    // Both halves big-endian, seconds first, as on the wire.
    [[nodiscard]] NtpTime ToNetworkOrder() const;
    // Whole seconds and the fraction (x 4294967295, truncated) added with the
    // carry into the seconds, or subtracted with the borrow for a negative value.
    [[nodiscard]] NtpTime AddSeconds(double seconds) const;
};
using NtpTimestamp = NtpTime;

// fraction x 1000 / 4294967295, rounded: 2147483648 is 500, 4294967295 is 1000.
int NtpFractionToMilliseconds(uint32_t fraction);
double NtpFractionToSeconds(uint32_t fraction);
// k x 2^32 / 1000 rounded, for 0-999 (a larger value counts as 999).
uint32_t MillisecondsToNtpFraction(int milliseconds);

// Enables "SeSystemtimePrivilege" in the process token for its scope.
class SystemTimePrivilege
{
  public:
    SystemTimePrivilege() = default;
    ~SystemTimePrivilege();
    SystemTimePrivilege(const SystemTimePrivilege&) = delete;
    SystemTimePrivilege& operator=(const SystemTimePrivilege&) = delete;

    // True when enabled, or on a system without security.
    [[nodiscard]] bool Enable();
    // Disables it again when this object enabled it; nothing otherwise.
    void Restore();
    [[nodiscard]] bool IsEnabledByThis() const { return m_enabled; }

  private:
    HANDLE m_token = nullptr;
    TOKEN_PRIVILEGES m_privileges{};
    bool m_enabled = false;
};

// One UDP socket, closed by its end.
class SntpSocket
{
  public:
    SntpSocket() = default;
    ~SntpSocket() { Close(); }
    SntpSocket(const SntpSocket&) = delete;
    SntpSocket& operator=(const SntpSocket&) = delete;

    [[nodiscard]] bool Create();
    [[nodiscard]] bool Connect(const void* address, int length);
    [[nodiscard]] bool Send(const void* bytes, int length);
    // The recv result: bytes read, 0, or SOCKET_ERROR.
    int Receive(void* buffer, int size);
    void Close();
    [[nodiscard]] uintptr_t Handle() const { return m_socket; }

  private:
    uintptr_t m_socket = static_cast<uintptr_t>(-1);
};

NtpTime NtpTimeFromSystemTime(const SYSTEMTIME& utc);
SYSTEMTIME SystemTimeFromNtpTime(const NtpTime& time);
// Seconds since 1970 (UTC); seconds below 2^31 count from 2036 on (the next era).
__time64_t UnixTimeFromNtpTime(const NtpTime& time);
// a - b in seconds.
double NtpDifference(const NtpTime& a, const NtpTime& b);

struct NtpServerResponse
{
    int leapIndicator = 0;
    int stratum = 0;
    NtpTime originateTime;
    NtpTime receiveTime;
    NtpTime transmitTime;
    NtpTime destinationTime;
    double roundTripDelay = 0.0;
    double localClockOffset = 0.0;
};

class CSNTPClient
{
  public:
    static constexpr unsigned short kNtpPort = 123;
    static constexpr DWORD kDefaultTimeoutMs = 5000;

    CSNTPClient();
    virtual ~CSNTPClient();
    CSNTPClient(const CSNTPClient&) = delete;
    CSNTPClient& operator=(const CSNTPClient&) = delete;

    void SetTimeout(DWORD milliseconds) { m_timeoutMs = milliseconds; }
    // True for a server's answer (mode 4, a stratum, a transmit time, our
    // transmit time echoed); false with the Winsock error set otherwise.
    [[nodiscard]] bool GetServerTime(const wchar_t* host, NtpServerResponse& response, unsigned short port = kNtpPort);
    // Sets the Windows clock (UTC) with the system-time privilege; false
    // without the privilege. Nothing of the programs calls it.
    [[nodiscard]] static bool SetClientTime(const NtpTimestamp& time);

  private:
    DWORD m_timeoutMs = kDefaultTimeoutMs;
    bool m_started = false;
};

class CTimeServerTime : public CSNTPClient
{
  public:
    // The public servers, tried in order.
    CTimeServerTime();
    // Entries "host" or "host:port"; a bare host uses the port given.
    CTimeServerTime(std::vector<std::wstring> servers, unsigned short port);

    // The first server's receive time as seconds since 1970 (UTC), or the
    // local clock when no server answers.
    __time64_t GetNetworkTime();

  private:
    std::vector<std::wstring> m_servers;
    unsigned short m_port = kNtpPort;
};

// The servers the registration asks: those of ALTIVO_TIME_SERVERS
// ("host[:port];..."), which tests point at their own responder, else the public ones.
CTimeServerTime MakeRegistrationClock();
