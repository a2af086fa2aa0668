#pragma once
// Wirecall32.dll: requests and answers between processes of one machine over
// named pipes. One file, modules\common\Wirecall32.dll, loaded by name:
//
//   client = CreateClientInstance()
//   client->Send(channel, request, bytes, reply, &replyBytes, timeoutMs)   any thread, any number at once
//   DestroyClientInstance(client)
//
//   server = CreateServerInstance()
//   server->Listen(channel, handler, context)   returns once the channel is open
//   DestroyServerInstance(server)               stops accepting, ends every connection, waits for its threads
//   GetRequestSenderImage(buffer, chars)        inside a handler: the image of the process that sent its request
//
// Channels: "", ".", "localhost" and "127.0.0.1" (ignoring case) all name the
// one local channel of the installation; any other name is refused, since
// nothing may reach the tray from another machine. The pipe is
// \\.\pipe\Wirecall.<installation hash>, so two installations never meet.
//
// Framing (byte-mode pipe, little-endian 32-bit words):
//   request:  magic 'WCRQ' (0x51524357), byte count n (at most kMaxRequestBytes), n bytes
//   answer:   magic 'WCAN' (0x4E414357), status, byte count n (at most kMaxReplyBytes), n bytes
//   status:   0 answered (n may be 0: the handler wrote no answer), 1 refused (malformed or oversized request)
// Every connection is served on its own thread, so a request that runs for
// minutes never holds up another one (keep-alive and cancel requests).
//
// Peers: the server accepts a client only from its own session whose image lies
// in the installation folder (two levels above this DLL); the client accepts a
// server only whose image is the installation's Vidararid.exe.
//
// Nothing but plain types crosses this boundary; no call throws.
#include <windows.h>

#include <stdint.h>

namespace Wirecall
{
constexpr uint32_t kRequestMagic = 0x51524357;
constexpr uint32_t kReplyMagic = 0x4E414357;
constexpr uint32_t kStatusAnswered = 0;
constexpr uint32_t kStatusRefused = 1;
constexpr uint32_t kMaxRequestBytes = 1024 * 1024;
// The buffer a handler writes into; an answer is never longer.
constexpr uint32_t kMaxReplyBytes = 4 * 1024 * 1024;
constexpr int32_t kNoTimeLimit = -1;
} // namespace Wirecall

// Called on a connection's own thread for every request. replyBytes: in the
// buffer's capacity (kMaxReplyBytes), out the bytes written (0: no answer).
typedef void(__stdcall* WirecallHandler)(const void* request, uint32_t requestBytes, void* reply, uint32_t* replyBytes,
                                         void* context);

class IWirecallClient
{
  public:
    // The whole answer of this thread's last Send that failed with
    // ERROR_MORE_DATA. replyBytes: in the buffer's capacity, out the bytes copied.
    // False when there is none or it does not fit (replyBytes then says how much it needs).
    virtual bool __stdcall TakePendingReply(void* reply, uint32_t* replyBytes) = 0;
    // Sends one request and waits for its answer, at most timeoutMs (-1: no limit).
    // reply may be null (the answer is awaited and dropped); replyBytes: in the
    // buffer's capacity, out the answer's size. An answer larger than the buffer
    // is never cut: false with ERROR_MORE_DATA (GetLastError), replyBytes the
    // size needed, and the answer kept for TakePendingReply. Other failures set
    // ERROR_TIMEOUT, ERROR_ACCESS_DENIED (peer refused), ERROR_BAD_NETPATH
    // (not a local channel), ERROR_REQUEST_REFUSED (the server refused it) or the pipe's error.
    virtual bool __stdcall Send(const wchar_t* channel, const void* request, uint32_t requestBytes, void* reply,
                                uint32_t* replyBytes, int32_t timeoutMs) = 0;

  protected:
    ~IWirecallClient() = default;
};

class IWirecallServer
{
  public:
    // Opens the channel and serves it until DestroyServerInstance. False (with a
    // trace line) when the channel is not local, already open in any process, or
    // the server already listens.
    virtual bool __stdcall Listen(const wchar_t* channel, WirecallHandler handler, void* context) = 0;

  protected:
    ~IWirecallServer() = default;
};

extern "C"
{
    IWirecallClient* __stdcall CreateClientInstance();
    IWirecallServer* __stdcall CreateServerInstance();
    void __stdcall DestroyClientInstance(IWirecallClient* client);
    void __stdcall DestroyServerInstance(IWirecallServer* server);
    // Called by a handler on its own thread: the full image path of the
    // accepted client whose request it serves, copied with its terminator when
    // it fits. Answers the characters the path needs with its terminator, or 0
    // on a thread that serves no request.
    uint32_t __stdcall GetRequestSenderImage(wchar_t* buffer, uint32_t chars);
}

namespace WirecallEntry
{
using CreateClient = IWirecallClient*(__stdcall*)();
using CreateServer = IWirecallServer*(__stdcall*)();
using DestroyClient = void(__stdcall*)(IWirecallClient*);
using DestroyServer = void(__stdcall*)(IWirecallServer*);
using GetSenderImage = uint32_t(__stdcall*)(wchar_t*, uint32_t);

constexpr const char* kCreateClientName = "CreateClientInstance";
constexpr const char* kCreateServerName = "CreateServerInstance";
constexpr const char* kDestroyClientName = "DestroyClientInstance";
constexpr const char* kDestroyServerName = "DestroyServerInstance";
constexpr const char* kGetSenderImageName = "GetRequestSenderImage";
} // namespace WirecallEntry
