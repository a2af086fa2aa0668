/*
 * Runs each pipe operation as an overlapped call whose wait also ends at a deadline or a stop
 * event, and looks up the paths and sessions that the peer checks compare. ReadAll and WriteAll
 * hand Transfer the call to start; Transfer repeats it until the requested bytes have moved, and
 * leaves a pending piece to Finish, as Connect does. The pipe must have been opened for overlapped
 * use, and an event passed in must serve one operation at a time.
 */
#include "outside/wirecall/src/PipeIo.h"

#include <vector>

namespace
{
constexpr DWORD kPathChars = 32768;

using WirecallIo::Deadline;
using WirecallIo::IoResult;

// Waits for one started overlapped operation; cancels it on time-out or stop,
// since the OVERLAPPED lives on this stack frame.
IoResult Finish(HANDLE pipe, OVERLAPPED& overlapped, const Deadline& deadline, HANDLE stopEvent, DWORD* done,
                DWORD* error)
{
    // The operation's event stands first: when both are set, the lowest index is reported, so a
    // finished operation counts as done and not as stopped.
    HANDLE waits[2] = {overlapped.hEvent, stopEvent};
    const DWORD count = stopEvent != nullptr ? 2 : 1;
    const DWORD waited = WaitForMultipleObjects(count, waits, FALSE, deadline.RemainingMs());
    if (waited != WAIT_OBJECT_0)
    {
        CancelIoEx(pipe, &overlapped);
        DWORD ignored = 0;
        // Waits until the cancelled operation has really ended; returning sooner would let the
        // system write to overlapped and the caller's buffer after they are gone.
        GetOverlappedResult(pipe, &overlapped, &ignored, TRUE);
        // A wait that itself fails is reported as TimedOut too.
        return waited == WAIT_OBJECT_0 + 1 ? IoResult::Stopped : IoResult::TimedOut;
    }
    if (!GetOverlappedResult(pipe, &overlapped, done, FALSE))
    {
        *error = GetLastError();
        return IoResult::Failed;
    }
    return IoResult::Done;
}

// A 10-byte read that yields 4 bytes first calls start(0, 10), then start(4, 6). Zero bytes are
// Done without touching the pipe.
template <typename Start>
IoResult Transfer(HANDLE pipe, DWORD bytes, const Deadline& deadline, HANDLE stopEvent, HANDLE ioEvent, DWORD* error,
                  Start start)
{
    WirecallIo::Handle ownEvent;
    if (ioEvent == nullptr)
    {
        ownEvent = WirecallIo::Own(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!ownEvent)
        {
            *error = GetLastError();
            return IoResult::Failed;
        }
        ioEvent = ownEvent.Get();
    }
    DWORD moved = 0;
    while (moved < bytes)
    {
        // A wait watches the stop event itself; only a transfer that goes on
        // piece by piece without waiting needs to look at it between pieces.
        if (moved > 0 && stopEvent != nullptr && WaitForSingleObject(stopEvent, 0) == WAIT_OBJECT_0)
            return IoResult::Stopped;
        // Checked before the first piece too, so a limit of 0 times out without starting anything.
        if (deadline.Passed())
            return IoResult::TimedOut;
        // ReadFile and WriteFile reset the event when they start.
        OVERLAPPED overlapped = {};
        overlapped.hEvent = ioEvent;
        DWORD done = 0;
        if (!start(moved, bytes - moved, &done, &overlapped))
        {
            const DWORD started = GetLastError();
            if (started != ERROR_IO_PENDING)
            {
                *error = started;
                return IoResult::Failed;
            }
            const IoResult result = Finish(pipe, overlapped, deadline, stopEvent, &done, error);
            if (result != IoResult::Done)
                return result;
        }
        else if (!GetOverlappedResult(pipe, &overlapped, &done, FALSE))
        {
            *error = GetLastError();
            return IoResult::Failed;
        }
        // No progress counts as a broken pipe; going on could repeat the same call until the
        // deadline, or forever without one.
        if (done == 0)
        {
            *error = ERROR_BROKEN_PIPE;
            return IoResult::Failed;
        }
        moved += done;
    }
    return IoResult::Done;
}

std::wstring LongPath(const std::wstring& path)
{
    // Only a short (8.3) alias has a tilde; the lookup walks every folder of the
    // path and costs more than the rest of an exchange, so a path without one is taken as it is.
    if (path.find(L'~') == std::wstring::npos)
        return path;
    std::vector<wchar_t> buffer(kPathChars);
    const DWORD size = GetLongPathNameW(path.c_str(), buffer.data(), kPathChars);
    return size == 0 || size >= kPathChars ? path : std::wstring(buffer.data(), size);
}
} // namespace

