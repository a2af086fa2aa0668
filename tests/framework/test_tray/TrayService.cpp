#include "tests/framework/test_tray/TrayService.h"

#include "tests/support/SlowWaits.h"

#include <windows.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace
{
// The echoes answered so far, for a request that waits for them.
std::mutex g_echoLock;
std::condition_variable g_echoed;
int g_echoes = 0;

void Answer(const void* bytes, size_t size, void* reply, uint32_t* replyBytes)
{
    if (size > *replyBytes)
    {
        *replyBytes = 0;
        return;
    }
    memcpy(reply, bytes, size);
    *replyBytes = static_cast<uint32_t>(size);
}
} // namespace

namespace TrayService
{
void __stdcall HandleWireCommand(const void* request, uint32_t requestBytes, void* reply, uint32_t* replyBytes, void*)
{
    const std::string command(static_cast<const char*>(request), requestBytes);
    if (command.rfind("echo:", 0) == 0)
    {
        Answer(command.data() + 5, command.size() - 5, reply, replyBytes);
        const std::lock_guard<std::mutex> held(g_echoLock);
        ++g_echoes;
        g_echoed.notify_all();
    }
    else if (command.rfind("hold:", 0) == 0)
    {
        // Answered once so many echoes were answered, which a server that serves one connection at a time
        // never does while this one waits; how many it saw.
        const int wanted = static_cast<int>(std::strtol(command.c_str() + 5, nullptr, 10));
        std::unique_lock<std::mutex> held(g_echoLock);
        (void)g_echoed.wait_for(held, TestSupport::kHangGuard, [wanted] { return g_echoes >= wanted; });
        const std::string saw = "saw " + std::to_string(g_echoes);
        Answer(saw.data(), saw.size(), reply, replyBytes);
    }
    else if (command.rfind("sleep:", 0) == 0)
    {
        Sleep(static_cast<DWORD>(std::strtoul(command.c_str() + 6, nullptr, 10)));
        Answer("slept", 5, reply, replyBytes);
    }
    else if (command.rfind("big:", 0) == 0)
    {
        std::string big(std::strtoul(command.c_str() + 4, nullptr, 10), '\0');
        for (size_t i = 0; i < big.size(); ++i)
            big[i] = static_cast<char>('a' + i % 26);
        Answer(big.data(), big.size(), reply, replyBytes);
    }
    else
    {
        *replyBytes = 0;
    }
}

void __stdcall RecordRequest(const void* request, uint32_t requestBytes, void*, uint32_t* replyBytes, void*)
{
    // Connections are served on threads of their own: one writer at a time.
    static std::mutex lock;
    const std::lock_guard<std::mutex> held(lock);
    if (FILE* file = _wfopen(L"requests.txt", L"ab"))
    {
        fwrite(request, 1, requestBytes, file);
        fputc('\n', file);
        fclose(file);
    }
    *replyBytes = 0;
}
} // namespace TrayService
