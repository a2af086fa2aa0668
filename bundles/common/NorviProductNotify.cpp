// How hosts and callbacks hear about loading, runs and log lines: every alive
// host first, in the order they were added, then the callback of the kind.
#include "NorviProductModule.h"

#include "ModuleTypes.h"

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

void CNorviProductModule::NotifyBegin(RunKind kind, int index)
{
    switch (kind)
    {
    case RunKind::Check:
        ForEachAliveHost([&](INorviProductModuleHost* host) { host->OnCheckBegin(this, index); });
        if (m_onCheckBegin.function)
            m_onCheckBegin.function(m_onCheckBegin.userData, this, index);
        break;
    case RunKind::Solve:
        ForEachAliveHost([&](INorviProductModuleHost* host) { host->OnSolveBegin(this, index); });
        if (m_onSolveBegin.function)
            m_onSolveBegin.function(m_onSolveBegin.userData, this, index);
        break;
    case RunKind::Switch:
        ForEachAliveHost([&](INorviProductModuleHost* host) { host->OnSwitchBegin(this, index); });
        if (m_onSwitchBegin.function)
            m_onSwitchBegin.function(m_onSwitchBegin.userData, this, index);
        break;
    }
}

void CNorviProductModule::NotifyEnd(RunKind kind, int index)
{
    switch (kind)
    {
    case RunKind::Check:
        ForEachAliveHost([&](INorviProductModuleHost* host) { host->OnCheckEnd(this, index); });
        if (m_onCheckEnd.function)
            m_onCheckEnd.function(m_onCheckEnd.userData, this, index);
        break;
    case RunKind::Solve:
        ForEachAliveHost([&](INorviProductModuleHost* host) { host->OnSolveEnd(this, index); });
        if (m_onSolveEnd.function)
            m_onSolveEnd.function(m_onSolveEnd.userData, this, index);
        break;
    case RunKind::Switch:
        ForEachAliveHost([&](INorviProductModuleHost* host) { host->OnSwitchEnd(this, index); });
        if (m_onSwitchEnd.function)
            m_onSwitchEnd.function(m_onSwitchEnd.userData, this, index);
        break;
    }
}

void CNorviProductModule::ReportLog(int level, const KvString& text)
{
    ForEachAliveHost([&](INorviProductModuleHost* host) {
        host->OnLog(this, level, text.GetString(), text.GetLength());
    });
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
