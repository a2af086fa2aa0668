#pragma once
// One request to the tray program and its whole answer.
#include "framework/tray/ModuleMessage.h"
#include "outside/wirecall/include/Wirecall.h"

#include <string>

namespace TrayRequest
{
// The reply buffer a request starts with: 4096 wide characters.
constexpr uint32_t kReplyChars = 4096;

// The request's JSON as UTF-8 bytes.
std::string EncodeRequest(const ModuleMessage& message);

// Reads an answer of replyBytes bytes of UTF-16 text. False unless it is a
// readable answer to a request of the given type: an absent or unreadable
// answer is never taken as "level 0, no texts".
[[nodiscard]] bool DecodeAnswer(const void* reply, uint32_t replyBytes, int requestType, ModuleResult& result);

// Sends message on channel (timeoutMs -1: no limit) and reads the answer,
// however long. False when the call fails (GetLastError: the IPC library's
// error) or the answer is absent or unreadable (ERROR_INVALID_DATA).
[[nodiscard]] bool Send(IWirecallClient& client, const std::wstring& channel, const ModuleMessage& message,
                        int32_t timeoutMs, ModuleResult& result);

// "", ".", "localhost" and "127.0.0.1" (ignoring case): the local tray. No
// other endpoint is ever asked to run a module.
[[nodiscard]] bool IsLocalChannel(const std::wstring& channel);
} // namespace TrayRequest
