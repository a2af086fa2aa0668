/*
 * Shows a delayed, fading pop-up text for an owning control. Setup has to create the window before
 * StartWait does anything. From there control alternates between the worker loops, which sleep and
 * test the cursor, and WindowProc, which turns their posted messages into calls on the window's
 * thread. Both sides share m_fade: FadeIn and FadeOut move it by one and set the direction, and
 * RunFade carries it on to 255 or 0. Size and place come from ComputeToolTipPlacement, which
 * calculates from its input alone and measures the text through a callback.
 */
#include "toolkit/controls/ZoToolTip.h"

#include "outside/crashhandler/include/CrashHandler.h"
#include "toolkit/styles/StyleLookup.h"

#include <algorithm>

namespace
{
// SetLayeredWindowAttributes in ApplyAlpha needs WS_EX_LAYERED; WS_EX_TOOLWINDOW keeps the pop-up
// out of the taskbar.
constexpr DWORD kWindowExStyle = WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW;
// Parts are disabled so that the mouse never stops at them.
constexpr DWORD kPartStyle = WS_CHILD | WS_VISIBLE | WS_DISABLED;
constexpr RECT kStartRect{0, 0, 10, 10};
constexpr RECT kPartStartRect{0, 0, 100, 100};
// DT_NOPREFIX keeps an ampersand in the text as a character instead of underlining the one after
// it.
constexpr UINT kContentFormat = DT_NOPREFIX | DT_WORDBREAK;
constexpr UINT kHeadlineFormat = DT_NOPREFIX | DT_SINGLELINE;
constexpr int kTextSize = 12;
constexpr UINT kPartPlacement = SWP_NOREDRAW | SWP_NOZORDER | SWP_NOACTIVATE;
constexpr int kCursorGap = 10;
constexpr int kLeastWidth = 200;
constexpr int kPadding = 10;
constexpr int kNarrowStep = 10;
// Height : width limits of the shape: 9 : 16 at the flattest, 1.5 (back to 1.25) at the tallest.
constexpr double kFlattest = 0.5625;
constexpr double kTallest = 1.5;
constexpr double kTallTarget = 1.25;
constexpr int kAlphaStep = 50;
constexpr DWORD kOpaqueExtraMilliseconds = 50;

bool Inside(const RECT& rect, POINT point)
{
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}
} // namespace

// Trades width against height below a fixed top edge. With the cursor at x 100, a right edge of
// 1000 and no headline, a text that stays 16 high starts as 900 by 36 and loses 10 at a time on
// the right until the least width stops it at 200 by 36.
RECT ComputeToolTipPlacement(const ZoToolTipPlacementInput& input)
{
    int right = input.hasTargetRight ? input.targetRight : input.screenRight;
    int left = input.cursor.x;
    const int top = input.cursor.y + kCursorGap;
    int least = kLeastWidth;
    int extra = kPadding;
    if (input.headlineWidth > 0)
    {
        least = std::max(kLeastWidth, input.headlineWidth + 2 * kPadding);
        extra = input.headlineLineHeight + 2 * kPadding;
    }
    if (right - left < least)
        left = right - least;
    // extra is now all of the height except the content: 20 without a headline, 46 with one 16
    // high (16 + 3 * 10). Layout places the parts by the same sums, so both have to change
    // together.
    extra += kPadding;
    // Captures both edges by reference and measures the content for the current width, so it has
    // to be called again after either edge moves.
    const auto heightAt = [&] { return extra + input.contentHeight(right - left - 2 * kPadding); };
    int height = heightAt();
    double ratio = static_cast<double>(height) / (right - left);
    if (ratio < kFlattest)
    {
        // Narrowed only while the narrower shape keeps the least width.
        while (ratio < kFlattest && right - left - kNarrowStep >= least)
        {
            right -= kNarrowStep;
            height = heightAt();
            ratio = static_cast<double>(height) / (right - left);
        }
    }
    else if (ratio > kTallest)
    {
        // Widens to the left and, once begun, goes on below kTallest until 1.25 is reached, the
        // width reaches the screen's, or the left edge would pass 0.
        while (ratio > kTallTarget && right - left < input.screenWidth)
        {
            left -= kNarrowStep;
            if (left < 0)
            {
                left = 0;
                height = heightAt();
                break;
            }
            height = heightAt();
            ratio = static_cast<double>(height) / (right - left);
        }
    }
    return RECT{left, top, right, top + height};
}

