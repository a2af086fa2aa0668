/*
 * Carries out message requests through the cockpit or a balloon, and for a dialog blocks the
 * calling thread until its answer comes. AskAndWait stores a PendingAnswer under a number, gives
 * that number to the cockpit as callback context and sleeps; OnAnswer looks the number up and
 * fills the answer in. m_waits lists one router's waits for counting and for WakeAll, while the
 * global registry serves the static callback. Where m_lock and the registry lock are held
 * together, m_lock is taken first.
 */
#include "tray/cockpit/CockpitRouter.h"

#include "foundation/paths/InstallConfig.h"
#include "framework/include/Cockpit.h"
#include "framework/tray/ButtonCommand.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "tray/frame/TrayTexts.h"

#include <chrono>
#include <condition_variable>
#include <vector>

// One type-11 request's answer, shared by the waiting request and the
// cockpit's callback, which may come late or never.
struct PendingAnswer
{
    // Guards the fields below, and the waiting thread sleeps on it through done.
    std::mutex lock;
    std::condition_variable done;
    bool answered = false;
    int button = kCockpitNoButton;
    // Starts as the boxes that were sent, so a wait that ends without an answer returns them
    // unchanged.
    std::vector<ModuleMessageCheckBox> checkBoxes;

    // The first answer counts; later ones (a late callback after shutdown) are dropped.
    void Give(int pressed, std::vector<ModuleMessageCheckBox> states)
    {
        {
            const std::lock_guard<std::mutex> hold(lock);
            if (answered)
                return;
            answered = true;
            button = pressed;
            checkBoxes = std::move(states);
        }
        // Notified after the lock is released, so the woken thread does not run straight into it.
        done.notify_all();
    }
};

namespace
{
// The cockpit's callback carries only a number: a late answer finds nothing
// once its request has gone, instead of touching freed memory.
std::mutex g_registryLock;
// Weak, because the waiting request owns the answer; an entry here does not keep it alive.
std::map<uintptr_t, std::weak_ptr<PendingAnswer>> g_registry;
// Starts at 1, as AskAndWait takes 0 to mean that no wait was registered. It counts up, so a late
// callback does not meet a newer request under its number.
uintptr_t g_nextAnswerId = 1;

// The answer of a message that closed without a button: the check boxes as sent.
void AnswerClosed(const ModuleMessage& message, ModuleResult& result)
{
    result.buttons.clear();
    result.checkBoxes = message.checkBoxes;
}
} // namespace

CockpitRouter::CockpitRouter(ITrayDisplay& display, int maxWaits, DWORD answerLimitMs, TrayTextSource texts)
    : m_display(display), m_maxWaits(maxWaits), m_answerLimitMs(answerLimitMs), m_texts(std::move(texts))
{
}

CockpitRouter::~CockpitRouter()
{
    // Wakes the waiting threads but does not wait for them, and they still need m_lock and
    // m_waits. The owner has to drain them first, as CMainFrame::Shutdown does.
    WakeAll();
}

void CockpitRouter::SetCockpit(ICockpit* cockpit)
{
    // A request that has already copied the old pointer goes on using it, so clearing it here is
    // no replacement for draining the requests before the cockpit is unloaded.
    const std::lock_guard<std::mutex> hold(m_lock);
    m_cockpit = cockpit;
}

int CockpitRouter::Waiting() const
{
    const std::lock_guard<std::mutex> hold(m_lock);
    return static_cast<int>(m_waits.size());
}

void CockpitRouter::WakeAll()
{
    std::map<uintptr_t, std::shared_ptr<PendingAnswer>> waits;
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        // Set under the lock AskAndWait registers under: a dialog request is either in the copy
        // taken here or sees the stop and is closed at once.
        m_stopped = true;
        waits = m_waits;
    }
    for (auto& [id, answer] : waits)
    {
        std::vector<ModuleMessageCheckBox> unchanged;
        {
            // The cockpit's callback may be replacing the boxes at this moment. If its answer came
            // first, Give drops the one below.
            const std::lock_guard<std::mutex> hold(answer->lock);
            unchanged = answer->checkBoxes;
        }
        answer->Give(kCockpitNoButton, std::move(unchanged));
    }
}

