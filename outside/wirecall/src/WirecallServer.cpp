/*
 * Serves requests on a named pipe with a few threads that are used again. Listen opens the first
 * instance and starts one worker; a worker waits for a client, sees to it that another instance is
 * waiting, checks the client's process, reads one request, runs the handler and sends the answer.
 * m_workersLock guards the worker list, the listener count and the closing flag, m_refusalsLock
 * the two throttles. Handler, pipe name, folder and session are set before the first worker starts
 * and only read afterwards. The destructor sets the stop event, which ends waits and transfers,
 * and joins the workers.
 */
#include "outside/wirecall/src/WirecallServer.h"

#include "outside/crashhandler/include/CrashHandler.h"
#include "outside/wirecall/src/Frames.h"
#include "outside/wirecall/src/PeerPolicy.h"

#include <sddl.h>

#include <cstring>
#include <optional>
#include <vector>

namespace
{
constexpr DWORD kPipeBufferBytes = 64 * 1024;
// A client has this long to hand over its request, and to take the answer.
constexpr int32_t kClientStepMs = 10000;
constexpr DWORD kDrainBytes = 4096;
// Pipe instances waiting for a client; a worker whose instance would be one more ends.
// A worker is back only once its client has closed, often after that client's
// next request came: with few kept, a steady stream of requests would start a
// thread for every few of them, and a thread costs more than a whole exchange.
constexpr size_t kListenersKept = 4;
// Owner, SYSTEM and Administrators only; the owner is the session's user.
constexpr const wchar_t* kPipeSecurity = L"D:P(A;;GA;;;OW)(A;;GA;;;SY)(A;;GA;;;BA)";

// Matches the descriptor's origin: the conversion call in Listen allocates it with LocalAlloc, so
// delete or free would be wrong.
void FreeLocal(void* memory)
{
    LocalFree(memory);
}

// The image of the client whose request this thread's handler serves; empty outside a handler.
thread_local std::wstring t_senderImage;

// Set for exactly the handler's call, whatever way it leaves.
class SenderScope
{
  public:
    // The path is copied into the thread's own variable, so handlers running side by side on other
    // workers each see their own client.
    explicit SenderScope(const std::wstring& image) { t_senderImage = image; }
    ~SenderScope() { t_senderImage.clear(); }
    SenderScope(const SenderScope&) = delete;
    SenderScope& operator=(const SenderScope&) = delete;
};

} // namespace

// Returns only when the workers have ended, so a handler that is still running is waited for. It
// must not be called from a handler: that thread would have to join itself.
WirecallServer::~WirecallServer()
{
    std::list<Worker> workers;
    {
        std::lock_guard<std::mutex> lock(m_workersLock);
        // Flag and list change under one lock. A worker that takes a client later sees m_closing
        // in TookClient and starts no further thread, so the swapped list is complete.
        m_closing = true;
        if (m_stop)
            SetEvent(m_stop.Get());
        workers.swap(m_workers);
    }
    // Joined without the lock, since each worker still needs it to set its finished flag. The swap
    // leaves the list nodes where they are, so the workers' pointers to them stay valid.
    for (Worker& worker : workers)
        if (worker.thread.joinable())
            worker.thread.join();
}

bool __stdcall WirecallServer::Listen(const wchar_t* channel, WirecallHandler handler, void* context)
{
    try
    {
        // m_stop doubles as the mark of a listening server; the failure branch below resets it so
        // that Listen can be tried again.
        if (m_stop || handler == nullptr)
        {
            CrashHandlerTraceW(TraceLevel::kError, L"Wirecall: Listen refused (already listening or no handler)");
            return false;
        }
        if (!WirecallPeer::IsLocalChannel(channel))
        {
            CrashHandlerTraceW(TraceLevel::kError, L"Wirecall: channel \"%ls\" is not local, not served", channel);
            return false;
        }
        m_installFolder = WirecallIo::InstallFolder();
        if (m_installFolder.empty() || !WirecallIo::ProcessSession(GetCurrentProcessId(), &m_session))
        {
            CrashHandlerTraceW(TraceLevel::kError, L"Wirecall: own installation or session unknown (%lu)",
                               GetLastError());
            return false;
        }
        m_pipeName = WirecallPeer::PipeName(m_installFolder, m_session);
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        // If the conversion fails, m_pipeSecurity gets no descriptor and CreateInstance makes no
        // pipe without one, so the channel is not opened with default access rights.
        if (ConvertStringSecurityDescriptorToSecurityDescriptorW(kPipeSecurity, SDDL_REVISION_1, &descriptor, nullptr))
            m_pipeSecurity = {descriptor, FreeLocal};
        m_handler = handler;
        m_context = context;
        m_stop = WirecallIo::Own(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        // As the first instance it fails when the pipe name is already in use, so two servers
        // cannot share one channel unnoticed.
        WirecallIo::Handle first = CreateInstance(true);
        if (!m_stop || !first)
        {
            CrashHandlerTraceW(TraceLevel::kError,
                               L"ERROR Wirecall: channel %ls could not be opened (%lu); "
                               L"is it served by another process?",
                               m_pipeName.c_str(), GetLastError());
            m_stop.Reset();
            return false;
        }
        {
            // StartListener changes the count and the list, and the new worker may reach
            // TookClient before this block ends.
            std::lock_guard<std::mutex> lock(m_workersLock);
            StartListener(std::move(first));
        }
        CrashHandlerTraceW(TraceLevel::kDetail, L"Wirecall: serving %ls", m_pipeName.c_str());
        return true;
    }
    catch (...)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR Wirecall: Listen failed");
        return false;
    }
}

