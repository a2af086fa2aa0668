/*
 * Sends one request to the tray over a connection of its own and brings back the answer. Send
 * checks the arguments, finds the pipe name from the installation folder and session, and lets
 * Exchange open the pipe, check the server's image and move the frames, under one deadline. An
 * answer too large for the caller's buffer is kept in m_pending under the calling thread's id
 * until TakePendingReply hands it over on that same thread. Send reports its outcome through
 * SetLastError as well as its result.
 */
#include "outside/wirecall/src/WirecallClient.h"

#include "outside/crashhandler/include/CrashHandler.h"
#include "outside/wirecall/src/Frames.h"
#include "outside/wirecall/src/PeerPolicy.h"

#include <cstring>

namespace
{
// Between two tries to reach a channel that has no free instance right now.
constexpr DWORD kBusyRetryMs = 50;

// Only a busy pipe is tried again; a pipe that does not exist fails at once with its error,
// whatever time is left.
WirecallIo::Handle OpenChannel(const std::wstring& pipeName, const WirecallIo::Deadline& deadline, DWORD* error)
{
    for (;;)
    {
        // Identification only: the tray learns who asks, and cannot act as the requester.
        WirecallIo::Handle pipe = WirecallIo::Own(
            CreateFileW(pipeName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                        FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
        if (pipe)
            return pipe;
        *error = GetLastError();
        if (*error != ERROR_PIPE_BUSY || deadline.Passed())
            return {};
        // The sleep is cut to the time left: with 20 ms remaining it waits 20, not 50.
        Sleep(deadline.RemainingMs() < kBusyRetryMs ? deadline.RemainingMs() : kBusyRetryMs);
    }
}

// A time-out leaves no platform code in error, so one is supplied here; a failed transfer keeps
// its own.
DWORD ErrorOf(WirecallIo::IoResult result, DWORD error)
{
    switch (result)
    {
    case WirecallIo::IoResult::TimedOut:
    case WirecallIo::IoResult::Stopped:
        return ERROR_TIMEOUT;
    default:
        return error;
    }
}
} // namespace

bool WirecallClient::Exchange(const std::wstring& pipeName, const std::wstring& installFolder, const void* request,
                              uint32_t requestBytes, const WirecallIo::Deadline& deadline, std::vector<BYTE>& answer,
                              DWORD* error)
{
    const WirecallIo::Handle pipe = OpenChannel(pipeName, deadline, error);
    if (!pipe)
        return false;
    // Checked before a byte of the request is written. If the id or the image cannot be read the
    // path stays empty, which equals no expected path, so the server is refused.
    ULONG serverId = 0;
    const std::wstring serverImage =
        GetNamedPipeServerProcessId(pipe.Get(), &serverId) ? m_servers.Of(serverId).image : std::wstring();
    if (!WirecallPeer::IsAcceptableServer(serverImage, installFolder))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Wirecall: server %lu (%ls) is not this installation's tray, refused",
                           serverId, serverImage.c_str());
        *error = ERROR_ACCESS_DENIED;
        return false;
    }
    // One event for the exchange's four transfers, which run one after the other.
    const WirecallIo::Handle ioEvent = WirecallIo::Own(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!ioEvent)
    {
        *error = GetLastError();
        return false;
    }
    // Both headers cross the pipe as they lie in memory, so their fields and order must be the
    // same on both ends.
    const RequestHeader header = {Wirecall::kRequestMagic, requestBytes};
    WirecallIo::IoResult result =
        WirecallIo::WriteAll(pipe.Get(), &header, sizeof header, deadline, nullptr, error, ioEvent.Get());
    if (result == WirecallIo::IoResult::Done && requestBytes > 0)
        result = WirecallIo::WriteAll(pipe.Get(), request, requestBytes, deadline, nullptr, error, ioEvent.Get());
    ReplyHeader reply = {};
    if (result == WirecallIo::IoResult::Done)
        result = WirecallIo::ReadAll(pipe.Get(), &reply, sizeof reply, deadline, nullptr, error, ioEvent.Get());
    if (result != WirecallIo::IoResult::Done)
    {
        *error = ErrorOf(result, *error);
        return false;
    }
    // The size is tested before the resize below, so a bad header cannot ask for more than
    // kMaxReplyBytes of memory.
    if (reply.magic != Wirecall::kReplyMagic || reply.bytes > Wirecall::kMaxReplyBytes)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Wirecall: malformed answer (magic 0x%08x, %u bytes)", reply.magic,
                           reply.bytes);
        *error = ERROR_INVALID_DATA;
        return false;
    }
    if (reply.status != Wirecall::kStatusAnswered)
    {
        *error = ERROR_REQUEST_REFUSED;
        return false;
    }
    answer.resize(reply.bytes);
    if (reply.bytes > 0)
    {
        result = WirecallIo::ReadAll(pipe.Get(), answer.data(), reply.bytes, deadline, nullptr, error, ioEvent.Get());
        if (result != WirecallIo::IoResult::Done)
        {
            *error = ErrorOf(result, *error);
            return false;
        }
    }
    return true;
}