bool CockpitRouter::Route(const ModuleMessage& message, ModuleResult& result)
{
    ICockpit* cockpit = nullptr;
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        cockpit = m_cockpit;
    }
    switch (message.requestType)
    {
    case ModuleRequest::kMessage:
        if (cockpit != nullptr)
            cockpit->ShowMessage(message.text.message.c_str(), message.text.header.c_str(), kMessageSeconds, L"", L"");
        else
            m_display.ShowBalloon(message.text.message, message.text.header, kMessageBalloonSeconds);
        return true;
    case ModuleRequest::kButtonMessage: {
        const ModuleMessageButtonText& request = message.buttonText;
        std::wstring title = request.buttonTitle;
        std::wstring command = request.buttonCommandLine;
        if (!IsAllowedButtonCommand(command))
        {
            // The cockpit runs the command elevated: only the main program's own scan switches may come from outside.
            CrashHandlerTraceW(TraceLevel::kError,
                               L"Tray ### message button of %ls refused: its command is not a scan switch",
                               message.identifier.c_str());
            // A refused command costs the request its button, not its text: the message is still
            // shown and the request still succeeds.
            title.clear();
            command.clear();
        }
        if (cockpit != nullptr)
            cockpit->ShowMessage(request.message.c_str(), request.header.c_str(), kButtonMessageSeconds, title.c_str(),
                                 command.c_str());
        else
            m_display.ShowBalloon(request.message, request.header, kButtonBalloonSeconds);
        return true;
    }
    case ModuleRequest::kPlain8: {
        // Read anew at each such request, so a changed product name reaches the menu without a
        // restart.
        const std::wstring product =
            ReadInstallCfgString(KvString(L"install"), KvString(L"ProductName"), KvString()).GetString();
        m_display.SetRunItemText(RunItemText(m_texts(L"IDS_STRING_RUN"), product));
        if (cockpit != nullptr)
            cockpit->Refresh();
        return true;
    }
    case ModuleRequest::kDialog:
        return AskAndWait(message, result);
    default:
        return false;
    }
}

