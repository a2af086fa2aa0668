// Stand-in for the outside event-log library. A subscription is a real
// wevtapi subscription to the log's events of one id (Wine's wevtapi is stubs
// and delivers none) and an entry in this library's own list, through which
// the test export RaiseWindowsEvent delivers an event on a thread of its own.
// Every call is logged to the trace log, and to the file that the environment
// variable WindowsEventListener::kCallLogVariable names while a test sets it.
//
// A subscription may be ended from inside its own callback. Ended from any
// other thread, UnListenToWindowsEvent returns only after a running callback
// of that subscription has returned, so its listener may then die.
#include "outside/windowseventlistener/include/WindowsEventListener.h"

#include "outside/common/StandInLog.h"
#include "outside/crashhandler/include/ExportGuard.h"

#include <windows.h>

#include <winevt.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr wchar_t kTitle[] = L"WindowsEventListener";

struct Subscription
{
    std::wstring log;
    int eventId = 0;
    IWindowsEventListener* listener = nullptr;
    EVT_HANDLE system = nullptr;
};

std::mutex g_lock;
std::condition_variable g_callbackEnded;
std::map<DWORD, Subscription> g_subscriptions;
std::map<DWORD, DWORD> g_runningCallbacks; // subscription -> the thread running its callback
DWORD g_nextHandle = 1;

void Log(const std::wstring& line)
{
    StandInLogLine(kTitle, WindowsEventListener::kCallLogVariable, line);
}

void Deliver(DWORD handle, const std::wstring& xml)
{
    IWindowsEventListener* listener = nullptr;
    {
        std::unique_lock<std::mutex> lock(g_lock);
        const auto found = g_subscriptions.find(handle);
        if (found == g_subscriptions.end())
            return;
        listener = found->second.listener;
        g_runningCallbacks[handle] = GetCurrentThreadId();
    }
    Log(L"OnWindowsEvent " + std::to_wstring(handle));
    listener->OnWindowsEvent(xml.c_str());
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_runningCallbacks.erase(handle);
    }
    g_callbackEnded.notify_all();
    Log(L"OnWindowsEvent " + std::to_wstring(handle) + L" returned");
}

DWORD WINAPI SystemEvent(EVT_SUBSCRIBE_NOTIFY_ACTION action, PVOID context, EVT_HANDLE event)
{
    if (action != EvtSubscribeActionDeliver)
        return 0;
    DWORD used = 0;
    DWORD properties = 0;
    EvtRender(nullptr, event, EvtRenderEventXml, 0, nullptr, &used, &properties);
    std::vector<wchar_t> xml(used / sizeof(wchar_t) + 1, L'\0');
    if (!EvtRender(nullptr, event, EvtRenderEventXml, static_cast<DWORD>(xml.size() * sizeof(wchar_t)), xml.data(),
                   &used, &properties))
        return 0;
    Deliver(static_cast<DWORD>(reinterpret_cast<UINT_PTR>(context)), xml.data());
    return 0;
}

EVT_HANDLE SubscribeSystem(const wchar_t* logName, int eventId, DWORD handle)
{
    // Id 0 asks for every event of the log.
    const std::wstring query =
        eventId == WindowsEventListener::kAnyEvent ? L"*" : L"*[System[(EventID=" + std::to_wstring(eventId) + L")]]";
    return EvtSubscribe(nullptr, nullptr, logName, query.c_str(), nullptr,
                        reinterpret_cast<PVOID>(static_cast<UINT_PTR>(handle)), SystemEvent,
                        EvtSubscribeToFutureEvents);
}
} // namespace

namespace
{
DWORD Listen(const wchar_t* logName, int mode, int eventId, IWindowsEventListener* listener)
{
    if (logName == nullptr || listener == nullptr ||
        (mode != WindowsEventListener::kModeFutureEvents && mode != WindowsEventListener::kModeFutureEventsWithData))
    {
        Log(L"ListenToWindowsEvent refused");
        return 0;
    }
    DWORD handle = 0;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        handle = g_nextHandle++;
        g_subscriptions[handle] = Subscription{logName, eventId, listener, nullptr};
    }
    // Outside the lock: a real event may arrive at once and look its subscription up.
    EVT_HANDLE system = SubscribeSystem(logName, eventId, handle);
    {
        std::lock_guard<std::mutex> lock(g_lock);
        const auto found = g_subscriptions.find(handle);
        if (found != g_subscriptions.end())
            found->second.system = system;
        else if (system != nullptr)
            EvtClose(system);
    }
    Log(L"ListenToWindowsEvent " + std::wstring(logName) + L" " + std::to_wstring(mode) + L" " +
        std::to_wstring(eventId) + L" -> " + std::to_wstring(handle));
    return handle;
}