int ToolTipWaitSteps(int delay)
{
    const int step = static_cast<int>(CZoToolTipp::kStepMilliseconds);
    // Rounds up to whole steps: a delay of 120 gives (120 + 49) / 50 = 3, while 0 or a negative
    // delay gives 1.
    return std::max(1, (std::max(delay, 0) + step - 1) / step);
}

// From 1 a fade in runs 51, 101, 151, 201, 251, 255; from 254 a fade out runs 204, 154, 104, 54,
// 4, 0. The limits make it end exactly on the values RunFade tests for.
int NextFadeAlpha(int alpha, bool fadingOut)
{
    if (fadingOut)
        return std::max(alpha - kAlphaStep, 0);
    return std::min(alpha + kAlphaStep, CZoToolTipp::kOpaque);
}

CZoToolTipp::CZoToolTipp(CZoCtrl* owner) : m_owner(owner)
{
    m_transparent = false;
    RegisterWindowClass(kClassName, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    // None of the workers runs yet; StartWait, FadeIn or FadeOut, and StartMouseWatch start them
    // when needed.
    m_waitThread =
        std::make_unique<WorkerThread>(&CZoToolTipp::WaitThread, this, CrashHandlerThreadFilter, kWaitThreadName);
    m_fadeThread =
        std::make_unique<WorkerThread>(&CZoToolTipp::FadeThread, this, CrashHandlerThreadFilter, kFadeThreadName);
    m_mouseThread =
        std::make_unique<WorkerThread>(&CZoToolTipp::MouseHookThread, this, CrashHandlerThreadFilter, kMouseThreadName);
}

CZoToolTipp::~CZoToolTipp()
{
    // Set before the waits: the loops test it between their sleeps, and the methods that start the
    // fade and the mouse watch test it before starting one.
    m_stop = true;
    m_waitThread->StopAndWait();
    m_mouseThread->StopAndWait();
    m_fadeThread->StopAndWait();
    // The fade may have started the mouse watch again before it saw the stop.
    m_mouseThread->StopAndWait();
    m_waitThread.reset();
    m_mouseThread.reset();
    m_fadeThread.reset();
    // The window is destroyed only after the workers have ended, because they test its handle
    // through WindowAlive.
    m_window = nullptr;
    if (m_hWnd)
        DestroyWindow();
}

// Can be called again to change the texts: an existing window and existing labels are reused, so
// topmost counts only in the call that creates the window. If creation fails, m_hWnd stays null
// and StartWait, Layout and ApplyAlpha return at once.
void CZoToolTipp::Setup(const CString& content, const CString& headline, const CString& imageFile,
                        const RECT& imagePart, const RECT& insets, bool topmost)
{
    if (!m_hWnd)
    {
        m_rect = kStartRect;
        if (!CreateEx(kWindowExStyle | (topmost ? WS_EX_TOPMOST : 0), kClassName, L"", WS_POPUP, kStartRect, nullptr,
                      0))
            return;
        m_window = m_hWnd;
    }
    ::ShowWindow(m_hWnd, SW_HIDE);
    m_ownerWindow = m_owner ? m_owner->GetSafeHwnd() : nullptr;
    m_imageFile = imageFile;
    m_imagePart = imagePart;
    m_insets = insets;

    // The text members refer to the caller's arguments, so the table must not outlive this call. A
    // label that cannot be created is skipped and the other one is still set up.
    const struct
    {
        CZoCtrl_Label& label;
        UINT id;
        bool bold;
        UINT format;
        const wchar_t* style;
        const CString& text;
    } labels[] = {
        {m_content, kContentId, false, kContentFormat, L"LABEL_TOOLTIPP_CONTENT", content},
        {m_headline, kHeadlineId, true, kHeadlineFormat, L"LABEL_TOOLTIPP_HEADLINE", headline},
    };
    for (const auto& part : labels)
    {
        if (!part.label.GetSafeHwnd() && !part.label.Create(L"", kPartStyle, kPartStartRect, this, part.id))
            continue;
        // These values are set before ApplyStyle, so the style is applied on top of them.
        part.label.SetFontSize(kTextSize);
        part.label.SetBold(part.bold);
        part.label.SetTextColor(0x000000);
        part.label.SetDrawOnParent(true, this);
        part.label.SetTextFormat(part.format);
        part.label.SetTextTrimming(Gdiplus::StringTrimmingWord);
        (void)part.label.ApplyStyle(part.style);
        part.label.SetText(part.text);
    }

    if (!imageFile.IsEmpty() && !IsRectEmpty(&imagePart))
    {
        if (m_background.GetSafeHwnd() || m_background.Create(L"", kPartStyle, kPartStartRect, this, kBackgroundId))
        {
            m_background.SetDrawMode(CZoCtrl_Image::kModeStretch);
            m_background.SetDrawOnParent(true, this);
            (void)m_background.SetImage(imageFile, imagePart);
            m_background.SetNineSliceInsets(insets.left, insets.top, insets.right, insets.bottom);
        }
    }
}

// Suited to being called on each mouse move: while the tooltip is visible or a wait is running it
// returns, so further moves neither restart nor lengthen the wait, and their delay is ignored.
void CZoToolTipp::StartWait(int delay)
{
    if (!m_hWnd || IsWindowVisible() || m_waitThread->IsRunning())
        return;
    // The owner may have got its window after the tooltip was set up.
    m_ownerWindow = m_owner ? m_owner->GetSafeHwnd() : nullptr;
    m_delay = delay;
    StartWorker(m_waitThread);
}

// Does nothing for a running worker, which lets RunFade ask for the mouse watch on pass after
// pass.
void CZoToolTipp::StartWorker(const std::unique_ptr<WorkerThread>& worker)
{
    if (worker->IsRunning())
        return;
    if (!worker->Start())
    {
        // A thread that has just left its loop may still be ending: let it end, then start anew.
        worker->StopAndWait();
        if (!worker->Start())
            CrashHandlerTraceA(TraceLevel::kError, "ERROR: %s not started", worker->GetName());
    }
}

void CZoToolTipp::FadeIn()
{
    // When the exchange fails, fade is reloaded and the step is worked out again from the current
    // value. Alpha 0 becomes 1, enough to get RunFade into its loop, and 254 becomes 255. Storing
    // the value without kFadingOutMark also turns a running fade out around.
    int fade = m_fade;
    for (;;)
    {
        const int alpha = fade & kAlphaMask;
        if (m_fade.compare_exchange_weak(fade, alpha >= kOpaque - 1 ? kOpaque : alpha + 1))
            break;
    }
    // The window has to be visible before the fade thread runs: that thread starts the mouse
    // watch, which ends on a hidden window and asks for a fade out.
    ApplyAlpha();
    if (!m_stop)
        StartWorker(m_fadeThread);
}

void CZoToolTipp::FadeOut()
{
    // 255 becomes 254 with the mark, and 1 becomes 0. The window is not touched here: a running
    // RunFade sees the mark on its next pass, and a newly started one posts the alpha itself.
    int fade = m_fade;
    for (;;)
    {
        const int alpha = fade & kAlphaMask;
        if (m_fade.compare_exchange_weak(fade, (alpha < 2 ? 0 : alpha - 1) | kFadingOutMark))
            break;
    }
    if (!m_stop)
        StartWorker(m_fadeThread);
}

void CZoToolTipp::StartMouseWatch()
{
    if (!m_stop)
        StartWorker(m_mouseThread);
}

void CZoToolTipp::ShowIfContent()
{
    // A headline alone is not enough to show the tooltip.
    if (m_hWnd && m_content.GetSafeHwnd() && !m_content.GetText().IsEmpty())
        FadeIn();
}

void CZoToolTipp::ApplyAlpha()
{
    if (!m_hWnd)
        return;
    // Read here rather than carried in the message, so messages that have queued up apply the
    // newest alpha.
    const int alpha = GetAlpha();
    if (alpha < 1)
        ::ShowWindow(m_hWnd, SW_HIDE);
    else
    {
        // Shown without the activation: the window under the mouse keeps it.
        ::ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
        SetLayeredWindowAttributes(m_hWnd, 0, static_cast<BYTE>(alpha), LWA_ALPHA);
    }
    Redraw(false);
}

bool CZoToolTipp::ReadCursor(POINT* point) const
{
    return m_cursorSource ? m_cursorSource(point) : GetCursorPos(point) != FALSE;
}

bool CZoToolTipp::CursorInsideOwner() const
{
    // Only the owner's rectangle counts, with its right and bottom edges outside: an owner from 0
    // to 100 contains 99 but not 100.
    const HWND owner = m_ownerWindow;
    POINT cursor{};
    RECT ownerRect{};
    return owner && ::IsWindow(owner) && ReadCursor(&cursor) && ::GetWindowRect(owner, &ownerRect) &&
           Inside(ownerRect, cursor);
}

bool CZoToolTipp::WindowAlive() const
{
    // One copy, so that both tests see the same handle even if m_window changes in between.
    const HWND window = m_window;
    return window && ::IsWindow(window);
}

void CZoToolTipp::Post(UINT message) const
{
    (void)PostFromAnyThread(message);
}

// On false m_placement keeps its last value and Layout moves nothing.
bool CZoToolTipp::ComputePlacement()
{
    if (!m_hWnd || !m_content.GetSafeHwnd() || !m_owner || !m_owner->GetSafeHwnd())
        return false;
    ZoToolTipPlacementInput input{};
    if (!ReadCursor(&input.cursor))
        return false;
    RECT screen{};
    ::GetWindowRect(GetDesktopWindow(), &screen);
    input.screenRight = screen.right;
    input.screenWidth = screen.right - screen.left;
    ::GetWindowRect(m_owner->GetSafeHwnd(), &m_ownerRect);
    CWnd* target = m_owner->IsDrawnOnParent() ? m_owner->GetDrawTarget() : nullptr;
    if (target && target->GetSafeHwnd())
    {
        RECT targetRect{};
        ::GetWindowRect(target->GetSafeHwnd(), &targetRect);
        input.hasTargetRight = true;
        input.targetRight = targetRect.right;
    }
    if (m_headline.GetSafeHwnd() && !m_headline.GetText().IsEmpty())
    {
        // ComputeToolTipPlacement takes 0 as no headline, so a measured width of 0 is raised to 1
        // to keep room for the headline's line.
        input.headlineWidth = std::max(1, m_headline.GetTextWidth(-1, nullptr));
        input.headlineLineHeight = m_headline.GetLineHeight();
    }
    input.contentHeight = [this](int width) { return m_content.GetTextHeight(width); };
    m_placement = ComputeToolTipPlacement(input);
    return true;
}

void CZoToolTipp::Layout()
{
    if (!m_hWnd || !ComputePlacement())
        return;
    const int width = m_placement.right - m_placement.left;
    const int height = m_placement.bottom - m_placement.top;
    ::SetWindowPos(m_hWnd, nullptr, m_placement.left, m_placement.top, width, height,
                   SWP_NOREDRAW | SWP_NOACTIVATE | SWP_NOZORDER);
    m_rect = m_placement;
    int y = kPadding;
    if (m_headline.GetSafeHwnd() && !m_headline.GetText().IsEmpty())
    {
        const int lineHeight = m_headline.GetLineHeight();
        m_headline.SetWindowPos(nullptr, kPadding, kPadding, m_headline.GetTextWidth(-1, nullptr), lineHeight,
                                kPartPlacement);
        // With a line height of 16 the content starts at 10 + 16 + 10 = 36 and gets height - 46,
        // which is the content height the placement was calculated with.
        y = kPadding + lineHeight + kPadding;
    }
    m_content.SetWindowPos(nullptr, kPadding, y, width - 2 * kPadding, height - y - kPadding, kPartPlacement);
    if (m_background.GetSafeHwnd())
        m_background.SetWindowPos(nullptr, 0, 0, width, height, kPartPlacement);
}

void CZoToolTipp::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    if (!IsVisible())
        return;
    const HBRUSH border = CreateSolidBrush(GetStyleColor(L"TOOLTIPP_BORDER", kDefaultBorder));
    // The border is what remains of this fill after the second one covers all but the outermost
    // pixel.
    FillRect(dc, &rect, border);
    DeleteObject(border);
    RECT inside = rect;
    InflateRect(&inside, -1, -1);
    const HBRUSH background = CreateSolidBrush(GetStyleColor(L"TOOLTIPP_BACKGROUND", kDefaultBackground));
    FillRect(dc, &inside, background);
    DeleteObject(background);
    // Drawn back to front. Layout stretches the image over the whole window, so it also lies over
    // the border, and the texts come last.
    if (m_background.GetSafeHwnd())
        m_background.DrawTo(dc, alpha);
    if (m_headline.GetSafeHwnd() && !m_headline.GetText().IsEmpty())
        m_headline.DrawTo(dc, alpha);
    if (m_content.GetSafeHwnd())
        m_content.DrawTo(dc, alpha);
}