namespace WirecallIo
{
Deadline::Deadline(int32_t limitMs)
    : m_unlimited(limitMs < 0), m_end(GetTickCount64() + static_cast<ULONGLONG>(limitMs < 0 ? 0 : limitMs))
{
}

DWORD Deadline::RemainingMs() const
{
    if (m_unlimited)
        return INFINITE;
    // The limit is an int32_t, so the difference fits a DWORD and cannot equal INFINITE.
    const ULONGLONG now = GetTickCount64();
    return now >= m_end ? 0 : static_cast<DWORD>(m_end - now);
}

IoResult ReadAll(HANDLE pipe, void* data, DWORD bytes, const Deadline& deadline, HANDLE stopEvent, DWORD* error,
                 HANDLE ioEvent)
{
    auto* base = static_cast<BYTE*>(data);
    return Transfer(pipe, bytes, deadline, stopEvent, ioEvent, error,
                    [&](DWORD offset, DWORD size, DWORD* done, OVERLAPPED* overlapped) {
                        return ReadFile(pipe, base + offset, size, done, overlapped) != FALSE;
                    });
}

IoResult WriteAll(HANDLE pipe, const void* data, DWORD bytes, const Deadline& deadline, HANDLE stopEvent, DWORD* error,
                  HANDLE ioEvent)
{
    const auto* base = static_cast<const BYTE*>(data);
    return Transfer(pipe, bytes, deadline, stopEvent, ioEvent, error,
                    [&](DWORD offset, DWORD size, DWORD* done, OVERLAPPED* overlapped) {
                        return WriteFile(pipe, base + offset, size, done, overlapped) != FALSE;
                    });
}

IoResult Connect(HANDLE pipe, HANDLE stopEvent, DWORD* error, HANDLE ioEvent)
{
    Handle ownEvent;
    if (ioEvent == nullptr)
    {
        ownEvent = Own(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!ownEvent)
        {
            *error = GetLastError();
            return IoResult::Failed;
        }
        ioEvent = ownEvent.Get();
    }
    OVERLAPPED overlapped = {};
    overlapped.hEvent = ioEvent;
    if (ConnectNamedPipe(pipe, &overlapped))
        return IoResult::Done;
    const DWORD started = GetLastError();
    // The client came between the making of the instance and this call; nothing is pending then,
    // so a wait on the event could last forever.
    if (started == ERROR_PIPE_CONNECTED)
        return IoResult::Done;
    if (started != ERROR_IO_PENDING)
    {
        *error = started;
        return IoResult::Failed;
    }
    DWORD ignored = 0;
    // No time limit: a listening instance waits until a client comes or stopEvent is set.
    return Finish(pipe, overlapped, Deadline(-1), stopEvent, &ignored, error);
}

std::wstring InstallFolder()
{
    // The library does not move while it is loaded: looked up once.
    static const std::wstring folder = FindInstallFolder();
    return folder;
}

std::wstring FindInstallFolder()
{
    // An address inside this code finds the library itself, where a null module would give the
    // program's own file. The reference count stays as it was, so nothing has to be released.
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&InstallFolder), &self))
        return {};
    std::vector<wchar_t> buffer(kPathChars);
    const DWORD size = GetModuleFileNameW(self, buffer.data(), kPathChars);
    // A path that fills the buffer was cut short, and is refused rather than used.
    if (size == 0 || size >= kPathChars)
        return {};
    std::wstring path = LongPath(std::wstring(buffer.data(), size));
    // <installation>\modules\common\Wirecall32.dll
    for (int level = 0; level < 3; ++level)
    {
        // C:\App\modules\common\Wirecall32.dll becomes C:\App\modules\common, C:\App\modules and
        // then C:\App.
        const size_t slash = path.find_last_of(L'\\');
        if (slash == std::wstring::npos)
            return {};
        path.resize(slash);
    }
    return path;
}

std::wstring ProcessImagePath(HANDLE process)
{
    std::vector<wchar_t> buffer(kPathChars);
    DWORD size = kPathChars;
    if (!QueryFullProcessImageNameW(process, 0, buffer.data(), &size))
        return {};
    // Spelled out in the same way as the installation folder, or a short alias on one side would
    // fail the comparison of the two.
    return LongPath(std::wstring(buffer.data(), size));
}

bool ProcessSession(DWORD processId, DWORD* session)
{
    return ProcessIdToSessionId(processId, session) != FALSE;
}
} // namespace WirecallIo