// Gives an empty handle on failure. Only Listen passes true for first; with the flag set, later
// instances would fail because the name exists by then.
WirecallIo::Handle WirecallServer::CreateInstance(bool first) const
{
    if (!m_pipeSecurity)
        return {};
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, m_pipeSecurity.get(), FALSE};
    DWORD openMode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED;
    if (first)
        openMode |= FILE_FLAG_FIRST_PIPE_INSTANCE;
    // Byte mode keeps no message borders, so the lengths in the frame headers alone tell where a
    // request or an answer ends.
    return WirecallIo::Own(CreateNamedPipeW(
        m_pipeName.c_str(), openMode, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
        PIPE_UNLIMITED_INSTANCES, kPipeBufferBytes, kPipeBufferBytes, 0, &attributes));
}

// The caller must hold m_workersLock. The listener is counted before its thread runs, so that the
// decrement in TookClient has its match.
void WirecallServer::StartListener(WirecallIo::Handle pipe)
{
    ++m_listeners;
    // A list element keeps its address while others are added or removed, which the thread relies
    // on for its pointer to worker.
    Worker& worker = m_workers.emplace_back();
    worker.thread = std::thread([this, &worker, raw = pipe.Release()]() { WorkLoop(&worker, WirecallIo::Own(raw)); });
}

// One pass of the loop is one client. The pipe instance belongs to this worker and is closed when
// the loop ends, by whichever way.
void WirecallServer::WorkLoop(Worker* worker, WirecallIo::Handle pipe)
{
    WorkerTools tools;
    try
    {
        // One event serves the worker's waits and transfers in turn. If it cannot be made, Connect
        // makes its own and ServeRequest tries again.
        tools.ioEvent = WirecallIo::Own(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        while (pipe)
        {
            DWORD error = 0;
            const WirecallIo::IoResult connected =
                WirecallIo::Connect(pipe.Get(), m_stop.Get(), &error, tools.ioEvent.Get());
            if (connected == WirecallIo::IoResult::Stopped)
                break;
            // Called after a failed wait too: this instance has stopped waiting either way and
            // must leave the count.
            if (!TookClient())
                break;
            if (connected == WirecallIo::IoResult::Done)
                Serve(pipe.Get(), tools);
            else
                TraceWaitFailed(error);
            // Served: the instance waits for the next client, unless enough others wait already.
            DisconnectNamedPipe(pipe.Get());
            if (!ListenAgain())
                break;
            // Finds other workers only, since this one's finished flag is not set before its loop
            // has ended; it never joins itself.
            ReapFinished();
        }
    }
    catch (...)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR Wirecall: serving clients failed");
    }
    std::lock_guard<std::mutex> lock(m_workersLock);
    // Set last and under the lock: whoever sees the flag may join at once and waits only for the
    // thread's final clean-up.
    worker->finished = true;
}

// RefusalThrottle has no lock of its own, and the workers share both throttles, so they are used
// through here.
std::optional<RefusalThrottle::Line> WirecallServer::Throttled(RefusalThrottle& throttle, const std::wstring& key)
{
    std::lock_guard<std::mutex> lock(m_refusalsLock);
    return throttle.Refused(key, GetTickCount());
}

void WirecallServer::TraceWaitFailed(DWORD error)
{
    // A flood of clients that leave before they are served fails every wait
    // (ERROR_NO_DATA): one line a minute for each error, with the count left out.
    const std::optional<RefusalThrottle::Line> line = Throttled(m_waitFailures, std::to_wstring(error));
    // If one error comes ten times within a minute, the first is logged and nine are counted; the
    // next one after that minute writes the line with 9.
    if (line && line->unlogged == 0)
        CrashHandlerTraceW(TraceLevel::kError, L"Wirecall: waiting for a client failed (%lu)", error);
    else if (line)
        CrashHandlerTraceW(TraceLevel::kError,
                           L"Wirecall: waiting for a client failed (%lu), %u times more since its last line", error,
                           line->unlogged);
}

