/*
 * Carries one module request to the tray and brings the answer back. Send turns the message into
 * UTF-8 JSON, offers a first buffer, fetches a longer answer in a second step and passes the bytes
 * to DecodeAnswer, which accepts them only when they name the type of request that was sent. No
 * state is kept between calls.
 */
#include "framework/tray/TrayRequest.h"

#include "foundation/text/TextConversion.h"
#include "framework/tray/ModuleRecords.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <windows.h>

#include <vector>

namespace TrayRequest
{
std::string EncodeRequest(const ModuleMessage& message)
{
    const std::wstring text = WriteModuleMessage(message);
    return TextToUtf8(CString(text.data(), static_cast<int>(text.size())));
}

bool DecodeAnswer(const void* reply, uint32_t replyBytes, int requestType, ModuleResult& result)
{
    // Checked before the cast: 7 bytes would end in half a character, and fewer than 2 hold none.
    if (reply == nullptr || replyBytes < sizeof(wchar_t) || replyBytes % sizeof(wchar_t) != 0)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"TrayRequest: answer to request %d is absent or not UTF-16 (%u bytes)",
                           requestType, replyBytes);
        return false;
    }
    // The byte count sets the length, so the reply needs no terminator: 10 bytes give 5
    // characters.
    std::wstring text(static_cast<const wchar_t*>(reply), replyBytes / sizeof(wchar_t));
    // A terminator the tray may have counted is not part of the JSON.
    while (!text.empty() && text.back() == L'\0')
        text.pop_back();
    // Assigned before the type is checked, so after a false return the caller's earlier result is
    // already overwritten.
    result = ReadModuleResult(text);
    // ReadModuleResult takes "ModuleRequest" and everything else only together.
    if (result.request.requestType != requestType)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"TrayRequest: unreadable answer to request %d", requestType);
        return false;
    }
    return true;
}

bool IsLocalChannel(const std::wstring& channel)
{
    for (const wchar_t* local : {L"", L".", L"localhost", L"127.0.0.1"})
        if (lstrcmpiW(channel.c_str(), local) == 0)
            return true;
    return false;
}

bool Send(IWirecallClient& client, const std::wstring& channel, const ModuleMessage& message, int32_t timeoutMs,
          ModuleResult& result)
{
    const std::string request = EncodeRequest(message);
    if (request.empty())
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::vector<wchar_t> reply(kReplyChars, L'\0');
    // Goes in as the room in bytes (4096 characters, 8192 bytes) and comes back as the size of the
    // answer.
    uint32_t replyBytes = kReplyChars * sizeof(wchar_t);
    if (!client.Send(channel.c_str(), request.data(), static_cast<uint32_t>(request.size()), reply.data(), &replyBytes,
                     timeoutMs))
    {
        // Other errors leave at once, with the client's last error still in place for the caller.
        if (GetLastError() != ERROR_MORE_DATA)
            return false;
        // The answer did not fit: fetch it whole, never cut.
        reply.assign(replyBytes / sizeof(wchar_t) + 1, L'\0');
        // The extra character makes up for the division rounding down: 10001 bytes give 5000 + 1
        // characters, so 10002 bytes are offered.
        replyBytes = static_cast<uint32_t>(reply.size() * sizeof(wchar_t));
        if (!client.TakePendingReply(reply.data(), &replyBytes))
        {
            CrashHandlerTraceW(TraceLevel::kError, L"TrayRequest: the long answer to request %d was lost",
                               message.requestType);
            // Set after the trace, so that tracing cannot replace the code the caller reads.
            SetLastError(ERROR_INVALID_DATA);
            return false;
        }
    }
    if (!DecodeAnswer(reply.data(), replyBytes, message.requestType, result))
    {
        // The request reached the tray: the caller must not take this for a channel still opening.
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    return true;
}
} // namespace TrayRequest