bool __stdcall WirecallClient::Send(const wchar_t* channel, const void* request, uint32_t requestBytes, void* reply,
                                    uint32_t* replyBytes, int32_t timeoutMs)
{
    try
    {
        // Started first, so that opening the pipe and the transfers share timeoutMs.
        const WirecallIo::Deadline deadline(timeoutMs);
        if ((request == nullptr && requestBytes > 0) || requestBytes > Wirecall::kMaxRequestBytes ||
            (reply != nullptr && replyBytes == nullptr))
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        if (!WirecallPeer::IsLocalChannel(channel))
        {
            CrashHandlerTraceW(TraceLevel::kError, L"Wirecall: channel \"%ls\" is not local, nothing sent", channel);
            SetLastError(ERROR_BAD_NETPATH);
            return false;
        }
        const std::wstring installFolder = WirecallIo::InstallFolder();
        DWORD session = 0;
        if (installFolder.empty() || !WirecallIo::ProcessSession(GetCurrentProcessId(), &session))
        {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return false;
        }
        std::vector<BYTE> answer;
        DWORD error = 0;
        if (!Exchange(WirecallPeer::PipeName(installFolder, session), installFolder, request, requestBytes, deadline,
                      answer, &error))
        {
            SetLastError(error);
            return false;
        }
        // Without a reply buffer the caller gets the size at most; the answer itself is dropped,
        // not kept as pending.
        if (reply == nullptr)
        {
            if (replyBytes != nullptr)
                *replyBytes = static_cast<uint32_t>(answer.size());
            SetLastError(ERROR_SUCCESS);
            return true;
        }
        // Read before the next line overwrites it: replyBytes carries the capacity in and the
        // answer's size out.
        const uint32_t capacity = *replyBytes;
        *replyBytes = static_cast<uint32_t>(answer.size());
        if (answer.size() > capacity)
        {
            std::lock_guard<std::mutex> lock(m_pendingLock);
            // With room for 100 bytes and an answer of 300, the caller sees 300 and
            // ERROR_MORE_DATA. An older answer kept for this thread is replaced.
            m_pending[GetCurrentThreadId()] = std::move(answer);
            SetLastError(ERROR_MORE_DATA);
            return false;
        }
        if (!answer.empty())
            memcpy(reply, answer.data(), answer.size());
        SetLastError(ERROR_SUCCESS);
        return true;
    }
    catch (...)
    {
        // Whatever was thrown ends here and is reported as lack of memory, so the caller cannot
        // tell the causes apart.
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR Wirecall: Send failed");
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
}

bool __stdcall WirecallClient::TakePendingReply(void* reply, uint32_t* replyBytes)
{
    if (replyBytes == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(m_pendingLock);
    const auto found = m_pending.find(GetCurrentThreadId());
    if (found == m_pending.end())
    {
        *replyBytes = 0;
        return false;
    }
    const uint32_t capacity = *replyBytes;
    *replyBytes = static_cast<uint32_t>(found->second.size());
    // The answer stays kept when it is not taken, so a call with a null reply can ask for the size
    // first.
    if (reply == nullptr || found->second.size() > capacity)
        return false;
    if (!found->second.empty())
        memcpy(reply, found->second.data(), found->second.size());
    m_pending.erase(found);
    return true;
}