LRESULT CZoToolTipp::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case kPlaceMessage:
        Layout();
        return 0;
    case kApplyAlphaMessage:
        ApplyAlpha();
        return 0;
    case kShowMessage:
        ShowIfContent();
        return 0;
    case kFadeOutMessage:
        // The mouse watch can post this after the fade has already reached 0; FadeOut would then
        // start the fade thread for nothing.
        if (GetAlpha() > 0)
            FadeOut();
        return 0;
    default:
        return CZoCtrl::WindowProc(message, wParam, lParam);
    }
}

void CZoToolTipp::RunWait()
{
    // Posted ahead of the wait, so that placing is asked for before kShowMessage is.
    Post(kPlaceMessage);
    const int steps = ToolTipWaitSteps(m_delay);
    for (int i = 0; i < steps; ++i)
    {
        Sleep(kStepMilliseconds);
        if (m_waitStepObserver)
            m_waitStepObserver();
        if (m_stop || !WindowAlive())
            return;
    }
    // The cursor is tested once, after the full delay; leaving the owner and coming back in the
    // meantime does not cancel the tooltip.
    if (CursorInsideOwner())
        Post(kShowMessage);
}

void CZoToolTipp::RunFade()
{
    Post(kPlaceMessage);
    // Keeps running while the tooltip is fully opaque, where a pass changes nothing and sleeps 50
    // + 20 ms. That is how a later FadeOut gets picked up without a new thread.
    while (!m_stop && GetAlpha() > 0 && WindowAlive())
    {
        // Alpha and direction come from this one read, which is also the value the exchange below
        // expects. If that fails, the pass drops its result and the next one reads afresh.
        int fade = m_fade;
        const int before = fade & kAlphaMask;
        const bool fadingOut = (fade & kFadingOutMark) != 0;
        if (!fadingOut && before < kOpaque)
            StartMouseWatch();
        const int alpha = NextFadeAlpha(before, fadingOut);
        // A fade asked for meanwhile on the window's thread wins over this pass.
        if (alpha != before && m_fade.compare_exchange_strong(fade, alpha | (fade & kFadingOutMark)))
        {
            if (m_alphaObserver)
                m_alphaObserver(alpha);
            Post(kApplyAlphaMessage);
        }
        if (GetAlpha() == kOpaque)
            Sleep(kOpaqueExtraMilliseconds);
        Sleep(kFadeMilliseconds);
    }
    // Needed when FadeOut itself took alpha from 1 to 0: the loop then made no pass that could
    // post the hiding.
    Post(kApplyAlphaMessage);
    // A fade in asked for while this loop was ending found the thread still
    // running and did not start it: it is taken up here.
    if (!m_stop && GetAlpha() > 0 && WindowAlive())
        RunFade();
}