bool WirecallServer::TookClient()
{
    // Starting a thread costs more than a whole exchange, so the next instance is
    // made here at once and a new worker is started only when no other waits.
    std::lock_guard<std::mutex> lock(m_workersLock);
    // The count says how many instances wait for a client. It drops for the client just taken
    // before the test for a replacement below.
    --m_listeners;
    if (m_closing)
        return false;
    // With one waiting instance the count falls to 0 and a new worker starts; with four it falls
    // to 3 and no thread is needed. If no instance can be made, the current client is still served
    // and ListenAgain brings this worker back.
    if (m_listeners == 0)
    {
        WirecallIo::Handle next = CreateInstance(false);
        if (next)
            StartListener(std::move(next));
        else
            CrashHandlerTraceW(TraceLevel::kError, L"ERROR Wirecall: no new instance of %ls (%lu)", m_pipeName.c_str(),
                               GetLastError());
    }
    return true;
}

bool WirecallServer::ListenAgain()
{
    std::lock_guard<std::mutex> lock(m_workersLock);
    // Test and increment share one lock, so two returning workers cannot both take the last place.
    // With three waiting this worker becomes the fourth; with four it ends.
    if (m_closing || m_listeners >= kListenersKept)
        return false;
    ++m_listeners;
    return true;
}

void WirecallServer::ReapFinished()
{
    std::list<Worker> done;
    {
        std::lock_guard<std::mutex> lock(m_workersLock);
        for (auto it = m_workers.begin(); it != m_workers.end();)
        {
            // Taken before the splice, after which it belongs to done and its successor would no
            // longer be one in m_workers.
            auto next = std::next(it);
            if (it->finished)
                done.splice(done.end(), m_workers, it);
            it = next;
        }
    }
    // Joined outside the lock, so that the other workers can go on taking clients meanwhile.
    for (Worker& worker : done)
        worker.thread.join();
}

void WirecallServer::Serve(HANDLE pipe, WorkerTools& tools)
{
    // An exception ends only this request: WorkLoop goes on to disconnect the client and can wait
    // for the next.
    try
    {
        // An empty image means refused. Such a client gets no reply frame, only the disconnect in
        // WorkLoop.
        if (const std::wstring image = AcceptedClientImage(pipe); !image.empty())
            ServeRequest(pipe, image, tools);
    }
    catch (...)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR Wirecall: serving a request failed");
    }
}

uint32_t WirecallServer::CopySenderImage(wchar_t* buffer, uint32_t chars)
{
    // The variable is per thread, so a thread that the handler starts itself gets 0 here.
    if (t_senderImage.empty())
        return 0;
    // Counts the terminator: a path of 20 characters needs 21. A buffer of 20 is left untouched
    // and 21 is returned, so a null buffer asks for the size.
    const auto needed = static_cast<uint32_t>(t_senderImage.size() + 1);
    if (buffer != nullptr && chars >= needed)
        memcpy(buffer, t_senderImage.c_str(), needed * sizeof(wchar_t));
    return needed;
}

std::wstring WirecallServer::AcceptedClientImage(HANDLE pipe)
{
    ULONG clientId = 0;
    PeerFacts::Facts facts;
    if (GetNamedPipeClientProcessId(pipe, &clientId))
        facts = m_clients.Of(clientId);
    // Also reached when the client's id could not be had, since facts then keeps its default of an
    // unknown session.
    if (!facts.sessionKnown)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Wirecall: client of unknown process refused (%lu)", GetLastError());
        return {};
    }
    const DWORD clientSession = facts.session;
    const std::wstring& image = facts.image;
    // An image that could not be read is empty and lies in no folder, so it is refused here, and
    // an empty return value always means refusal.
    if (!WirecallPeer::IsAcceptableClient(clientSession, m_session, image, m_installFolder))
    {
        // Keyed by path and not by process id, so a program that is started again and again still
        // shares one line a minute.
        const std::optional<RefusalThrottle::Line> line = Throttled(m_refusals, image);
        if (line && line->together)
            CrashHandlerTraceW(TraceLevel::kError,
                               L"Wirecall: client %lu (%ls, session %lu) refused; more than %u programs are refused "
                               L"at once, their refusals are counted together: %u more since the last such line",
                               clientId, image.c_str(), clientSession,
                               static_cast<unsigned>(RefusalThrottle::kImagesKept), line->unlogged);
        else if (line && line->unlogged == 0)
            CrashHandlerTraceW(TraceLevel::kError, L"Wirecall: client %lu (%ls, session %lu) refused", clientId,
                               image.c_str(), clientSession);
        else if (line)
            CrashHandlerTraceW(TraceLevel::kError,
                               L"Wirecall: client %lu (%ls, session %lu) refused, %u times more since its last line",
                               clientId, image.c_str(), clientSession, line->unlogged);
        return {};
    }
    return image;
}

