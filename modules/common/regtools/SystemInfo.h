#pragma once
// System information of the registry tools: a signature of the moment Windows
// started, day numbers, duration and time-stamp texts, system message texts,
// the module that holds an address, the Windows generation, and the rights
// of the process.
#include "platform/Handles.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace regtools
{

// The moment the system started, in whole minutes since 1601-01-01 UTC. The
// uptime comes from the 64-bit tick count (the 32-bit one wraps after 49.7
// days), so it stays right on machines that run for months.
[[nodiscard]] int64_t GetBootTimeSignature();
// Whether two boot signatures (or their low 32 bits, as the ignore list keeps
// them) name the same start: reading the clock and the tick count apart can
// move the result by a minute.
[[nodiscard]] bool BootSignaturesMatch(int64_t first, int64_t second);
// Today's number of whole days since 1601-01-01 UTC.
[[nodiscard]] uint32_t GetDayNumber();

namespace DurationFlags
{
constexpr unsigned kMilliseconds = 0x1; // value is in ms and the text shows them
} // namespace DurationFlags
constexpr size_t kMinDurationBuffer = 32;

// "hh:mm:ss" with ",ms", days and weeks as needed; the buffer (size bytes) is
// zeroed and stays empty when size is below 32.
char* FormatDuration(char* buffer, size_t size, uint64_t value, unsigned flags);
// Local time as "yyyy-mm-dd hh-mm-ss" in a buffer of the calling thread.
[[nodiscard]] const char* GetLocalTimeStamp();
[[nodiscard]] const wchar_t* GetLocalTimeStampW();

// The text of a system error or status code as one trimmed line, looked up in
// the system's messages and then in the message tables of ntdll, kernel32,
// netmsg and wininet. "%" becomes "-". 0 and an empty buffer when none is
// found or code is 0.
size_t GetSystemMessageText(DWORD code, wchar_t* buffer, size_t sizeInBytes);
// The zeroed buffer (size characters) receives the file of the module whose
// image holds address.
void GetAddressLocation(const void* address, wchar_t* buffer, size_t size);

// The generation of OsGeneration (RegToolsState.h) for a version; servers
// and versions before Vista are kLegacy, safe mode is kSafeMode.
[[nodiscard]] int ClassifyWindowsVersion(DWORD major, DWORD minor, BYTE productType, bool safeMode);
// Reads the real version of Windows (not the one a missing manifest shows),
// the 64-bit flags and safe mode; returns the generation. The engine stores
// it with SetOSGeneration.
[[nodiscard]] int GetOSDescription();

// TokenElevationType of the process token: 1 default, 2 full, 3 limited; 0
// when the query fails (before Vista).
[[nodiscard]] int GetElevationType();
// The current token passes an access check that only the Administrators
// group passes.
[[nodiscard]] bool IsAdministrator();
// IsAdministrator and not a limited token.
[[nodiscard]] bool HasAdministratorRights();

// Enables single privileges on the calling thread's own token for the life of
// the object and restores them when it ends. A thread without a token of its
// own gets one (an impersonation of the process), so the process token is
// never changed. Create, use and destroy on one thread.
class ThreadPrivileges
{
  public:
    ThreadPrivileges() = default;
    ~ThreadPrivileges();
    ThreadPrivileges(const ThreadPrivileges&) = delete;
    ThreadPrivileges& operator=(const ThreadPrivileges&) = delete;

    // ERROR_SUCCESS when the privilege (SE_BACKUP_NAME and the like) is
    // enabled; ERROR_NOT_ALL_ASSIGNED when the token does not hold it.
    [[nodiscard]] DWORD Enable(const wchar_t* privilegeName);
    // Restores every privilege enabled so far and ends the impersonation.
    void Restore();

  private:
    [[nodiscard]] DWORD OpenToken();

    static constexpr size_t kMaxPrivileges = 8;
    UniqueHandle m_token;
    bool m_impersonating = false;
    LUID_AND_ATTRIBUTES m_previous[kMaxPrivileges] = {};
    size_t m_count = 0;
};

} // namespace regtools
