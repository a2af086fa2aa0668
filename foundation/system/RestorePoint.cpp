/*
 * Opens and closes a nested System Restore point through SRSetRestorePointW. BeginRestorePoint
 * gets the VSS service started, enters a COM apartment, adjusts the registry on Windows 8 or later
 * and then sends the begin request. The system answers with a sequence number, which the caller
 * must keep and pass to EndRestorePoint so that the end request closes the same restore point.
 */
#include "foundation/system/RestorePoint.h"

#include "foundation/registry/Registry.h"
#include "foundation/system/Elevation.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Handles.h"
#include "platform/LazyFunction.h"

#include <objbase.h>

#include <string>

namespace
{
constexpr DWORD kServiceFullAccess = 0xF003F;
// One character of the description field is kept for the terminating null.
constexpr size_t kDescriptionChars = MAX_DESC_W - 1;
constexpr const wchar_t* kSystemRestoreKey = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore";

using SetRestorePointFunction = BOOL(WINAPI*)(PRESTOREPOINTINFOW, PSTATEMGRSTATUS);

// The restore-point client, loaded from System32 by its full path.
constinit LazyFunction<SetRestorePointFunction> s_setRestorePoint{L"SrClient.dll", "SRSetRestorePointW"};

class RestorePointClient
{
  public:
    RestorePointClient() : m_setRestorePoint(s_setRestorePoint.Get()) {}

    // The system's answer; sequence gets the number of the restore point.
    bool Set(DWORD eventType, INT64& sequence, const wchar_t* description)
    {
        if (!m_setRestorePoint)
            return false;
        // The sequence goes both ways: 0 goes in to begin and the number to close goes in to end,
        // and on success the system's number replaces it.
        RESTOREPOINTINFOW request = MakeRestorePointInfo(eventType, sequence, description);
        STATEMGRSTATUS status{};
        if (m_setRestorePoint(&request, &status) != TRUE)
        {
            // The call reports its reason in the status structure; copying it to the last error
            // lets BeginRestorePoint log it.
            if (status.nStatus != ERROR_SUCCESS)
                SetLastError(status.nStatus);
            return false;
        }
        sequence = status.llSequenceNumber;
        return true;
    }

  private:
    SetRestorePointFunction m_setRestorePoint = nullptr;
};

// Pairs each successful CoInitializeEx, S_FALSE included, with one CoUninitialize. A failed call
// must not be paired, for instance when the thread already belongs to a single-threaded apartment.
// Copying is deleted because a copy would uninitialize twice.
class ComApartment
{
  public:
    ComApartment() : m_result(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComApartment()
    {
        if (SUCCEEDED(m_result))
            CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    bool Ready() const { return SUCCEEDED(m_result); }

  private:
    HRESULT m_result;
};

// From Windows 8 on the system skips a restore point requested within a day
// of the last one; these values lift that for ours.
void AllowFrequentRestorePoints()
{
    CRegistry registry(false);
    // Best effort: when the key cannot be opened or a value not written, BeginRestorePoint still
    // makes its request.
    if (!registry.SetRootKey(HKEY_LOCAL_MACHINE) || !registry.SetKey(KvString(kSystemRestoreKey), true))
        return;
    (void)registry.WriteDword(KvString(L"SystemRestorePointCreationFrequency"), 0);
    (void)registry.WriteDword(KvString(L"ScopeSnapshots"), 0);
}

// Always returns false, so a caller can log and fail in one statement.
bool FailBegin(const KvString& description, DWORD lastError)
{
    CrashHandlerTraceW(TraceLevel::kError, L"ERROR ### SetSystemRestorePointBegin ### %ls, LastError #%d",
                       description.GetString(), static_cast<int>(lastError));
    return false;
}
} // namespace

RESTOREPOINTINFOW MakeRestorePointInfo(DWORD eventType, INT64 sequenceNumber, const wchar_t* description)
{
    RESTOREPOINTINFOW request{};
    request.dwEventType = eventType;
    request.dwRestorePtType = MODIFY_SETTINGS;
    request.llSequenceNumber = sequenceNumber;
    if (description)
        wcsncpy(request.szDescription, description, kDescriptionChars);
    // wcsncpy adds no null when the source fills the count: of a 300-character description it
    // copies 255, and this line ends the text at index 255.
    request.szDescription[kDescriptionChars] = L'\0';
    return request;
}

bool EnsureServiceRunning(const KvString& serviceName)
{
    const UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, kServiceFullAccess));
    if (!manager)
        return false;
    const UniqueServiceHandle service(OpenServiceW(manager.Get(), serviceName.GetString(), kServiceFullAccess));
    if (!service)
        return false;
    SERVICE_STATUS_PROCESS status{};
    DWORD size = 0;
    if (!QueryServiceStatusEx(service.Get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&status), sizeof status,
                              &size))
        return false;
    if (status.dwCurrentState == SERVICE_RUNNING)
        return true;
    // Success here means the start request was accepted; the service may still be starting on
    // return.
    return StartServiceW(service.Get(), 0, nullptr) != FALSE;
}

bool BeginRestorePoint(const KvString& description, INT64* sequenceNumber)
{
    if (!sequenceNumber)
        return false;
    if (!EnsureServiceRunning(KvString(L"VSS")))
    {
        // Read before the trace call, which could change the last error.
        const DWORD error = GetLastError();
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR ### SetSystemRestorePointBegin could not start VSS service");
        return FailBegin(description, error);
    }
    // Stays alive until the function returns, so the apartment covers the restore point request
    // below.
    const ComApartment com;
    if (!com.Ready())
        return false;
    RestorePointClient client;
    if (IsWindows8OrLater())
        AllowFrequentRestorePoints();
    // The local copy leaves the caller's number untouched when the request fails.
    INT64 sequence = 0;
    if (!client.Set(BEGIN_NESTED_SYSTEM_CHANGE, sequence, description.GetString()))
        return FailBegin(description, GetLastError());
    *sequenceNumber = sequence;
    return true;
}

bool EndRestorePoint(INT64 sequenceNumber)
{
    if (!EnsureServiceRunning(KvString(L"VSS")))
        return false;
    RestorePointClient client;
    // Set writes the system's number back, so it gets a copy, which is then dropped.
    INT64 sequence = sequenceNumber;
    return client.Set(END_NESTED_SYSTEM_CHANGE, sequence, L"");
}
