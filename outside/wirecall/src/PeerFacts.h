#pragma once
// What the peer checks ask of the process at the other end of a connection:
// its image and its session, kept for the processes seen last.
//
// Looking them up costs several calls into the system for every connection,
// more than the rest of an exchange. A kept entry holds a handle to its
// process, and no process id is given to another process while a handle to
// the first one is open: a connection from a kept id comes from that very
// process, whose image and session cannot have changed. The checks themselves
// are made for every connection as before; only the facts are remembered.
#include "outside/wirecall/src/PipeIo.h"

#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

class PeerFacts
{
  public:
    // Processes kept at most; the one used longest ago makes room.
    static constexpr size_t kKept = 16;

    struct Facts
    {
        std::wstring image; // empty when it could not be read
        DWORD session = 0;
        bool sessionKnown = false;
    };

    // The facts of the process processId; looked up when it is not kept.
    [[nodiscard]] Facts Of(DWORD processId);

  private:
    struct Entry
    {
        DWORD processId = 0;
        WirecallIo::Handle process;
        Facts facts;
        unsigned long long lastUse = 0;
    };

    std::mutex m_lock;
    std::vector<Entry> m_entries;
    unsigned long long m_uses = 0;
};
