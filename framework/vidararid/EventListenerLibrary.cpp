/*
 * Loads the event listener DLL at the first Listen and forwards subscriptions to its two exports.
 * A single attempt decides for the object's whole life. The mutex guards that binding, while the
 * exports themselves are called outside it.
 */
#include "framework/vidararid/EventListenerLibrary.h"

#include "foundation/paths/HostFiles.h"
#include "foundation/system/TrustedLibrary.h"
#include "outside/crashhandler/include/CrashHandler.h"

namespace
{
constexpr wchar_t kRelativePath[] = L"modules\\common\\WindowsEventListener.dll";

template <typename Function> Function Export(HMODULE library, const char* name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}
} // namespace

CEventListenerLibrary::CEventListenerLibrary(std::wstring path, std::wstring traceTag)
    : m_path(path.empty() ? DefaultPath() : std::move(path)), m_traceTag(std::move(traceTag))
{
}

CEventListenerLibrary::~CEventListenerLibrary()
{
    if (m_library != nullptr)
        FreeLibrary(m_library);
}

std::wstring CEventListenerLibrary::DefaultPath()
{
    // Joined without a separator, so the folder must come with its trailing backslash.
    return std::wstring(GetHostProgramFolder().GetString()) + kRelativePath;
}

bool CEventListenerLibrary::Bind()
{
    // Later calls answer from the stored pointers: a failed load is neither repeated nor traced
    // again.
    if (m_tried)
        return m_listen != nullptr && m_unlisten != nullptr;
    m_tried = true;
    m_library = LoadTrustedLibrary(KvOSAL::KvPath(m_path.c_str()));
    if (m_library == nullptr)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"%s ### no event listener, the vidararid stays idle: %s",
                           m_traceTag.c_str(), m_path.c_str());
        return false;
    }
    m_listen = Export<WindowsEventListener::Listen>(m_library, WindowsEventListener::kListenName);
    m_unlisten = Export<WindowsEventListener::Unlisten>(m_library, WindowsEventListener::kUnlistenName);
    // Both exports are required, as a subscription that could not be ended would be of no use. The
    // library stays loaded until the destructor.
    if (m_listen == nullptr || m_unlisten == nullptr)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"%s ### the event listener lacks its exports, the vidararid stays idle",
                           m_traceTag.c_str());
        return false;
    }
    return true;
}

DWORD CEventListenerLibrary::Listen(const wchar_t* logName, int mode, int eventId, IWindowsEventListener* listener)
{
    WindowsEventListener::Listen listen = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!Bind())
            return 0;
        listen = m_listen;
    }
    // Called after the lock is released, so a callback that comes back into this object does not
    // block on it.
    return listen(logName, mode, eventId, listener);
}

void CEventListenerLibrary::Unlisten(DWORD handle)
{
    WindowsEventListener::Unlisten unlisten = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Does not bind: before a first Listen the pointer is null and the call does nothing.
        unlisten = m_unlisten;
    }
    if (handle != 0 && unlisten != nullptr)
        unlisten(handle);
}
