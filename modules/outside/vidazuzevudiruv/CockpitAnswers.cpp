/*
 * Carries a button press from the cockpit's thread back to the host that showed the message. A set
 * of registered hosts under one mutex decides whether the host pointer in a message's context may
 * still be used. NewContext allocates the context, OnAnswer takes it back and calls the host's
 * Answer.
 */
#include "modules/outside/vidazuzevudiruv/CockpitAnswers.h"

#include "modules/outside/vidazuzevudiruv/VidaRaridHost.h"

#include <windows.h>

#include <memory>
#include <mutex>
#include <set>

namespace vidazuzevudiruv::CockpitAnswers
{
namespace
{
struct Context
{
    VidaRaridHost* host = nullptr;
    std::wstring taskId;
    std::wstring entryText;
};

std::mutex& Lock()
{
    static std::mutex lock;
    return lock;
}

std::set<VidaRaridHost*>& Hosts()
{
    static std::set<VidaRaridHost*> hosts;
    return hosts;
}

void PinThisLibrary()
{
    // OnAnswer's address names the module to pin; its code then stays mapped until the process
    // ends.
    static std::once_flag pinned;
    std::call_once(pinned, [] {
        HMODULE self = nullptr;
        (void)GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                                 reinterpret_cast<LPCWSTR>(&OnAnswer), &self);
    });
}
} // namespace

void Register(VidaRaridHost* host)
{
    std::lock_guard<std::mutex> hold(Lock());
    Hosts().insert(host);
}

void Unregister(VidaRaridHost* host)
{
    std::lock_guard<std::mutex> hold(Lock());
    Hosts().erase(host);
}

void* NewContext(VidaRaridHost* host, const std::wstring& taskId, const std::wstring& entryText)
{
    PinThisLibrary();
    return new Context{host, taskId, entryText};
}

void __stdcall OnAnswer(int, int buttonId, const CockpitCheckBox*, int, void* context)
{
    try
    {
        // Owned from here and freed on each way out, so one context serves one callback.
        const std::unique_ptr<Context> answer(static_cast<Context*>(context));
        if (!answer)
            return;
        // Held across Answer, so Unregister waits for an answer in progress before the host can
        // go.
        std::lock_guard<std::mutex> hold(Lock());
        if (Hosts().count(answer->host) != 0)
            answer->host->Answer(answer->taskId, answer->entryText, buttonId);
    }
    catch (...)
    {
        // The cockpit's thread never meets an exception of ours.
    }
}
} // namespace vidazuzevudiruv::CockpitAnswers
