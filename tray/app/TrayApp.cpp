/*
 * Turns one command line into one run of the tray. InitInstance finds the program's folder, starts
 * COM, and then either runs a register, unregister or inform step and returns false, or lets
 * NormalStart make the frame and keep it. A named semaphore marks the running tray, and both ways
 * into NormalStart depend on it. The folder has to be known first, because the hooks, the frame
 * and the IPC library's path are built from it. On the way out the frame goes before COM ends and
 * before the marker is released.
 */
#include "tray/app/TrayApp.h"

#include "foundation/paths/InstallConfig.h"
#include "foundation/system/ProcessClose.h"
#include "foundation/system/ProcessSearch.h"
#include "framework/services/NamedSemaphores.h"
#include "framework/tray/IpcLoader.h"
#include "framework/tray/TrayRequest.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "tray/app/FrameRetry.h"
#include "tray/app/TrayCommandLine.h"
#include "tray/app/TrayRegistration.h"

#include <objbase.h>

#include <vector>

namespace
{
// Room for the longest path Windows handles, 32767 characters, and its ending null.
constexpr DWORD kPathChars = 32768;
constexpr const wchar_t* kProgramName = L"Vidararid.exe";

// The program's folder in its long form (the form the IPC library compares), with its backslash.
std::wstring ProgramFolder()
{
    std::vector<wchar_t> buffer(kPathChars);
    DWORD size = GetModuleFileNameW(nullptr, buffer.data(), kPathChars);
    // A path that does not fit is reported as the full buffer size, not as zero, so both count as
    // failure and the folder stays empty.
    if (size == 0 || size >= kPathChars)
        return {};
    std::vector<wchar_t> longPath(kPathChars);
    const DWORD longSize = GetLongPathNameW(buffer.data(), longPath.data(), kPathChars);
    std::wstring path = longSize > 0 && longSize < kPathChars ? std::wstring(longPath.data(), longSize)
                                                              : std::wstring(buffer.data(), size);
    // Cuts behind the last backslash: "C:\App\Vidararid.exe" becomes "C:\App\". Without a
    // backslash npos + 1 is 0 and the result is empty.
    path.resize(path.find_last_of(L'\\') + 1);
    return path;
}
} // namespace

CAltivoTrayApp::CAltivoTrayApp(HINSTANCE instance, const wchar_t* commandLine)
    : CWinApp(instance), m_commandLine(commandLine != nullptr ? commandLine : L"")
{
    CrashHandlerInstall();
}

CAltivoTrayApp::~CAltivoTrayApp()
{
    // The frame goes before the marker: released earlier, a second tray could start while this one
    // still holds its channel.
    m_frame.reset();
    (void)ReleaseNamedSemaphore(kSemaphore);
    CrashHandlerUninstall();
}

bool CAltivoTrayApp::InitInstance()
{
    m_folder = ProgramFolder();
    if (!m_folder.empty())
    {
        SetCurrentDirectoryW(m_folder.c_str());
        CrashHandlerTraceW(TraceLevel::kError, L"WorkingDir: %s", m_folder.c_str());
    }
    // S_FALSE, COM already started on this thread, counts as success too and needs its own
    // CoUninitialize.
    m_comStarted = SUCCEEDED(CoInitialize(nullptr));

    switch (TrayCommand::Parse(m_commandLine.c_str()))
    {
    case TrayCommand::Action::Register:
        RunHooks(true);
        return false;
    case TrayCommand::Action::Unregister: {
        // Only this installation's trays: another installation's tray is not ours to end.
        const KvString ownPath((m_folder + kProgramName).c_str());
        // Closing comes before the hooks, as a running tray has the same modules loaded. The hooks
        // run even when a tray did not close.
        if (IsProcessRunning(KvString(kProgramName), ownPath, true))
            CloseProcessesByImage(KvString(kProgramName), ownPath, false, kUnregisterCloseMs);
        RunHooks(false);
        return false;
    }
    case TrayCommand::Action::QuickAttendance:
        CrashHandlerTraceW(TraceLevel::kInfo, L"Vidararid.exe - DIRAZOZORARODED");
        // With a tray running this process only passes the request on; otherwise it becomes the
        // tray and sends the request to itself.
        if (SemaphoreExists(kSemaphore))
        {
            CrashHandlerTraceW(TraceLevel::kInfo, L"Vidararid.exe - DIRAZOZORARODED - already running - inform");
            InformRunningTray();
            return false;
        }
        return NormalStart(true);
    case TrayCommand::Action::NormalStart:
    default:
        return NormalStart(false);
    }
}

