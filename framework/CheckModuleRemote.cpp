// The remote road of CCheckModule: the check or resolve runs in the elevated
// tray program, which this object asks over the IPC library and polls for
// progress (and the host's cancel) while the main request waits.
#include "CheckModule.h"

#include "CrashHandler.h"
#include "Elevation.h"
#include "InstallConfig.h"
#include "ModulePaths.h"
#include "TrayRequest.h"
#include "TrayStarter.h"

#include <algorithm>

namespace
{
constexpr DWORD kIdlePauseMs = 250;
constexpr DWORD kPollPauseMs = 500;
constexpr DWORD kPauseSliceMs = 50;
// A progress poll is quick; one that takes longer means the tray no longer answers.
constexpr int32_t kPollTimeoutMs = 10000;
} // namespace

// Off until the remote poller delivers progress and carries the host's cancel:
// every run stays local, with this process's rights.
constexpr bool kRemoteRoadOn = false;

bool CCheckModule::IsRemoteRoad() const
{
    return kRemoteRoadOn && (!m_channel.empty() || !IsRunningAsAdmin());
}

bool CCheckModule::RunRemotely(int requestType)
{
    // The poller's requests go where the main request goes.
    const std::wstring channel = m_channel.empty() ? std::wstring(GetServiceChannelName().GetString()) : m_channel;
    if (!TrayRequest::IsLocalChannel(channel))
    {
        CrashHandlerTraceW(TraceLevel::Error, L"CCheckModule: channel \"%ls\" is not this machine's tray; run here",
                           channel.c_str());
        return false;
    }
    {
        CSingleLock lock(m_moduleLock);
        m_remoteChannel = channel;
    }
    StartRemotePoller();
    InterlockedIncrement(&m_pendingRemote);
    const bool answered = SendRemoteRequest(requestType, channel);
    InterlockedDecrement(&m_pendingRemote);
    StopRemotePoller();
    if (answered && !IsCancelRequested())
        ReportDirect(ProgressSmoother::kComplete, nullptr);
    return answered;
}

bool CCheckModule::SendRemoteRequest(int requestType, const std::wstring& channel)
{
    if (!TrayStarter::EnsureVidararidRunning(TrayStarter::TrayProgramPath(GetOwnModulePath()), true))
        return false;
    if (!ConnectIpc())
        return false;
    ModuleResult answer;
    if (!SendTrayRequest(requestType, channel, Wirecall::kNoTimeLimit, answer))
    {
        CrashHandlerTraceW(TraceLevel::Error, L"CCheckModule: request %d of %ls got no answer from the tray (%lu)",
                           requestType, m_identifier.c_str(), GetLastError());
        return false;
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
        return false;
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
        CrashHandlerTraceW(TraceLevel::Error, L"ERROR: %hs could not start: the request goes without progress",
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

void CCheckModule::RunRemotePolling()
{
    for (;;)
    {
        if (ShouldSmoothingEnd())
            return;
        if (InterlockedCompareExchange(&m_pendingRemote, 0, 0) == 0)
        {
            Sleep(kIdlePauseMs);
            continue;
        }
        ProgressCallback callback;
        void* userData;
        std::wstring channel;
        {
            CSingleLock lock(m_moduleLock);
            callback = m_progressCallback;
            userData = m_progressUserData;
            channel = m_remoteChannel;
        }
        if (callback == nullptr)
            return;
        ModuleResult answer;
        if (!SendTrayRequest(ModuleRequest::Progress, channel, kPollTimeoutMs, answer))
        {
            // Only the polling ends: the main request's answer decides the run.
            CrashHandlerTraceW(TraceLevel::Info, L"CCheckModule: progress poll of %ls failed; polling ends",
                               m_identifier.c_str());
            return;
        }
        bool goOn;
        double shown;
        {
            CSingleLock lock(m_moduleLock);
            m_smoother.ShowDirect(std::clamp(answer.level, 0.0, ProgressSmoother::kComplete));
            goOn = callback(userData, &m_smoother.Shown(), nullptr, 0);
            shown = m_smoother.Shown();
        }
        if (!goOn)
        {
            ModuleResult ignored;
            if (!SendTrayRequest(ModuleRequest::Cancel, channel, kPollTimeoutMs, ignored))
                CrashHandlerTraceW(TraceLevel::Error, L"CCheckModule: the cancel of %ls did not reach the tray",
                                   m_identifier.c_str());
            Cancel(true);
            return;
        }
        if (shown >= ProgressSmoother::kComplete)
            return;
        for (DWORD paused = 0; paused < kPollPauseMs && !ShouldSmoothingEnd(); paused += kPauseSliceMs)
            Sleep(kPauseSliceMs);
    }
}