BOOL Unlisten(DWORD handle)
{
    EVT_HANDLE system = nullptr;
    {
        std::unique_lock<std::mutex> lock(g_lock);
        const auto found = g_subscriptions.find(handle);
        if (found == g_subscriptions.end())
        {
            lock.unlock();
            Log(L"UnListenToWindowsEvent " + std::to_wstring(handle) + L" unknown");
            return FALSE;
        }
        system = found->second.system;
        g_subscriptions.erase(found);
        // Its callback on another thread ends first; from inside that callback there is nothing to wait for.
        g_callbackEnded.wait(lock, [handle] {
            const auto running = g_runningCallbacks.find(handle);
            return running == g_runningCallbacks.end() || running->second == GetCurrentThreadId();
        });
    }
    if (system != nullptr)
        EvtClose(system);
    Log(L"UnListenToWindowsEvent " + std::to_wstring(handle));
    return TRUE;
}

std::wstring Escaped(const std::wstring& text)
{
    std::wstring escaped;
    for (const wchar_t c : text)
        switch (c)
        {
        case L'&':
            escaped += L"&amp;";
            break;
        case L'<':
            escaped += L"&lt;";
            break;
        case L'>':
            escaped += L"&gt;";
            break;
        default:
            escaped += c;
        }
    return escaped;
}

int Raise(const wchar_t* logName, int eventId, const std::wstring& eventData)
{
    if (logName == nullptr)
        return 0;
    std::vector<DWORD> matching;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        for (const auto& [handle, subscription] : g_subscriptions)
            if ((subscription.eventId == eventId || subscription.eventId == WindowsEventListener::kAnyEvent) &&
                _wcsicmp(subscription.log.c_str(), logName) == 0)
                matching.push_back(handle);
    }
    Log(L"RaiseWindowsEvent " + std::wstring(logName) + L" " + std::to_wstring(eventId) + L" -> " +
        std::to_wstring(matching.size()));
    if (matching.empty())
        return 0;
    const std::wstring xml = L"<Event><System><EventID>" + std::to_wstring(eventId) + L"</EventID><Channel>" + logName +
                             L"</Channel></System>" + eventData + L"</Event>";
    std::thread([matching, xml] {
        for (const DWORD handle : matching)
            Deliver(handle, xml);
    }).detach();
    return static_cast<int>(matching.size());
}
} // namespace

// Every export answers its contract's failure value (no subscription, not
// ended, delivered to none) instead of letting an exception reach the host.
extern "C" DWORD __stdcall ListenToWindowsEvent(const wchar_t* logName, int mode, int eventId,
                                                IWindowsEventListener* listener)
{
    return GuardedExport(__func__, DWORD{0}, [&] { return Listen(logName, mode, eventId, listener); });
}

extern "C" BOOL __stdcall UnListenToWindowsEvent(DWORD handle)
{
    return GuardedExport(__func__, BOOL{FALSE}, [&] { return Unlisten(handle); });
}

extern "C" int __stdcall RaiseWindowsEvent(const wchar_t* logName, int eventId)
{
    return GuardedExport(__func__, 0, [&] { return Raise(logName, eventId, std::wstring()); });
}

extern "C" int __stdcall RaiseWindowsEventWithData(const wchar_t* logName, int eventId, const wchar_t* const* items,
                                                   int count)
{
    return GuardedExport(__func__, 0, [&] {
        std::wstring eventData = L"<EventData>";
        for (int i = 0; items != nullptr && i < count; ++i)
            eventData += L"<Data>" + Escaped(items[i] != nullptr ? items[i] : L"") + L"</Data>";
        return Raise(logName, eventId, eventData + L"</EventData>");
    });
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        DisableThreadLibraryCalls(instance);
    return TRUE;
}
