#pragma once
#include "outside/wirecall/include/Wirecall.h"
#include "outside/wirecall/src/PeerFacts.h"
#include "outside/wirecall/src/PipeIo.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

class WirecallClient final : public IWirecallClient
{
  public:
    bool __stdcall TakePendingReply(void* reply, uint32_t* replyBytes) override;
    bool __stdcall Send(const wchar_t* channel, const void* request, uint32_t requestBytes, void* reply,
                        uint32_t* replyBytes, int32_t timeoutMs) override;

  private:
    // DWORD error on failure; the answer's bytes on success.
    [[nodiscard]] bool Exchange(const std::wstring& pipeName, const std::wstring& installFolder, const void* request,
                                uint32_t requestBytes, const WirecallIo::Deadline& deadline, std::vector<BYTE>& answer,
                                DWORD* error);

    // The servers' images, for the check of every connection.
    PeerFacts m_servers;
    // Answers too large for their caller's buffer, by the thread that asked.
    std::mutex m_pendingLock;
    std::map<DWORD, std::vector<BYTE>> m_pending;
};
