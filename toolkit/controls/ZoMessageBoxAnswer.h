#pragma once
// How tests answer a message box without a person: the chosen button is
// pressed and released through the box's window messages, so its click takes
// the real command path while layout, showing, owner disabling and 0x40A all
// run. The product never answers a box by itself: nothing here acts unless a
// test asks.
//
//   CZoMessageBoxAnswer answer(CZoMessageBox::kResultButton2);          // boxes of this module
//   CZoMessageBoxAnswer any(CZoMessageBox::kResultButton1, CZoMessageBoxAnswer::kAnyModule);
//   ... code that calls ShowMessageBox ...
//   EXPECT_EQ(answer.Count(), 1);
//
// kAnyModule also answers a box that another DLL's copy of the toolkit shows
// on this thread; a test of another process finds the window of class
// "CZoMessageBox" (FindMessageBoxWindow) and clicks it (ClickMessageBoxButton).
#include <windows.h>

// Called once a box of this module is shown, before its loop waits.
using ZoMessageBoxShownHook = void (*)(HWND box, void* context);
void SetMessageBoxShownHook(ZoMessageBoxShownHook hook, void* context);
void CallMessageBoxShownHook(HWND box);

// The first visible box window of the process (0: this one), or null.
[[nodiscard]] HWND FindMessageBoxWindow(DWORD processId);
// Presses and releases the button of a result code (0, 1 or 2) of a shown box;
// false when the box has no such button.
bool ClickMessageBoxButton(HWND box, int result);

class CZoMessageBoxAnswer
{
  public:
    enum Scope
    {
        kThisModule,
        // Looks for a shown box every few milliseconds while this thread's loop runs.
        kAnyModule,
    };
    static constexpr UINT kPollMilliseconds = 10;

    explicit CZoMessageBoxAnswer(int result, Scope scope = kThisModule);
    ~CZoMessageBoxAnswer();
    CZoMessageBoxAnswer(const CZoMessageBoxAnswer&) = delete;
    CZoMessageBoxAnswer& operator=(const CZoMessageBoxAnswer&) = delete;

    // How many boxes it answered.
    [[nodiscard]] int Count() const { return m_count; }

  private:
    static void OnShown(HWND box, void* context);
    static void CALLBACK OnPoll(HWND, UINT, UINT_PTR timer, DWORD);

    int m_result;
    int m_count = 0;
    UINT_PTR m_timer = 0;
};
