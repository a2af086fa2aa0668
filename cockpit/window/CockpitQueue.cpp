/*
 * Turns a caller's message, made of raw pointers and arrays, into a copy that owns its strings,
 * keeps such copies in order under a lock, and carries the user's answer back to the caller.
 * Ownership moves with the unique_ptr: Push gives a message to the queue, TakeFirst and TakeAll
 * give it to the taker. AnswerCockpitMessage works on the copy alone, so the caller's own strings
 * and arrays are not read again.
 */
#include "cockpit/window/CockpitQueue.h"

#include "cockpit/rules/MessageRules.h"
#include "outside/crashhandler/include/CrashHandler.h"

namespace cockpit
{
namespace
{
// A std::wstring must not be built from a null pointer, hence the test.
std::wstring Text(const wchar_t* text)
{
    return text != nullptr ? text : L"";
}
} // namespace

std::unique_ptr<CockpitOwnedMessage> CockpitOwnedMessage::CopyOf(const CockpitMessage& message)
{
    auto copy = std::make_unique<CockpitOwnedMessage>();
    copy->kind = message.kind;
    copy->id = Text(message.id);
    copy->label = Text(message.label);
    copy->header = Text(message.header);
    copy->text = Text(message.text);
    copy->imagePath = Text(message.imagePath);
    copy->captionStyle = Text(message.captionStyle);
    copy->textStyle = Text(message.textStyle);
    copy->icon = message.icon;
    copy->showTimeMs = message.showTimeMs;
    // A null array counts as empty, whatever its count says.
    for (int index = 0; message.buttons != nullptr && index < message.buttonCount; ++index)
    {
        const CockpitButton& button = message.buttons[index];
        if (!IsUsableButtonId(button.id))
        {
            CrashHandlerTraceW(TraceLevel::kError, L"CP ### button %d left out: its control id is not free", button.id);
            // The copy can hold fewer buttons than buttonCount, so an index into it need not match
            // the caller's; identify buttons by id.
            continue;
        }
        copy->buttons.push_back({Text(button.text), button.id, Text(button.commandLine), button.type});
    }
    for (int index = 0; message.checkBoxes != nullptr && index < message.checkBoxCount; ++index)
    {
        const CockpitCheckBox& box = message.checkBoxes[index];
        copy->checkBoxes.push_back({Text(box.text), box.id, box.isChecked});
    }
    copy->hasBackgroundColor = message.hasBackgroundColor;
    copy->hasTextColor = message.hasTextColor;
    copy->backgroundColor = message.backgroundColor;
    copy->textColor = message.textColor;
    copy->answerCallback = message.answerCallback;
    copy->answerContext = message.answerContext;
    return copy;
}

bool AnswerCockpitMessage(CockpitOwnedMessage& message, int buttonId)
{
    // The callback is taken out before it runs, so answering the same message again from inside
    // the callback returns false instead of recursing.
    const CockpitAnswerCallback callback = message.answerCallback.exchange(nullptr);
    if (callback == nullptr)
        return false;
    // These entries borrow their text from message.checkBoxes. The pointers hold only while the
    // message lives unchanged, so a callback that keeps a text must copy it.
    std::vector<CockpitCheckBox> boxes;
    boxes.reserve(message.checkBoxes.size());
    for (const CockpitOwnedCheckBox& box : message.checkBoxes)
        boxes.push_back({box.text.c_str(), box.id, box.isChecked});
    try
    {
        callback(message.kind, buttonId, boxes.empty() ? nullptr : boxes.data(), static_cast<int>(boxes.size()),
                 message.answerContext);
    }
    catch (...)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR Cockpit Call Callback %ls - %ls", message.header.c_str(),
                           message.text.c_str());
    }
    // Also reached after an exception: the callback is used up by then, so the message counts as
    // answered.
    return true;
}

void CockpitQueue::Push(std::unique_ptr<CockpitOwnedMessage> message)
{
    const std::lock_guard<std::mutex> hold(m_lock);
    m_messages.push_back(std::move(message));
}

std::unique_ptr<CockpitOwnedMessage> CockpitQueue::TakeFirst()
{
    const std::lock_guard<std::mutex> hold(m_lock);
    if (m_messages.empty())
        return nullptr;
    std::unique_ptr<CockpitOwnedMessage> first = std::move(m_messages.front());
    m_messages.pop_front();
    return first;
}

std::deque<std::unique_ptr<CockpitOwnedMessage>> CockpitQueue::TakeAll()
{
    std::deque<std::unique_ptr<CockpitOwnedMessage>> all;
    const std::lock_guard<std::mutex> hold(m_lock);
    // Empties the queue in one step; a message pushed afterwards waits for the next take.
    all.swap(m_messages);
    return all;
}

bool CockpitQueue::Empty() const
{
    const std::lock_guard<std::mutex> hold(m_lock);
    // The result can be out of date once the lock is released, so a taker still has to check
    // TakeFirst for null.
    return m_messages.empty();
}

size_t CockpitQueue::Size() const
{
    const std::lock_guard<std::mutex> hold(m_lock);
    return m_messages.size();
}
} // namespace cockpit
