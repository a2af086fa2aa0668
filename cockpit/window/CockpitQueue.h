#pragma once
// The cockpit's own copies of the messages it is given, and the first-in
// first-out queue in which they wait for the pop-up.
//
// A message with an answer callback is answered exactly once: Answer takes the
// callback by one exchange, so a press, a time-out, a page change and the
// cockpit's end can race and only the first reaches the caller.
#include "framework/include/Cockpit.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace cockpit
{
struct CockpitOwnedButton
{
    std::wstring text;
    int id = 0;
    std::wstring commandLine;
    int type = 0;
};

struct CockpitOwnedCheckBox
{
    std::wstring text;
    int id = 0;
    bool isChecked = false;
};

struct CockpitOwnedMessage
{
    int kind = 0;
    std::wstring id;
    std::wstring label;
    std::wstring header;
    std::wstring text;
    std::wstring imagePath;
    std::wstring captionStyle;
    std::wstring textStyle;
    int icon = 0;
    int showTimeMs = 0;
    std::vector<CockpitOwnedButton> buttons;
    std::vector<CockpitOwnedCheckBox> checkBoxes;
    bool hasBackgroundColor = false;
    bool hasTextColor = false;
    COLORREF backgroundColor = 0;
    COLORREF textColor = 0;
    std::atomic<CockpitAnswerCallback> answerCallback{nullptr};
    void* answerContext = nullptr;
    // The cockpit's own messages: what their buttons do, and the control id
    // the picture's click areas take (0: they keep theirs).
    const class CockpitActions* actions = nullptr;
    int clickAreaId = 0;

    // Null texts become empty; buttons whose control id the pop-up cannot give are left out, logged.
    [[nodiscard]] static std::unique_ptr<CockpitOwnedMessage> CopyOf(const CockpitMessage& message);
    [[nodiscard]] bool HasCallback() const { return answerCallback.load() != nullptr; }
};

// Calls the message's callback once with the pressed id (kCockpitNoButton: none)
// and the check boxes' states as they are now in the message; later calls do
// nothing. An exception of the callback is logged and goes no further.
// True when this call answered.
bool AnswerCockpitMessage(CockpitOwnedMessage& message, int buttonId);

class CockpitQueue
{
  public:
    void Push(std::unique_ptr<CockpitOwnedMessage> message);
    // The first message, or null.
    [[nodiscard]] std::unique_ptr<CockpitOwnedMessage> TakeFirst();
    [[nodiscard]] std::deque<std::unique_ptr<CockpitOwnedMessage>> TakeAll();
    [[nodiscard]] bool Empty() const;
    [[nodiscard]] size_t Size() const;

  private:
    mutable std::mutex m_lock;
    std::deque<std::unique_ptr<CockpitOwnedMessage>> m_messages;
};
} // namespace cockpit