bool CockpitRouter::AskAndWait(const ModuleMessage& message, ModuleResult& result)
{
    // Shared, since OnAnswer may still hold it when this request has reached its limit and gone.
    auto answer = std::make_shared<PendingAnswer>();
    answer->checkBoxes = message.checkBoxes;
    uintptr_t id = 0;
    ICockpit* cockpit = nullptr;
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        cockpit = m_cockpit;
        if (cockpit == nullptr || m_stopped)
        {
            // Nobody could ever answer: closed at once rather than an hour's wait.
            AnswerClosed(message, result);
        }
        else if (static_cast<int>(m_waits.size()) >= m_maxWaits)
        {
            // Refused instead of queued: with the default limit of 4, a fifth dialog returns false
            // with its result untouched and holds no further thread.
            CrashHandlerTraceW(TraceLevel::kError,
                               L"Tray ### %d messages already wait for an answer; the one of %ls gets none", m_maxWaits,
                               message.identifier.c_str());
            return false;
        }
        else
        {
            // Registered before the message is shown, so that even an immediate callback finds its
            // number.
            const std::lock_guard<std::mutex> registry(g_registryLock);
            id = g_nextAnswerId++;
            g_registry[id] = answer;
            m_waits[id] = answer;
        }
    }
    if (id == 0)
    {
        // After a stop the cockpit may still be set; the request is then closed without showing
        // anything.
        if (cockpit == nullptr)
            m_display.ShowBalloon(message.dialog.message, message.dialog.header, kButtonBalloonSeconds);
        return true;
    }

    // The cockpit gets pointers into message and into these local vectors; they hold until this
    // method returns.
    std::vector<CockpitButton> buttons;
    for (const ModuleMessageButton& button : message.buttons)
        buttons.push_back({button.text.c_str(), button.id, nullptr, button.type});
    std::vector<CockpitCheckBox> checkBoxes;
    for (const ModuleMessageCheckBox& box : message.checkBoxes)
        checkBoxes.push_back({box.text.c_str(), box.id, box.checked});
    CockpitMessage shown;
    shown.kind = kCockpitKindAnswer;
    shown.header = message.dialog.header.c_str();
    shown.text = message.dialog.message.c_str();
    shown.captionStyle = message.dialog.captionStyle.c_str();
    shown.textStyle = message.dialog.messageStyle.c_str();
    shown.icon = message.icon;
    // Keeps the low 32 bits: 0x100001388 gives 5000, and 0xFFFFFFFF gives -1.
    shown.showTimeMs = static_cast<int>(static_cast<uint32_t>(message.showTimeMs & 0xFFFFFFFF));
    shown.buttons = buttons.data();
    shown.buttonCount = static_cast<int>(buttons.size());
    shown.checkBoxes = checkBoxes.data();
    shown.checkBoxCount = static_cast<int>(checkBoxes.size());
    shown.answerCallback = &CockpitRouter::OnAnswer;
    shown.answerContext = reinterpret_cast<void*>(id);
    // Called with no lock held, because the answer may arrive before this call returns; the wait
    // below then finds it and does not sleep.
    cockpit->ShowMessageExt(shown);

    {
        std::unique_lock<std::mutex> hold(answer->lock);
        if (!answer->done.wait_for(hold, std::chrono::milliseconds(m_answerLimitMs), [&] { return answer->answered; }))
        {
            CrashHandlerTraceW(TraceLevel::kError, L"Tray ### the message of %ls got no answer within the limit",
                               message.identifier.c_str());
            // Set under the lock, so an answer arriving after the limit is dropped by Give and
            // cannot change the result being read.
            answer->answered = true;
        }
        result.buttons.clear();
        // A message closed without a button leaves the list empty; otherwise it holds one entry
        // that carries just the button's id.
        if (answer->button != kCockpitNoButton)
            result.buttons.push_back({L"", answer->button, 0});
        result.checkBoxes = answer->checkBoxes;
    }
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        // Frees the place for the next dialog request.
        m_waits.erase(id);
    }
    {
        const std::lock_guard<std::mutex> registry(g_registryLock);
        g_registry.erase(id);
    }
    return true;
}

void __stdcall CockpitRouter::OnAnswer(int, int buttonId, const CockpitCheckBox* checkBoxes, int checkBoxCount,
                                       void* context)
{
    // The caller is the cockpit's code, and no exception may cross that boundary; copying the
    // boxes can run out of memory.
    try
    {
        std::shared_ptr<PendingAnswer> answer;
        {
            const std::lock_guard<std::mutex> registry(g_registryLock);
            const auto found = g_registry.find(reinterpret_cast<uintptr_t>(context));
            // lock() either takes a share that keeps the answer alive through Give or yields null
            // when the request has gone.
            if (found != g_registry.end())
                answer = found->second.lock();
        }
        if (!answer)
            return;
        std::vector<ModuleMessageCheckBox> states;
        // Copied because the array is the cockpit's. A null array or a count of zero gives no
        // boxes, and a null text becomes an empty one.
        for (int index = 0; checkBoxes != nullptr && index < checkBoxCount; ++index)
            states.push_back({checkBoxes[index].text != nullptr ? checkBoxes[index].text : L"", checkBoxes[index].id,
                              checkBoxes[index].isChecked});
        answer->Give(buttonId, std::move(states));
    }
    catch (...)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR Tray ### a cockpit answer could not be taken");
    }
}
