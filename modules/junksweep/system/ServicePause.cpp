/*
 * Stops a service on construction and starts it again on Resume or destruction, keeping in
 * m_wasRunning whether a start is owed. Each of the two steps opens its own handles to the service
 * manager and the service, so none stays open in between. Failures are only traced; the caller
 * goes on either way.
 */
#include "modules/junksweep/system/ServicePause.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <windows.h>

namespace junksweep
{
namespace
{
constexpr int kTraceError = 3;
constexpr int kTraceInformation = 8;

struct ServiceHandle
{
    SC_HANDLE handle;
    ~ServiceHandle()
    {
        if (handle)
            CloseServiceHandle(handle);
    }
};

DWORD CurrentState(SC_HANDLE service)
{
    // A failed query gives 0, which is none of the Windows service states, so it never passes for
    // stopped.
    SERVICE_STATUS status = {};
    return QueryServiceStatus(service, &status) ? status.dwCurrentState : 0;
}

// Polls until the service reaches the state or the time is up.
bool WaitForState(SC_HANDLE service, DWORD state)
{
    // With 30000 ms and steps of 250 ms this makes up to 120 polls; the check after the loop
    // covers the last sleep.
    for (unsigned waited = 0; waited < ServicePause::kStopWaitMs; waited += ServicePause::kPollMs)
    {
        if (CurrentState(service) == state)
            return true;
        Sleep(ServicePause::kPollMs);
    }
    return CurrentState(service) == state;
}
} // namespace

ServicePause::ServicePause(const std::wstring& name) : m_name(name)
{
    const ServiceHandle manager{OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT)};
    const ServiceHandle service{
        manager.handle ? OpenServiceW(manager.handle, name.c_str(), SERVICE_QUERY_STATUS | SERVICE_STOP) : nullptr};
    if (!service.handle)
    {
        CrashHandlerTraceW(kTraceError, L"TrashFiles: service %ls cannot be opened (%lu)", name.c_str(),
                           GetLastError());
        return;
    }
    // A service already stopped leaves m_wasRunning false, so Resume will not start it.
    if (CurrentState(service.handle) == SERVICE_STOPPED)
        return;
    // Set before the stop request, so a stop that fails or takes too long is still followed by a
    // start attempt.
    m_wasRunning = true;
    SERVICE_STATUS status = {};
    // A service that ended by itself since the state check reports ERROR_SERVICE_NOT_ACTIVE; that
    // is no failure, and the wait below confirms it.
    if (!ControlService(service.handle, SERVICE_CONTROL_STOP, &status) && GetLastError() != ERROR_SERVICE_NOT_ACTIVE)
        CrashHandlerTraceW(kTraceError, L"TrashFiles: service %ls does not stop (%lu)", name.c_str(), GetLastError());
    else if (!WaitForState(service.handle, SERVICE_STOPPED))
        CrashHandlerTraceW(kTraceError, L"TrashFiles: service %ls did not stop in time", name.c_str());
    else
        CrashHandlerTraceW(kTraceInformation, L"TrashFiles: service %ls stopped", name.c_str());
}

ServicePause::~ServicePause()
{
    Resume();
}

void ServicePause::Resume()
{
    if (!m_wasRunning)
        return;
    // Cleared before the attempt, so the destructor does not start the service a second time after
    // an explicit Resume, even when this start fails.
    m_wasRunning = false;
    const ServiceHandle manager{OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT)};
    const ServiceHandle service{
        manager.handle ? OpenServiceW(manager.handle, m_name.c_str(), SERVICE_QUERY_STATUS | SERVICE_START) : nullptr};
    if (!service.handle ||
        (!StartServiceW(service.handle, 0, nullptr) && GetLastError() != ERROR_SERVICE_ALREADY_RUNNING))
        CrashHandlerTraceW(kTraceError, L"TrashFiles: service %ls cannot be started again (%lu)", m_name.c_str(),
                           GetLastError());
    else
        CrashHandlerTraceW(kTraceInformation, L"TrashFiles: service %ls started again", m_name.c_str());
}
} // namespace junksweep
