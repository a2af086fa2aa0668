// The remote road of CCheckModule: the check or resolve runs in the elevated
// tray program, which this object asks over the IPC library and polls for
// progress (and the host's cancel) while the main request waits.
#include "framework/module/CheckModule.h"

#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/ModulePaths.h"
#include "foundation/system/Elevation.h"
#include "framework/tray/TrayRequest.h"
#include "framework/tray/TrayStarter.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <algorithm>

namespace
{
constexpr DWORD kIdlePauseMs = 250;
constexpr DWORD kPollPauseMs = 500;
constexpr DWORD kPauseSliceMs = 50;
// A progress poll is quick; one that takes longer means the tray no longer answers.
constexpr int32_t kPollTimeoutMs = 10000;
// A tray that runs may not have opened its channel yet (it was started a moment
// ago): the request is sent again, as often and as far apart as the tray's start is tested.
constexpr int kChannelRetries = 20;
constexpr DWORD kChannelRetryMs = 250;

// The tray's channel does not exist (yet): nothing was sent, so sending again is safe.
bool IsChannelAbsent(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND;
}
} // namespace

bool CCheckModule::IsRemoteRoad() const
{
    if (m_runsStayLocal)
        return false;
    return !m_channel.empty() || !IsRunningAsAdmin();
}

bool CCheckModule::RunRemotely(int requestType)
{
    // The poller's requests go where the main request goes.
    const std::wstring channel = m_channel.empty() ? std::wstring(GetServiceChannelName().GetString()) : m_channel;
    if (!TrayRequest::IsLocalChannel(channel))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"CCheckModule: channel \"%ls\" is not this machine's tray; run here",
                           channel.c_str());
        return false;
    }
    if (!TrayStarter::EnsureVidararidRunning(TrayStarter::TrayProgramPath(GetOwnModulePath()), true))
        return false;
    // The poller needs the client from its first cycle on.
    if (!ConnectIpc())
        return false;
    {
        CSingleLock lock(m_moduleLock);
        m_remoteChannel = channel;
    }
    // Pending before the poller starts: a cancel it sees always has a request to go with.
    InterlockedIncrement(&m_pendingRemote);
    StartRemotePoller();
    const bool answered = SendRemoteRequest(requestType, channel);
    InterlockedDecrement(&m_pendingRemote);
    StopRemotePoller();
    // A run the host cancelled is over, answered or not: it never starts again here.
    if (IsCancelRequested())
        return true;
    if (answered)
        ReportDirect(ProgressSmoother::kComplete, nullptr);
    return answered;
}

bool CCheckModule::SendRemoteRequest(int requestType, const std::wstring& channel)
{
    ModuleResult answer;
    for (int retry = 0;; ++retry)
    {
        if (SendTrayRequest(requestType, channel, Wirecall::kNoTimeLimit, answer))
        {
            if (retry > 0)
                CrashHandlerTraceW(TraceLevel::kInfo, L"CCheckModule: the tray's channel opened after %d tries", retry);
            break;
        }
        const DWORD error = GetLastError();
        if (!IsChannelAbsent(error) || retry == kChannelRetries)
        {
            CrashHandlerTraceW(TraceLevel::kError, L"CCheckModule: request %d of %ls got no answer from the tray (%lu)",
                               requestType, m_identifier.c_str(), error);
            return false;
        }
        Sleep(kChannelRetryMs);
    }
    // Clamped like a local result: the tray's word is not trusted beyond the range.
    SetResult({answer.level, answer.resultText, answer.resultDescription, answer.resultDetails});
    m_subResults = ReadSubResults(answer.subResults);
    return true;
}

bool CCheckModule::SendTrayRequest(int requestType, const std::wstring& channel, int32_t timeoutMs,
                                   ModuleResult& answer)
{
    IWirecallClient* client;
    {
        CSingleLock lock(m_ipcLock);
        client = m_ipcClient;
    }
    if (client == nullptr)
    {
        SetLastError(ERROR_NOT_CONNECTED);
        return false;
    }
    ModuleMessage message;
    message.requestType = requestType;
    message.identifier = m_identifier;
    return TrayRequest::Send(*client, channel, message, timeoutMs, answer);
}

