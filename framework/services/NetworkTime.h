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
