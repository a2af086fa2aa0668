/*
 * Waits for Windows events and then has the updater look for driver packages. The first event ends
 * both subscriptions, starts a check and polls until it is done; packages found become an open
 * entry for the host, and with none found it listens again. When the entry comes back open through
 * OnEntry1, the starter is run with the scan argument. Events arrive as callbacks, so m_lock
 * guards the handles and the m_handling and m_closing flags.
 */
#include "modules/drivefresh/vidararid/DriverUpdateVidaRarid.h"

#include "modules/drivefresh/module/DrivefreshRules.h"

#include "foundation/paths/HostFiles.h"
#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/LocalizedTexts.h"
#include "foundation/paths/StarterPath.h"
#include "foundation/system/Elevation.h"
#include "foundation/system/ProcessRun.h"
#include "outside/crashhandler/include/CrashHandler.h"

namespace drivefresh
{
namespace
{
constexpr wchar_t kScanArgument[] = L"/scan:Drivefresh";

// Keeps the trailing backslash. A path without one gives an empty string, because npos + 1 wraps
// to 0.
std::wstring FolderOf(const std::wstring& path)
{
    return path.substr(0, path.find_last_of(L'\\') + 1);
}
} // namespace

// The listener is built from m_seams, as the parameter has been moved from; m_seams must therefore
// stay declared before m_listener. Seams left unset get the real system functions and the host
// program's folder.
CDriverUpdateVidaRarid::CDriverUpdateVidaRarid(CDriverUpdater* updater, VidaRaridSeams seams)
    : m_updater(updater), m_seams(std::move(seams)), m_listener(m_seams.listenerPath, L"DU")
{
    if (!m_seams.vistaOrLater)
        m_seams.vistaOrLater = IsWindowsVistaOrLater;
    if (!m_seams.text)
        m_seams.text = [](const wchar_t* key) {
            return std::wstring(LoadLocalizedString(CString(key), true, CString(kIdentifier)).GetString());
        };
    if (m_seams.programFolder.empty())
        m_seams.programFolder = FolderOf(GetHostProgramPath().GetString());
    m_descriptor.id = L"DriverUpdateVidaRarid";
    m_descriptor.nameTextId = L"IDS_VIDARARID_SETTINGS_NAME";
    m_descriptor.descriptionTextId = L"IDS_VIDARARID_SETTINGS_DESCRIPTION";
    m_descriptor.checkModuleName = kIdentifier;
    m_descriptor.automode = false;
    m_descriptor.forbidden = !m_seams.vistaOrLater();
}

CDriverUpdateVidaRarid::~CDriverUpdateVidaRarid()
{
    try
    {
        {
            // Set under the lock that OnWindowsEvent takes first: from here on a new event returns
            // at once and ListenForEvents subscribes to nothing.
            std::lock_guard<std::mutex> lock(m_lock);
            m_closing = true;
        }
        // The stop ends a handler's wait for the check; the handler then returns at once.
        Stop();
        {
            // A handler already running still uses the members, so they may not go before it has
            // cleared m_handling.
            std::unique_lock<std::mutex> lock(m_lock);
            m_handlerEnded.wait(lock, [this] { return !m_handling; });
        }
        // The library is freed after this, with the member.
        EndSubscriptions();
    }
    catch (...)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"DU ### ERROR the vidararid did not end cleanly");
    }
}

std::wstring CDriverUpdateVidaRarid::Text(const wchar_t* key) const
{
    return m_seams.text(key);
}

// Can be called repeatedly: a handle of 0 marks a free slot, and only free slots are subscribed.
void CDriverUpdateVidaRarid::ListenForEvents()
{
    if (!m_seams.vistaOrLater())
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_closing || IsStopping())
        return;
    const int ids[] = {kFirstEventId, kSecondEventId};
    for (size_t i = 0; i < std::size(ids); ++i)
        if (m_handles[i] == 0)
            m_handles[i] = m_listener.Listen(kLogName, WindowsEventListener::kModeFutureEvents, ids[i], this);
}