bool CCheckModule::ConnectIpc()
{
    CSingleLock lock(m_ipcLock);
    if (!m_ipc)
        m_ipc = std::make_unique<IpcLoader>(TrayStarter::IpcLibraryPath(GetOwnModulePath()));
    if (m_ipcClient == nullptr)
        m_ipcClient = m_ipc->CreateClient();
    return m_ipcClient != nullptr;
}

void CCheckModule::StartRemotePoller()
{
    // A smoothing worker of an earlier local run ends first: one worker at a time.
    ResetProgress();
    m_cancel = false;
    CSingleLock lock(m_moduleLock);
    m_progressWorker =
        std::make_unique<WorkerThread>(&ProgressRemoteThreadProc, this, &CrashHandlerThreadFilter, kRemoteWorkerName);
    if (!m_progressWorker->Start())
    {
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR: %hs could not start: the request goes without progress",
                           kRemoteWorkerName);
        m_progressWorker.reset();
    }
}

void CCheckModule::StopRemotePoller()
{
    // The answer decides; the poller is not left to wait for a last 100 from the tray.
    ResetProgress();
}

DWORD __cdecl CCheckModule::ProgressRemoteThreadProc(ThreadParam* parameter)
{
    auto* module = dynamic_cast<CCheckModule*>(parameter);
    if (module != nullptr)
        module->RunRemotePolling();
    return 0;
}

void CCheckModule::PauseRemotePoller(DWORD milliseconds) const
{
    for (DWORD paused = 0; paused < milliseconds && !m_stopProgressWorker; paused += kPauseSliceMs)
        Sleep(kPauseSliceMs);
}

void CCheckModule::SendRemoteCancel(const std::wstring& channel)
{
    ModuleResult ignored;
    if (!SendTrayRequest(ModuleRequest::kCancel, channel, kPollTimeoutMs, ignored))
        CrashHandlerTraceW(TraceLevel::kError, L"CCheckModule: the cancel of %ls did not reach the tray (%lu)",
                           m_identifier.c_str(), GetLastError());
}

void CCheckModule::RunRemotePolling()
{
    while (!m_stopProgressWorker)
    {
        const bool pending = InterlockedCompareExchange(&m_pendingRemote, 0, 0) != 0;
        ProgressCallback callback;
        void* userData;
        std::wstring channel;
        {
            CSingleLock lock(m_moduleLock);
            callback = m_progressCallback;
            userData = m_progressUserData;
            channel = m_remoteChannel;
        }
        if (m_cancel)
        {
            // Once cancelled (by the host's answer or its Cancel), every keep-alive
            // carries the cancel until the tray answers: one that overtook the main
            // request still reaches the run it started.
            if (pending)
                SendRemoteCancel(channel);
            PauseRemotePoller(kPollPauseMs);
            continue;
        }
        // Without a host to tell, nothing is polled; a cancel is still carried.
        if (!pending || callback == nullptr)
        {
            PauseRemotePoller(kIdlePauseMs);
            continue;
        }
        ModuleResult answer;
        if (!SendTrayRequest(ModuleRequest::kProgress, channel, kPollTimeoutMs, answer))
        {
            const DWORD error = GetLastError();
            // Only the polling ends: the main request's answer decides the run. A
            // channel still opening is the main request's to wait for.
            if (!IsChannelAbsent(error))
            {
                CrashHandlerTraceW(TraceLevel::kInfo, L"CCheckModule: progress poll of %ls failed (%lu); polling ends",
                                   m_identifier.c_str(), error);
                return;
            }
            PauseRemotePoller(kPollPauseMs);
            continue;
        }
        // 100 or more: the tray runs nothing for this module right now. Its run has
        // not begun (the poll overtook the main request) or has just ended; the main
        // answer settles which, and brings the final 100 itself.
        if (answer.level < ProgressSmoother::kComplete)
        {
            bool goOn;
            {
                CSingleLock lock(m_moduleLock);
                m_smoother.ShowDirect(std::max(answer.level, 0.0));
                goOn = callback(userData, &m_smoother.Shown(), nullptr, 0);
            }
            if (!goOn)
            {
                Cancel(true);
                continue;
            }
        }
        PauseRemotePoller(kPollPauseMs);
    }
}
