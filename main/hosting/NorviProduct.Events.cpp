// The bundle's events, relayed to every registered host. They come from the
// bundle's DLL on the thread that runs its work; nothing thrown may go back
// into that DLL, so each event catches what it raises.
#include "main/hosting/NorviProduct.h"

#include "framework/include/ModuleTypes.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <exception>
#include <string>

// A host whose question raises counts as not valid for that event.
bool CNorviProduct::IsHostValid(CNorviProductHost* host)
{
    try
    {
        return host != nullptr && host->IsValid();
    }
    catch (...)
    {
        return false;
    }
}

void CNorviProduct::ReportHostFailure()
{
    CrashHandlerTraceW(TraceLevel::kError, L"EXE ### a host of %s failed on an event", m_name.GetString());
}

namespace
{
// The outer net of an event. ForEachHost already catches what a single host raises, so what lands
// here comes mainly from the product's own work, such as InitModInfo or EndOfRun. In that case the
// rest of the body is skipped, including the relay to the hosts.
template <typename Body> void Guarded(const wchar_t* event, Body body)
{
    try
    {
        body();
    }
    catch (const std::exception& error)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"EXE ### product event %s failed: %hs", event, error.what());
    }
    catch (...)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"EXE ### product event %s failed", event);
    }
}
} // namespace

void CNorviProduct::EndOfRun(int index, bool solve)
{
    // Refresh runs before the info lock is taken, so for the product itself the bundle's
    // UpdateResult is called without that lock held.
    Refresh(index);
    const bool uncancelled = !m_cancelRequested;
    // A sub-module's check that nobody cancelled but that the bundle left in kCheckAborted counts
    // as given up. A cancelled check therefore ends with both checked and unmeasured false.
    const bool gaveUp = uncancelled && !solve && index >= 0 && m_bundle != nullptr &&
                        m_bundle->GetStateByIndex(index) == ModuleState::kCheckAborted;
    CSingleLock lock(m_infoLock);
    if (index == kModuleItself)
    {
        m_info.checked = uncancelled;
    }
    else if (index >= 0 && index < static_cast<int>(m_records.size()))
    {
        // The end of a solve writes resolved, the end of a check writes checked and unmeasured. A
        // cancelled run also clears a flag that an earlier run had set.
        NorviModuleInfo& info = m_records[static_cast<size_t>(index)].info;
        (solve ? info.resolved : info.checked) = uncancelled;
        if (!solve)
            info.unmeasured = gaveUp;
    }
}

void CNorviProduct::OnLoadBegin(INorviProductModule*)
{
    Guarded(L"OnLoadBegin", [this] { ForEachHost([this](CNorviProductHost* host) { host->OnLoadBegin(this); }); });
}

void CNorviProduct::OnLoadEnd(INorviProductModule*)
{
    Guarded(L"OnLoadEnd", [this] {
        // The texts are read before the relay, so a host that asks for them inside its OnLoadEnd
        // gets the new ones.
        InitModInfo();
        ForEachHost([this](CNorviProductHost* host) { host->OnLoadEnd(this); });
    });
}

void CNorviProduct::OnCheckBegin(INorviProductModule*, int index)
{
    Guarded(L"OnCheckBegin", [this, index] {
        ForEachHost([this, index](CNorviProductHost* host) { host->OnCheckBegin(this, index); });
    });
}

void CNorviProduct::OnCheckEnd(INorviProductModule*, int index)
{
    Guarded(L"OnCheckEnd", [this, index] {
        // Results and flags must be up to date before the hosts hear of the end, because they may
        // read them from within the event.
        EndOfRun(index, false);
        ForEachHost([this, index](CNorviProductHost* host) { host->OnCheckEnd(this, index); });
    });
}

void CNorviProduct::OnSwitchBegin(INorviProductModule*, int index)
{
    Guarded(L"OnSwitchBegin", [this, index] {
        ForEachHost([this, index](CNorviProductHost* host) { host->OnSwitchBegin(this, index); });
    });
}

void CNorviProduct::OnSwitchEnd(INorviProductModule*, int index)
{
    Guarded(L"OnSwitchEnd", [this, index] {
        // A switch re-reads the texts and results but leaves the checked and resolved flags as
        // they were.
        Refresh(index);
        ForEachHost([this, index](CNorviProductHost* host) { host->OnSwitchEnd(this, index); });
    });
}

void CNorviProduct::OnSolveBegin(INorviProductModule*, int index)
{
    Guarded(L"OnSolveBegin", [this, index] {
        ForEachHost([this, index](CNorviProductHost* host) { host->OnSolveBegin(this, index); });
    });
}

void CNorviProduct::OnSolveEnd(INorviProductModule*, int index)
{
    Guarded(L"OnSolveEnd", [this, index] {
        EndOfRun(index, true);
        ForEachHost([this, index](CNorviProductHost* host) { host->OnSolveEnd(this, index); });
    });
}

bool CNorviProduct::OnProgress(INorviProductModule*, int index)
{
    Guarded(L"OnProgress", [this, index] {
        // The hosts' answers are dropped: a host cannot stop a run from here, it has to call
        // Cancel.
        ForEachHost([this, index](CNorviProductHost* host) { (void)host->OnProgress(this, index); });
    });
    // Stands outside the guard, so the bundle gets an answer even when the relay failed. It is
    // false once Cancel or the destructor has raised the flag.
    return !m_cancelRequested;
}

void CNorviProduct::OnLog(INorviProductModule*, int level, const wchar_t* text, int textLength)
{
    if (text == nullptr || textLength <= 0)
        return;
    // The text comes with a length and need not end in a null; the copy adds the terminator that
    // %s relies on.
    Guarded(L"OnLog", [level, text, textLength] {
        // Verbatim: the bundle's text is never a format.
        const std::wstring line(text, static_cast<size_t>(textLength));
        CrashHandlerTraceW(level, L"%s", line.c_str());
    });
}

void CNorviProduct::OnProductEvent(INorviProductModule*)
{
    Guarded(L"OnNotify", [this] { ForEachHost([this](CNorviProductHost* host) { host->OnNotify(this); }); });
}
