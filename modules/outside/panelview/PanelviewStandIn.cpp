// The cockpit stand-in. Every call goes to Panelview.log beside the DLL as
// "<slot>|<operation>|<arguments...>". A message with an answer callback is
// answered from a thread of its own as Panelview-answer.txt says, one
// "key=value" a line: "button=<id>" (-1: closed), "checks=<0|1>,..." (the check
// boxes' states, in order), "delay=<ms>"; "never" leaves it unanswered.
// Without the file the message closes at once without a button.
#include "framework/include/Cockpit.h"
#include "modules/outside/common/StandInLog.h"

#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr const wchar_t* kLog = L"Panelview.log";
constexpr const wchar_t* kAnswerFile = L"Panelview-answer.txt";

// Turns null into empty text, because building a std::wstring from a null pointer is undefined and
// the callers may pass null.
std::wstring Text(const wchar_t* text)
{
    return text != nullptr ? text : L"";
}

// The defaults stand for each key the answer file leaves out.
struct AnswerPlan
{
    bool never = false;
    int button = kCockpitNoButton;
    std::vector<bool> checks;
    int delayMs = 0;
};

// Read again for each message that has a callback, so the file can change between two messages.
// Lines with unknown keys are skipped; a repeated button or delay line replaces the earlier one,
// while repeated checks lines add to the list.
AnswerPlan ReadPlan()
{
    AnswerPlan plan;
    std::wistringstream lines(ReadStandInFile(kAnswerFile));
    for (std::wstring line; std::getline(lines, line);)
    {
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        // A line without an equals sign becomes a key with an empty value, since substr(0, npos)
        // takes the whole line. That is how the bare word "never" is recognised.
        const size_t equals = line.find(L'=');
        const std::wstring key = line.substr(0, equals);
        const std::wstring value = equals == std::wstring::npos ? L"" : line.substr(equals + 1);
        if (key == L"never")
            plan.never = true;
        else if (key == L"button")
            plan.button = _wtoi(value.c_str());
        else if (key == L"delay")
            plan.delayMs = _wtoi(value.c_str());
        else if (key == L"checks")
        {
            std::wistringstream states(value);
            // Only exactly "1" counts as checked: "1,0,1" gives true, false, true, and a state
            // with a space around it gives false.
            for (std::wstring state; std::getline(states, state, L',');)
                plan.checks.push_back(state == L"1");
        }
    }
    return plan;
}

