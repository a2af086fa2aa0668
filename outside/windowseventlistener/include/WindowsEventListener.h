#pragma once
// The contract of the outside event-log library WindowsEventListener.dll
// (modules\common below the host program's folder): a subscription to the
// events of one id in one Windows event log, each delivered to a listener as
// its XML text on a thread of the library's own.
//
//   HMODULE library = LoadTrustedLibrary(folder + L"modules\\common\\WindowsEventListener.dll");
//   auto listen = (WindowsEventListener::Listen)GetProcAddress(library, WindowsEventListener::kListenName);
//   DWORD handle = listen(L"System", 1, 10110, &listener);   // 0: no subscription
//   ...listener.OnWindowsEvent(xml) for every matching event...
//   unlisten(handle);                                         // also from inside the callback
//
// Mode 1 delivers events logged from now on. A subscription is ended before
// its listener dies, and the library is freed only after every subscription
// has ended and no callback runs.
#include <windows.h>

class IWindowsEventListener
{
  public:
    virtual void __stdcall OnWindowsEvent(const wchar_t* eventXml) = 0;

  protected:
    ~IWindowsEventListener() = default;
};

namespace WindowsEventListener
{
constexpr int kModeFutureEvents = 1;
// Events logged from now on, rendered with their EventData items.
constexpr int kModeFutureEventsWithData = 2;
// As the event id: every event of the log.
constexpr int kAnyEvent = 0;
constexpr char kListenName[] = "ListenToWindowsEvent";
constexpr char kUnlistenName[] = "UnListenToWindowsEvent";
// The stand-in's test export: raises one event on a thread of its own.
constexpr char kRaiseName[] = "RaiseWindowsEvent";

using Listen = DWORD(__stdcall*)(const wchar_t* logName, int mode, int eventId, IWindowsEventListener* listener);
using Unlisten = BOOL(__stdcall*)(DWORD handle);
// The number of subscriptions the event was handed to (their calls follow on the library's thread).
using Raise = int(__stdcall*)(const wchar_t* logName, int eventId);
// The same with the event's EventData: one Data element per item, in order.
constexpr char kRaiseWithDataName[] = "RaiseWindowsEventWithData";
using RaiseWithData = int(__stdcall*)(const wchar_t* logName, int eventId, const wchar_t* const* items, int count);
// The stand-in's call log: each call is one line of the trace log, and while
// this environment variable of the process names a file (tests set it), the
// same line is appended to that file. Nothing is written beside the library.
constexpr wchar_t kCallLogVariable[] = L"ALTIVO_EVENTLISTENER_CALL_LOG";
} // namespace WindowsEventListener