bool CAltivoTrayApp::NormalStart(bool quickAttendance)
{
    if (SemaphoreExists(kSemaphore))
    {
        CrashHandlerTraceW(TraceLevel::kInfo, L"STOP: Process already running");
        return false;
    }
    // A marker that could not be made is only traced; the tray starts without it.
    if (!CreateNamedSemaphore(kSemaphore))
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR: the tray's marker was not created (%lu)", GetLastError());
    // The lambda ignores the flag for a fresh object, since it makes a new frame at every try.
    // With the default rule that is one try, a wait of 5 seconds, then up to 15 more.
    const bool created = CreateFrameWithRetries(
        [this](bool) {
            try
            {
                // Every try gets a fresh frame: a failed one may have opened its channel
                // already, and only its end closes it again.
                m_frame.reset();
                m_frame = std::make_unique<CMainFrame>(m_folder);
                return m_frame->LoadFrame();
            }
            catch (...)
            {
                // An exception counts as a failed try, so the waits and further tries go on as
                // after a plain false.
                CrashHandlerTraceW(TraceLevel::kError, L"ERROR: LoadFrame raised an exception");
                return false;
            }
        },
        [](DWORD milliseconds) { Sleep(milliseconds); });
    if (!created)
    {
        m_frame.reset();
        return false;
    }
    // A plain pointer to a frame that m_frame owns; ExitInstance clears it before the frame dies.
    m_pMainWnd = m_frame.get();
    // Reaches this process's own server, which the frame opened while it was made.
    if (quickAttendance)
        InformRunningTray();
    return true;
}

void CAltivoTrayApp::RunHooks(bool registering) const
{
    if (registering)
        RegisterTray(m_folder, SystemTrayAutostart());
    else
        UnregisterTray(m_folder, SystemTrayAutostart());
}

void CAltivoTrayApp::InformRunningTray() const
{
    IpcLoader ipc(KvOSAL::KvPath(KvString((m_folder + L"modules\\common\\Wirecall32.dll").c_str())));
    IWirecallClient* client = ipc.CreateClient();
    if (client == nullptr)
        return;
    ModuleMessage message;
    message.requestType = ModuleRequest::kPlain13;
    const std::string request = TrayRequest::EncodeRequest(message);
    const KvString channel = ReadInstallCfgString(KvString(L"Remote"), KvString(L"ServerIP"));
    uint32_t replyBytes = 0;
    // No reply buffer is passed, as nothing in the answer is used. A failure is traced and the
    // start goes on.
    if (!client->Send(channel.GetString(), request.data(), static_cast<uint32_t>(request.size()), nullptr, &replyBytes,
                      static_cast<int32_t>(kInformTimeoutMs)))
        CrashHandlerTraceW(TraceLevel::kInfo, L"Vidararid.exe - the running tray was not told (%lu)", GetLastError());
    ipc.DestroyClient();
}

int CAltivoTrayApp::ExitInstance()
{
    // The frame's teardown unloads modules, so it has to run while COM is still up.
    m_pMainWnd = nullptr;
    m_frame.reset();
    if (m_comStarted)
        CoUninitialize();
    // Cleared so that a second call does not end COM twice.
    m_comStarted = false;
    return CWinApp::ExitInstance();
}
