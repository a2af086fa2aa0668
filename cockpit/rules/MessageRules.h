#pragma once
// The rules of a message's life: how long it stays, which button ids can be
// shown, the fade steps and the deadline after the mouse moved over it.
#include <windows.h>

namespace cockpit
{
// A button's control id is its id plus this offset.
constexpr int kCockpitButtonIdOffset = 2024;
// Control ids of the pop-up's own children, which no action button may take.
constexpr int kCockpitCloseButtonId = 2261;
constexpr int kCockpitCheckBoxId = 2262;
constexpr int kCockpitResetButtonId = 21568;
// The cockpit's own button ids: run the command line, open the address.
constexpr int kCockpitRunProgramButton = 2259;
constexpr int kCockpitOpenUrlButton = 2260;

// A simple message: with a button the seconds in full, else five seconds
// less but never under five seconds.
[[nodiscard]] int SimpleMessageShowTimeMs(int seconds, bool hasButton);

// False when the button's control id would be one of the pop-up's own or
// would not fit a command's 16 bits.
[[nodiscard]] bool IsUsableButtonId(int id);

// One step of the fade thread: 10 per step, ending at 255 (direction 1, fade
// in) or 0 (direction 2, fade out), when the direction becomes 0.
struct CockpitFadeState
{
    int alpha = 0;
    int direction = 0;
    // Set when a fade-out has ended: the page becomes idle.
    bool pageEnded = false;
};
constexpr int kCockpitFadeStep = 10;
[[nodiscard]] CockpitFadeState NextFadeStep(int alpha, int direction);

// The deadline after the mouse moved over the pop-up (0: none): a timed
// message starts its time again, every other page stays until closed.
[[nodiscard]] ULONGLONG DeadlineAfterMouseOver(ULONGLONG deadline, int page, int showTimeMs, ULONGLONG now);

// What the fade thread does on one round: a running fade posts its next step
// every 20 ms; a shown page is only watched every 500 ms; on the idle page a
// waiting message is taken, and the queue is looked at every 100 ms.
struct CockpitPoll
{
    bool fadeStep = false;
    bool takeNext = false;
    DWORD pauseMs = 0;
};
constexpr DWORD kCockpitFadeStepMs = 20;
constexpr DWORD kCockpitIdlePollMs = 100;
constexpr DWORD kCockpitPagePollMs = 500;
[[nodiscard]] CockpitPoll NextPoll(int fadeDirection, int page, bool queueEmpty);

// A hide deadline (0: none) has passed only once the clock is beyond it.
[[nodiscard]] bool DeadlinePassed(ULONGLONG deadline, ULONGLONG now);
} // namespace cockpit
