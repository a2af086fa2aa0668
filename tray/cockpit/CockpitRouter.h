#pragma once
// The message requests on their way to the cockpit, or to a balloon of the
// tray icon when there is no cockpit. Called on the IPC threads; what touches
// the icon or the menu goes through ITrayDisplay, which posts to the UI thread.
//
//   CockpitRouter router(display);
//   router.SetCockpit(cockpit);                     // before the server serves
//   router.Route(message, result);                  // types 7, 8, 10, 11 (IPC threads)
//   router.WakeAll(); ... router.SetCockpit(nullptr) // shutdown, before the cockpit goes
//
// Type 11 waits for the cockpit's answer: only a few at a time, each up to an
// hour. Without a cockpit nobody could answer, so it is answered at once as
// closed; the same answer ends every wait at shutdown.
#include "framework/tray/ModuleMessage.h"
#include "tray/frame/TrayTexts.h"

#include <windows.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

class ICockpit;
struct CockpitCheckBox;
struct PendingAnswer;

// The icon and the menu, reached from the IPC threads; every call only posts.
class ITrayDisplay
{
  public:
    virtual void ShowBalloon(const std::wstring& text, const std::wstring& title, UINT timeoutSeconds) = 0;
    // Item 0 of the menu, which also becomes the default item again.
    virtual void SetRunItemText(const std::wstring& text) = 0;

  protected:
    ~ITrayDisplay() = default;
};

class CockpitRouter
{
  public:
    static constexpr int kMessageSeconds = 5;
    static constexpr UINT kMessageBalloonSeconds = 3;
    static constexpr int kButtonMessageSeconds = 30;
    static constexpr UINT kButtonBalloonSeconds = 30;
    static constexpr int kDefaultMaxWaits = 4;
    static constexpr DWORD kAnswerLimitMs = 3600 * 1000;

    explicit CockpitRouter(ITrayDisplay& display, int maxWaits = kDefaultMaxWaits, DWORD answerLimitMs = kAnswerLimitMs,
                           TrayTextSource texts = &TrayText);
    ~CockpitRouter();
    CockpitRouter(const CockpitRouter&) = delete;
    CockpitRouter& operator=(const CockpitRouter&) = delete;

    void SetCockpit(ICockpit* cockpit);
    // The request types 7, 8, 10 and 11; false when the request gets no answer
    // (a type-11 request beyond the waits allowed, or another type).
    [[nodiscard]] bool Route(const ModuleMessage& message, ModuleResult& result);
    // Ends every wait, answered as closed; later type-11 requests are answered so at once.
    void WakeAll();
    // Type-11 requests waiting now.
    [[nodiscard]] int Waiting() const;

  private:
    [[nodiscard]] bool AskAndWait(const ModuleMessage& message, ModuleResult& result);
    static void __stdcall OnAnswer(int kind, int buttonId, const CockpitCheckBox* checkBoxes, int checkBoxCount,
                                   void* context);

    ITrayDisplay& m_display;
    const int m_maxWaits;
    const DWORD m_answerLimitMs;
    TrayTextSource m_texts;
    mutable std::mutex m_lock;
    ICockpit* m_cockpit = nullptr;
    bool m_stopped = false;
    std::map<uintptr_t, std::shared_ptr<PendingAnswer>> m_waits;
};
