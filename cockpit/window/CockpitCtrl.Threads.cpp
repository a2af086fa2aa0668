// The pop-up's fade and hide threads, which only read atomics and post, and
// the window's side of their posts: a fade step, the next message, the deadline.
#include "cockpit/window/CockpitCtrl.h"

#include "cockpit/rules/CockpitChildLayout.h"
#include "cockpit/rules/CockpitLayout.h"
#include "cockpit/rules/MessageRules.h"
#include "cockpit/window/CockpitCtrlParts.h"
#include "cockpit/window/CockpitMessages.h"

namespace cockpit
{
using namespace CockpitCtrlParts;

// A sleep that the stop event cuts short; true means stop. The event is manual-reset, so once set
// it ends the waits of both threads and every later one at once.
bool CCockpitCtrl::Pause(DWORD milliseconds) const
{
    return WaitForSingleObject(m_stopEvent.Get(), milliseconds) == WAIT_OBJECT_0;
}

DWORD __cdecl CCockpitCtrl::FadeThread(ThreadParam* parameter)
{
    auto* self = dynamic_cast<CCockpitCtrl*>(parameter);
    if (self == nullptr)
        return 0;
    while (!self->m_stopping.load())
    {
        // The direction, the page and the queue's state decide together what to post and how long
        // to pause before looking again.
        const CockpitPoll poll = NextPoll(self->m_fadeDirection.load(), self->m_page.load(), self->m_queue.Empty());
        // One step at a time: a window that is slow to run them does not get a pile.
        if (poll.fadeStep && !self->m_fadePosted.exchange(true) &&
            !self->PostFromAnyThread(CockpitWindowMessage::kFadeStep))
            self->m_fadePosted = false;
        // The flag goes up before the post and WindowProc lowers it when the message arrives. If
        // the post fails, it must be lowered here, or no further take would ever be posted.
        if (poll.takeNext && !self->m_takePosted.exchange(true) &&
            !self->PostFromAnyThread(CockpitWindowMessage::kTakeNextMessage))
            self->m_takePosted = false;
        if (self->Pause(poll.pauseMs))
            break;
    }
    return 0;
}

DWORD __cdecl CCockpitCtrl::HideThread(ThreadParam* parameter)
{
    auto* self = dynamic_cast<CCockpitCtrl*>(parameter);
    if (self == nullptr)
        return 0;
    // The deadline is looked at once per pause of 1000 ms, so a page can stay up to about a second
    // longer than its deadline.
    while (!self->Pause(kDeadlinePollMs) && !self->m_stopping.load())
    {
        if (DeadlinePassed(self->m_hideDeadline.load(), GetTickCount64()))
            (void)self->PostFromAnyThread(CockpitWindowMessage::kDeadlineCheck);
    }
    return 0;
}

void CCockpitCtrl::OnFadeStep()
{
    if (m_stopping.load())
        return;
    if (m_current && !m_viewBuilt && IsMessagePage(m_page.load()))
        BuildMessageView();
    const CockpitFadeState next = NextFadeStep(m_alpha.load(), m_fadeDirection.load());
    m_alpha = next.alpha;
    m_fadeDirection = next.direction;
    // The page goes idle before visibility is worked out, so the parts of the ended page are
    // hidden. Idle is also what OnTakeNextMessage needs before it takes another message.
    if (next.pageEnded)
    {
        m_page = CockpitPage::kIdle;
        ReleaseHostedControl();
        ApplyPageVisibility();
        return;
    }
    ApplyAlpha();
}

void CCockpitCtrl::OnTakeNextMessage()
{
    // Checked again here because another page may have been opened between the post and now. The
    // message then stays in the queue for a later take.
    if (m_stopping.load() || m_page.load() != CockpitPage::kIdle || m_fadeDirection.load() != 0)
        return;
    std::unique_ptr<CockpitOwnedMessage> next = m_queue.TakeFirst();
    if (!next)
        return;
    PrepareForMessage();
    BeginView();
    m_current = std::move(next);
    m_viewBuilt = false;
    m_alpha = 0;
    // A message with an image path becomes a picture page, any other an ordinary message page.
    m_page = m_current->imagePath.empty() ? CockpitPage::kMessage : CockpitPage::kPictureMessage;
    ApplyPageVisibility();
    m_fadeDirection = 1;
}

void CCockpitCtrl::OnDeadlineCheck()
{
    // The thread's finding may be out of date: a mouse move handled in between can have changed
    // the deadline.
    if (!DeadlinePassed(m_hideDeadline.load(), GetTickCount64()))
        return;
    // Cleared first, so a second check already posted finds no deadline and does not act again.
    m_hideDeadline = 0;
    const int page = m_page.load();
    if (IsMessagePage(page))
        CallAnswerCallback(kCockpitNoButton);
    m_fadeDirection = 2;
}
} // namespace cockpit