// Apart from ShowMessageExt, the calls only write their log line and return. ShowMessageExt may
// also start an answer thread, which is kept in m_answers until the destructor joins it.
class CStandInCockpit final : public ICockpit
{
  public:
    ~CStandInCockpit() override
    {
        // The threads are moved out under the lock but joined without it. A callback still running
        // may call ShowMessageExt, which takes the same lock, and joining while holding it would
        // then deadlock.
        std::vector<std::thread> answers;
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            answers.swap(m_answers);
        }
        // A std::thread destroyed while joinable ends the process, so each one is joined. This
        // waits out the remaining delays and the host's callbacks.
        for (std::thread& answer : answers)
            answer.join();
    }

    void ShowMessageW(const wchar_t* text, const wchar_t* header, int seconds) override
    {
        Log(L"1|ShowMessageW|" + Text(text) + L"|" + Text(header) + L"|" + std::to_wstring(seconds));
    }

    void ShowMessage(const wchar_t* text, const wchar_t* header, int seconds, const wchar_t* buttonTitle,
                     const wchar_t* buttonCommandLine) override
    {
        Log(L"2|ShowMessage|" + Text(text) + L"|" + Text(header) + L"|" + std::to_wstring(seconds) + L"|" +
            Text(buttonTitle) + L"|" + Text(buttonCommandLine));
    }

    void ShowMessageExt(const CockpitMessage& message) override
    {
        // Each button is logged as text:id:type, separated by commas, so two buttons may read
        // "Yes:1:0,No:2:0".
        std::wstring buttons;
        for (int index = 0; index < message.buttonCount; ++index)
            buttons += (index > 0 ? L"," : L"") + Text(message.buttons[index].text) + L":" +
                       std::to_wstring(message.buttons[index].id) + L":" + std::to_wstring(message.buttons[index].type);
        std::wstring checks;
        // Copies for the answer thread. The copied boxes still hold the caller's text pointers, so
        // the texts are kept separately and the pointers are set again inside the thread.
        std::vector<std::wstring> checkTexts;
        std::vector<CockpitCheckBox> states;
        for (int index = 0; index < message.checkBoxCount; ++index)
        {
            const CockpitCheckBox& box = message.checkBoxes[index];
            checks += (index > 0 ? L"," : L"") + Text(box.text) + L":" + std::to_wstring(box.id) + L":" +
                      (box.isChecked ? L"1" : L"0");
            checkTexts.push_back(Text(box.text));
            states.push_back(box);
        }
        Log(L"3|ShowMessageExt|" + std::to_wstring(message.kind) + L"|" + Text(message.header) + L"|" +
            Text(message.text) + L"|" + Text(message.captionStyle) + L"|" + Text(message.textStyle) + L"|" +
            std::to_wstring(message.icon) + L"|" + std::to_wstring(message.showTimeMs) + L"|" + buttons + L"|" +
            checks);
        if (message.answerCallback == nullptr)
            return;
        const AnswerPlan plan = ReadPlan();
        if (plan.never)
            return;
        // Only the boxes that both sides have are changed. With three boxes and "checks=1,0" the
        // third keeps the state the caller gave it.
        for (size_t index = 0; index < states.size() && index < plan.checks.size(); ++index)
            states[index].isChecked = plan.checks[index];
        // The thread gets these values instead of the message, which belongs to the caller and may
        // be gone when the answer is given.
        const int kind = message.kind;
        const CockpitAnswerCallback callback = message.answerCallback;
        void* context = message.answerContext;
        const std::lock_guard<std::mutex> hold(m_lock);
        // The lambda is mutable because it rewrites its own copies of the boxes and passes them to
        // the callback. A finished thread stays in the list, as nothing but the destructor removes
        // it.
        m_answers.emplace_back([=]() mutable {
            if (plan.delayMs > 0)
                Sleep(static_cast<DWORD>(plan.delayMs));
            // The texts are this thread's copies; the caller's went when its call returned.
            for (size_t index = 0; index < states.size(); ++index)
                states[index].text = checkTexts[index].c_str();
            // Logged before the callback, so the answer line stands ahead of whatever calls the
            // callback itself makes to the cockpit.
            Log(L"answer|" + std::to_wstring(plan.button));
            callback(kind, plan.button, states.data(), static_cast<int>(states.size()), context);
        });
    }

    bool ShowNewsfeedMessage(const CockpitNewsItem* item) override
    {
        Log(L"4|ShowNewsfeedMessage|" + (item != nullptr ? Text(item->id) + L"|" + Text(item->title) : L"null"));
        return item != nullptr;
    }

    void ShowUrlMessage(const wchar_t* text, const wchar_t* header, const wchar_t* url,
                        const wchar_t* linkText) override
    {
        Log(L"5|ShowUrlMessage|" + Text(text) + L"|" + Text(header) + L"|" + Text(url) + L"|" + Text(linkText));
    }

    void ShowUrlMessageW(const wchar_t* text, const wchar_t* header, const wchar_t* url,
                         const wchar_t* linkText) override
    {
        Log(L"6|ShowUrlMessageW|" + Text(text) + L"|" + Text(header) + L"|" + Text(url) + L"|" + Text(linkText));
    }

    void ShowInfo() override { Log(L"7|ShowInfo"); }
    void ShowOptions() override { Log(L"8|ShowOptions"); }

    bool ShowCtrl(CZoCtrl* control, int height, int width, bool withoutHeader) override
    {
        Log(L"9|ShowCtrl|" + std::wstring(control != nullptr ? L"control" : L"null") + L"|" + std::to_wstring(height) +
            L"|" + std::to_wstring(width) + L"|" + (withoutHeader ? L"1" : L"0"));
        return control != nullptr;
    }

    void Refresh() override { Log(L"10|Refresh"); }

    void SetOwnerWindow(HWND window) override
    {
        // A handle whose window is already gone is logged as "none", just like null.
        Log(L"11|SetOwnerWindow|" + std::wstring(window != nullptr && IsWindow(window) ? L"window" : L"none"));
    }

  private:
    static void Log(const std::wstring& line) { AppendStandInLog(kLog, line); }

    std::mutex m_lock;
    std::vector<std::thread> m_answers;
};

// All callers of CreateCockpit share one cockpit, and g_uses counts them. Nothing locks these two
// variables, so create and destroy calls must not overlap.
int g_uses = 0;
CStandInCockpit* g_cockpit = nullptr;
} // namespace

extern "C" ICockpit* __stdcall CreateCockpit()
{
    // No exception may leave through the exported C function; a failure reaches the host as null.
    try
    {
        ++g_uses;
        if (g_cockpit == nullptr)
            g_cockpit = new CStandInCockpit;
        AppendStandInLog(kLog, L"CreateCockpit");
        return g_cockpit;
    }
    catch (...)
    {
        return nullptr;
    }
}

extern "C" void __stdcall DestroyCockpit()
{
    try
    {
        AppendStandInLog(kLog, L"DestroyCockpit");
        // The test sees the count before it is lowered. After two creates the first destroy sees 2
        // and keeps the cockpit; the second sees 1 and deletes it, which waits for the answer
        // threads.
        if (g_uses-- <= 1)
        {
            delete g_cockpit;
            g_cockpit = nullptr;
        }
    }
    catch (...)
    {
    }
}