// Each way out of the loop except m_stop asks for the fade out, including a hidden window or a
// lost owner.
void CZoToolTipp::RunMouseWatch()
{
    for (;;)
    {
        const HWND window = m_window;
        if (m_stop || !m_owner || GetAlpha() <= 0 || !WindowAlive() || !::IsWindowVisible(window) ||
            !CursorInsideOwner())
            break;
        Sleep(kStepMilliseconds);
    }
    if (!m_stop)
        Post(kFadeOutMessage);
}

DWORD __cdecl CZoToolTipp::WaitThread(ThreadParam* parameter)
{
    // ThreadParam is the second base class, so the cast also adjusts the pointer; a parameter of
    // another type gives null and the thread ends without doing anything.
    if (auto* self = dynamic_cast<CZoToolTipp*>(parameter))
        self->RunWait();
    return 0;
}

DWORD __cdecl CZoToolTipp::FadeThread(ThreadParam* parameter)
{
    if (auto* self = dynamic_cast<CZoToolTipp*>(parameter))
        self->RunFade();
    return 0;
}

DWORD __cdecl CZoToolTipp::MouseHookThread(ThreadParam* parameter)
{
    if (auto* self = dynamic_cast<CZoToolTipp*>(parameter))
        self->RunMouseWatch();
    return 0;
}