void WirecallServer::ServeRequest(HANDLE pipe, const std::wstring& senderImage, WorkerTools& tools)
{
    if (!tools.ioEvent)
        tools.ioEvent = WirecallIo::Own(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!tools.ioEvent)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Wirecall: request not served: no event (%lu)", GetLastError());
        return;
    }
    const HANDLE ioEvent = tools.ioEvent.Get();
    // Header and body share these 10 seconds. The handler's own time counts against neither this
    // limit nor the reply's, which starts after it.
    const WirecallIo::Deadline requestDeadline(kClientStepMs);
    DWORD error = 0;
    RequestHeader header = {};
    // Begins as a refusal without bytes, and becomes an answer only after the handler has returned
    // with a valid size.
    ReplyHeader reply = {Wirecall::kReplyMagic, Wirecall::kStatusRefused, 0};
    std::vector<BYTE> request;
    uint32_t answerBytes = 0;
    if (WirecallIo::ReadAll(pipe, &header, sizeof header, requestDeadline, m_stop.Get(), &error, ioEvent) !=
        WirecallIo::IoResult::Done)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Wirecall: request refused: no complete header (%lu)", error);
        return;
    }
    // The body of such a frame is not read here: the refusal goes out at once, and the loop at the
    // end drops what the client still sends.
    if (header.magic != Wirecall::kRequestMagic || header.bytes > Wirecall::kMaxRequestBytes)
    {
        CrashHandlerTraceW(TraceLevel::kError,
                           L"Wirecall: request refused: malformed or oversized (magic 0x%08x, %u bytes, at most %u)",
                           header.magic, header.bytes, Wirecall::kMaxRequestBytes);
    }
    else
    {
        request.resize(header.bytes);
        if (header.bytes > 0 && WirecallIo::ReadAll(pipe, request.data(), header.bytes, requestDeadline, m_stop.Get(),
                                                    &error, ioEvent) != WirecallIo::IoResult::Done)
        {
            CrashHandlerTraceW(TraceLevel::kError, L"Wirecall: request refused: %u bytes announced, fewer came (%lu)",
                               header.bytes, error);
            return;
        }
        // The handler's buffer is left uninitialised: zeroing its 4 MB for every request
        // costs more than the whole exchange, and only the bytes it writes are sent.
        if (!tools.answer)
            tools.answer.reset(new BYTE[Wirecall::kMaxReplyBytes]);
        // Tells the handler the capacity on the way in and takes the answer's length on the way
        // out.
        uint32_t written = Wirecall::kMaxReplyBytes;
        {
            const SenderScope sender(senderImage);
            // Runs on a worker thread without a lock, so calls for different clients can overlap
            // on the same context. For an empty request the data pointer may be null.
            m_handler(request.data(), header.bytes, tools.answer.get(), &written, m_context);
        }
        // A size beyond the buffer leaves reply as the refusal it began as, and none of the
        // handler's bytes are sent.
        if (written > Wirecall::kMaxReplyBytes)
        {
            CrashHandlerTraceW(TraceLevel::kError, L"ERROR Wirecall: the handler claims %u answer bytes, refused",
                               written);
        }
        else
        {
            answerBytes = written;
            reply.status = Wirecall::kStatusAnswered;
            reply.bytes = written;
        }
    }
    const WirecallIo::Deadline replyDeadline(kClientStepMs);
    if (WirecallIo::WriteAll(pipe, &reply, sizeof reply, replyDeadline, m_stop.Get(), &error, ioEvent) !=
            WirecallIo::IoResult::Done ||
        (answerBytes > 0 && WirecallIo::WriteAll(pipe, tools.answer.get(), answerBytes, replyDeadline, m_stop.Get(),
                                                 &error, ioEvent) != WirecallIo::IoResult::Done))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Wirecall: the answer did not reach the client (%lu)", error);
        return;
    }
    // Disconnecting drops what the client has not read yet: wait for it to close its end. Bytes it sent
    // past its frame are read and dropped until then, since any one of them would end a single read early.
    BYTE ignored[kDrainBytes];
    // The usual end is a failed read when the client closes. With 5000 surplus bytes the first
    // pass drops 4096 and the second holds 904 and waits. The stop event is tested here too,
    // because a read filled in one piece without waiting never looks at it.
    while (WirecallIo::ReadAll(pipe, ignored, sizeof ignored, replyDeadline, m_stop.Get(), &error, ioEvent) ==
               WirecallIo::IoResult::Done &&
           WaitForSingleObject(m_stop.Get(), 0) != WAIT_OBJECT_0)
    {
    }
}
