#pragma once
// Overlapped transfers on a pipe that end at a deadline or when a stop event is set.
#include "platform/Handles.h"

#include <windows.h>

#include <stdint.h>

#include <string>

namespace WirecallIo
{
using Handle = UniqueHandle;

// Both "none" answers of the creating calls become null, so that Get() on an
// empty owner is always null.
inline Handle Own(HANDLE handle)
{
    return Handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

class Deadline
{
  public:
    // Negative: no limit.
    explicit Deadline(int32_t limitMs);
    [[nodiscard]] DWORD RemainingMs() const;
    [[nodiscard]] bool Passed() const { return RemainingMs() == 0; }

  private:
    bool m_unlimited;
    ULONGLONG m_end;
};

enum class IoResult
{
    Done,
    TimedOut,
    Stopped,
    Failed,
};

// Moves exactly bytes bytes (in pieces if the pipe hands them over so).
// error receives the platform's code on Failed. stopEvent may be null. ioEvent, a
// manual-reset event free for this transfer, saves making one for it; null makes one.
[[nodiscard]] IoResult ReadAll(HANDLE pipe, void* data, DWORD bytes, const Deadline& deadline, HANDLE stopEvent,
                               DWORD* error, HANDLE ioEvent = nullptr);
[[nodiscard]] IoResult WriteAll(HANDLE pipe, const void* data, DWORD bytes, const Deadline& deadline, HANDLE stopEvent,
                                DWORD* error, HANDLE ioEvent = nullptr);
// Waits for a client on a server pipe instance; ioEvent as above.
[[nodiscard]] IoResult Connect(HANDLE pipe, HANDLE stopEvent, DWORD* error, HANDLE ioEvent = nullptr);

// Facts about processes and this library, for the peer checks.
std::wstring InstallFolder();
// InstallFolder's lookup itself.
std::wstring FindInstallFolder();
std::wstring ProcessImagePath(HANDLE process);
[[nodiscard]] bool ProcessSession(DWORD processId, DWORD* session);
} // namespace WirecallIo
