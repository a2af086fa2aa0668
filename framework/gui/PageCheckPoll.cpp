/*
 * Asks the product machine for a page's check without blocking: each timer tick either requests
 * the check, arms another tick or ends the polling.
 */
#include "framework/gui/PageCheckPoll.h"

#include "framework/include/ModuleTypes.h"
#include "platform/Wnd.h"

int PageModuleState(const CBaseCheckModuleGUICtrl& page)
{
    INorviProductState* product =
        page.m_productMachine != nullptr ? page.m_productMachine->GetProductState(page.m_productIndex) : nullptr;
    if (product == nullptr)
        return ModuleState::kInitial;
    return page.m_subModuleIndex < 0 ? product->GetModuleState() : product->GetSubModuleState(page.m_subModuleIndex);
}

UINT PollPageCheck(const CBaseCheckModuleGUICtrl& page, UINT busyPollMs)
{
    INorviProductsMachine* machine = page.m_productMachine;
    if (machine == nullptr || machine->GetProductState(page.m_productIndex) == nullptr)
        return 0;
    // Once the check is requested polling ends, whatever Check answers.
    if (!machine->IsProductBusy(page.m_productIndex))
    {
        (void)machine->Check(page.m_productIndex, page.m_subModuleIndex, kDefaultRunFlags);
        return 0;
    }
    const int state = PageModuleState(page);
    // A check already running or aborted ends the polling too; any other state while busy means
    // another try.
    return state != ModuleState::kChecking && state != ModuleState::kCheckAborted ? busyPollMs : 0;
}

void PageCheckTimer::Arm(UINT milliseconds) const
{
    // Arming again replaces the pending timer of the same id, so ticks never pile up.
    if (m_window.GetSafeHwnd())
        (void)m_window.SetTimer(kTimerId, milliseconds);
}

void PageCheckTimer::OnTick(UINT_PTR id) const
{
    (void)m_window.KillTimer(id);
    // Another timer's id is killed as well but never polls.
    if (const UINT again = id == kTimerId ? PollPageCheck(m_page, kBusyPollMs) : 0)
        Arm(again);
}
