#pragma once
// The outside event-log library as a vidararid task binds it: loaded once,
// by its full path through the trusted loader (the tasks run in the elevated
// tray), with both exports checked; freed when the object ends, after the
// task has ended its subscriptions.
//
//   CEventListenerLibrary library(folder + L"modules\\common\\WindowsEventListener.dll", L"DU");
//   DWORD handle = library.Listen(L"System", 1, 10110, this);   // 0: none (missing library logged once)
//   library.Unlisten(handle);
#include "outside/windowseventlistener/include/WindowsEventListener.h"

#include <windows.h>

#include <mutex>
#include <string>

class CEventListenerLibrary
{
  public:
    // The default path is modules\common\WindowsEventListener.dll of the host program's folder.
    CEventListenerLibrary(std::wstring path, std::wstring traceTag);
    ~CEventListenerLibrary();
    CEventListenerLibrary(const CEventListenerLibrary&) = delete;
    CEventListenerLibrary& operator=(const CEventListenerLibrary&) = delete;

    [[nodiscard]] static std::wstring DefaultPath();

    // A subscription handle; 0 when the library or its exports are missing.
    [[nodiscard]] DWORD Listen(const wchar_t* logName, int mode, int eventId, IWindowsEventListener* listener);
    // Ends a subscription; never call it holding a lock the listener's callback takes.
    void Unlisten(DWORD handle);

  private:
    [[nodiscard]] bool Bind();

    std::wstring m_path;
    std::wstring m_traceTag;
    std::mutex m_lock;
    HMODULE m_library = nullptr;
    bool m_tried = false;
    WindowsEventListener::Listen m_listen = nullptr;
    WindowsEventListener::Unlisten m_unlisten = nullptr;
};
