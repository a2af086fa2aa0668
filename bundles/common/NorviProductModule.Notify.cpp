// How hosts and callbacks hear about loading, runs and log lines: every alive
// host first, in the order they were added, then the callback of the kind.
#include "bundles/common/NorviProductModule.h"

#include "framework/include/ModuleTypes.h"

// A null host, or one whose question throws, counts as not alive.
bool CNorviProductModule::IsAlive(INorviProductModuleHost* host)
{
    if (host == nullptr)
        return false;
    try
    {
        return host->IsHostAlive();
    }
    catch (...)
    {
        return false;
    }
}

void CNorviProductModule::NotifyLoad(bool begin)
{
    if (begin)
    {
        ForEachAliveHost([this](INorviProductModuleHost* host) { host->OnLoadBegin(this); });
        if (m_onLoadBegin.function)
            m_onLoadBegin.function(m_onLoadBegin.userData, this);
        return;
    }
    ForEachAliveHost([this](INorviProductModuleHost* host) { host->OnLoadEnd(this); });
    if (m_onLoadEnd.function)
        m_onLoadEnd.function(m_onLoadEnd.userData, this);
}

// The host operation and the callback of each kind of run, at its begin and end.
struct CNorviProductModule::RunNotification
{
    void (INorviProductModuleHost::*hostCall)(INorviProductModule*, int);
    CallbackSlot<NorviRunCallback> CNorviProductModule::*callback;
};

const CNorviProductModule::RunNotification& CNorviProductModule::NotificationOf(RunKind kind, bool begin)
{
    static const RunNotification notifications[][2] = {
        {{&INorviProductModuleHost::OnCheckBegin, &CNorviProductModule::m_onCheckBegin},
         {&INorviProductModuleHost::OnCheckEnd, &CNorviProductModule::m_onCheckEnd}},
        {{&INorviProductModuleHost::OnSolveBegin, &CNorviProductModule::m_onSolveBegin},
         {&INorviProductModuleHost::OnSolveEnd, &CNorviProductModule::m_onSolveEnd}},
        {{&INorviProductModuleHost::OnSwitchBegin, &CNorviProductModule::m_onSwitchBegin},
         {&INorviProductModuleHost::OnSwitchEnd, &CNorviProductModule::m_onSwitchEnd}},
    };
    return notifications[static_cast<int>(kind)][begin ? 0 : 1];
}

void CNorviProductModule::NotifyRun(RunKind kind, bool begin, int index)
{
    const RunNotification& notification = NotificationOf(kind, begin);
    ForEachAliveHost([&](INorviProductModuleHost* host) { (host->*notification.hostCall)(this, index); });
    const CallbackSlot<NorviRunCallback>& callback = this->*notification.callback;
    if (callback.function)
        callback.function(callback.userData, this, index);
}

void CNorviProductModule::ReportLog(int level, const KvString& text)
{
    ForEachAliveHost(
        [&](INorviProductModuleHost* host) { host->OnLog(this, level, text.GetString(), text.GetLength()); });
    if (m_onLog.function)
        m_onLog.function(m_onLog.userData, this, level, text.GetString(), text.GetLength());
}

// A progress step: the overall value to every alive host and then the callback,
// first for the whole bundle (-1) and then for the running sub-module. A false
// answer cancels the run; a cancel is never taken back here.
bool CNorviProductModule::ReportProgress(double value)
{
    m_progress = value;
    const int current = m_currentIndex.load();
    for (INorviProductModuleHost* host : m_hosts)
    {
        if (IsCancelled())
            break;
        if (!IsAlive(host))
            continue;
        if (!host->OnProgress(this, kModuleItself))
            m_cancel = true;
        else if (current >= 0 && !host->OnProgress(this, current))
            m_cancel = true;
    }
    if (m_onProgress.function && !IsCancelled())
    {
        if (!m_onProgress.function(m_onProgress.userData, this, &value, kModuleItself))
            m_cancel = true;
        else if (current >= 0 && !m_onProgress.function(m_onProgress.userData, this, &value, current))
            m_cancel = true;
    }
    return !IsCancelled();
}
