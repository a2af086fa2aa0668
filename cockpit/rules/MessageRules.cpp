/*
 * Decides the pop-up's timing, fading and button ids from the arguments alone and keeps no state
 * between calls. NextPoll sorts a round into fading, watching a page or idling. The alpha and
 * direction that NextFadeStep returns are the input for its next call.
 */
#include "cockpit/rules/MessageRules.h"

#include "cockpit/rules/CockpitLayout.h"

#include <algorithm>

namespace cockpit
{
namespace
{
constexpr int kMinimumShowTimeMs = 5000;
constexpr int kShowTimeReductionMs = 5000;
constexpr int kMaxControlId = 65535;
} // namespace

int SimpleMessageShowTimeMs(int seconds, bool hasButton)
{
    if (hasButton)
        return seconds * 1000;
    // Eight seconds without a button give 3000 ms, which is raised to 5000; twelve give 7000.
    return std::max(seconds * 1000 - kShowTimeReductionMs, kMinimumShowTimeMs);
}

bool IsUsableButtonId(int id)
{
    // Widened before adding, so an id near the top of int cannot overflow. Id 237 becomes 2261,
    // the close button's, and is refused; 63511 is the highest that fits.
    const long long control = static_cast<long long>(id) + kCockpitButtonIdOffset;
    if (control < 0 || control > kMaxControlId)
        return false;
    return control != kCockpitCloseButtonId && control != kCockpitCheckBoxId && control != kCockpitResetButtonId;
}

CockpitFadeState NextFadeStep(int alpha, int direction)
{
    CockpitFadeState next{alpha, direction, false};
    if (direction == 1)
    {
        // The step that reaches 255 keeps the direction; only the following call clears it. From
        // 250 the alpha goes to 255, then the fade ends.
        if (alpha > 254)
            next.direction = 0;
        else
            next.alpha = std::min(alpha + kCockpitFadeStep, 255);
    }
    else if (direction == 2)
    {
        if (alpha < 1)
        {
            next.direction = 0;
            next.pageEnded = true;
        }
        else
            next.alpha = std::max(alpha - kCockpitFadeStep, 0);
    }
    return next;
}

ULONGLONG DeadlineAfterMouseOver(ULONGLONG deadline, int page, int showTimeMs, ULONGLONG now)
{
    // Without a running deadline the mouse never starts one.
    if (deadline == 0)
        return 0;
    if (page == CockpitPage::kMessage && showTimeMs > 0)
        return now + static_cast<ULONGLONG>(showTimeMs);
    return 0;
}

CockpitPoll NextPoll(int fadeDirection, int page, bool queueEmpty)
{
    CockpitPoll poll;
    poll.pauseMs = kCockpitIdlePollMs;
    if (fadeDirection == 1 || fadeDirection == 2)
    {
        poll.fadeStep = true;
        poll.pauseMs = kCockpitFadeStepMs;
    }
    else if (page != CockpitPage::kIdle)
        poll.pauseMs = kCockpitPagePollMs;
    else
        poll.takeNext = !queueEmpty;
    return poll;
}

bool DeadlinePassed(ULONGLONG deadline, ULONGLONG now)
{
    // A clock exactly at the deadline has not passed it yet.
    return deadline != 0 && deadline < now;
}
} // namespace cockpit