void CDriverUpdateVidaRarid::EndSubscriptions()
{
    DWORD handles[2] = {0, 0};
    {
        // The handles are taken out and zeroed in one step, so two threads ending the
        // subscriptions cannot both release the same handle.
        std::lock_guard<std::mutex> lock(m_lock);
        std::copy(std::begin(m_handles), std::end(m_handles), handles);
        std::fill(std::begin(m_handles), std::end(m_handles), 0);
    }
    // Outside the lock: the library waits for a callback of the other subscription, which takes it.
    for (const DWORD handle : handles)
        m_listener.Unlisten(handle);
}

// Pause returns false when a stop cuts it short, so a stop ends the polling without waiting for
// the check. True means the check is done and no stop was seen.
bool CDriverUpdateVidaRarid::WaitForCheck()
{
    (void)m_updater->StartCheck();
    if (!Pause(m_seams.firstPollMs))
        return false;
    while (!m_updater->IsCheckDone())
        if (!Pause(m_seams.pollMs))
            return false;
    return !IsStopping();
}

void __stdcall CDriverUpdateVidaRarid::OnWindowsEvent(const wchar_t*)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // One event at a time: the first ends every subscription, so a second one is dropped.
        if (m_handling || m_closing)
            return;
        m_handling = true;
    }
    try
    {
        // Must run without m_lock held, since EndSubscriptions takes it itself.
        EndSubscriptions();
        if (!IsStopping() && m_updater != nullptr && WaitForCheck())
        {
            const size_t count = m_updater->GetPackageCount();
            if (count > 0)
            {
                VidaRaridEntry entry;
                entry.type = kEntryType;
                entry.state = kStateOpen;
                entry.vidaRaridName = Text(L"IDS_VIDARARID_SETTINGS_NAME");
                entry.name = Text(L"IDS_VIDARARID_EVENT_OPEN_NAME");
                entry.description = Formatted(Text(L"IDS_VIDARARID_EVENT_OPEN_DESCRIPTION"), std::to_wstring(count));
                entry.forceManual = true;
                entry.resetable = false;
                entry.buttons.solve = Text(L"IDS_VIDARARID_BTN_SOLVE");
                entry.buttons.hideShowDetails = true;
                entry.buttons.hideShowReport = true;
                // The subscriptions stay ended here, so further events bring no second entry while
                // this one is open.
                InformHost(entry);
            }
            else
                ListenForEvents();
        }
        else
            CrashHandlerTraceW(TraceLevel::kInfo, L"DU ### vidararid stopping, the event is dropped");
    }
    catch (...)
    {
        // An exception must not travel into the library's callback, and m_handling has to be
        // cleared below, or the destructor would wait forever.
        CrashHandlerTraceW(TraceLevel::kError, L"DU ### ERROR in the vidararid's event handler");
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_handling = false;
    }
    m_handlerEnded.notify_all();
}

bool CDriverUpdateVidaRarid::OnEntry1(VidaRaridEntry entry)
{
    // Its answer is no second offer of the scan.
    if (!entry.IsOpen())
        return false;
    // An empty path means the configured starter was not accepted; nothing is run then.
    const std::wstring starter = StarterPathIn(m_seams.programFolder);
    if (starter.empty())
    {
        // The task runs elevated: it starts nothing that lies outside the program's own folder.
        CrashHandlerTraceW(TraceLevel::kError,
                           L"DU ### install.cfg STARTEREXE is not a file name of the installation; not run");
    }
    else
    {
        const DWORD result = RunProcessAndWait(starter.c_str(), kScanArgument, kStarterIdleWaitMs, false, 0, nullptr);
        CrashHandlerTraceW(TraceLevel::kInfo, L"DU ### Run %s %s, #%d", starter.c_str(), kScanArgument,
                           static_cast<int>(result));
    }
    entry.SetAnswerState(kStateSolved);
    InformHost(entry);
    return false;
}
} // namespace drivefresh
