/*
 * Sets up the folders and files a host test runs on, reads back what the test module logged, and
 * records the messages a host shows. The constructor lays out the sandbox, Seams() points a host
 * at it, and Log() reads the log file anew on each call, so tests can poll it. RecordingCockpit is
 * filled through ShowMessageExt and answered through Press or its destructor; one mutex guards its
 * list while messages are added, counted or pressed.
 */
#include "tests/modules/outside/vidazuzevudiruv/HostFixture.h"

#include "tests/support/ProgramFolder.h"
#include "tests/support/SlowWaits.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>

HostFixture::HostFixture(const std::wstring& module) : m_module(module)
{
    (void)m_sandbox.CreateFolder(L"install\\modules\\" + module);
    (void)m_sandbox.CreateFolder(L"user");
    const std::wstring built = TestSupport::ProgramFolder() + L"fixtures\\" + module + L"\\" + module + L".dll";
    CopyFileW(built.c_str(), (ModuleFolder() + module + L".dll").c_str(), FALSE);
}

// The body runs before the sandbox member is destroyed, so a stop held up by a steering file is
// let go even when a test ended early.
HostFixture::~HostFixture()
{
    Steer(L"HostWatch-hang.txt", false);
    Steer(L"HostWatch-throw.txt", false);
}

vidazuzevudiruv::HostSeams HostFixture::Seams() const
{
    vidazuzevudiruv::HostSeams seams;
    seams.settingsPath = SettingsPath();
    // A task's stop is dropped only when it hangs, never because the machine is slow.
    seams.stopBoundMs = TestSupport::kHangGuardMs;
    seams.settingsPollMs = 50;
    seams.showWithoutCockpit = [](const std::wstring&, const std::wstring&) {};
    return seams;
}

std::vector<std::wstring> HostFixture::Log() const
{
    // A log that does not exist yet gives no lines rather than an error. Binary mode keeps the
    // carriage returns, which are stripped below.
    std::ifstream in(std::filesystem::path(ModuleFolder() + L"HostWatch.log"), std::ios::binary);
    std::vector<std::wstring> lines;
    for (std::string line; std::getline(in, line);)
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The first call measures and the second converts. With the length passed explicitly no
        // closing zero is counted, so the result compares equal to a plain wstring.
        const int length = MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0);
        std::wstring wide(static_cast<size_t>(length), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), wide.data(), length);
        lines.push_back(wide);
    }
    return lines;
}

bool HostFixture::Logged(const std::wstring& line) const
{
    return LogIndex(line) >= 0;
}

int HostFixture::LogIndex(const std::wstring& line) const
{
    const std::vector<std::wstring> lines = Log();
    for (size_t index = 0; index < lines.size(); ++index)
    {
        if (lines[index] == line)
            return static_cast<int>(index);
    }
    return -1;
}

void HostFixture::ClearLog() const
{
    DeleteFileW((ModuleFolder() + L"HostWatch.log").c_str());
}

// Only the file's presence is switched; the temporary stream closes within its statement, so the
// file is complete on return.
void HostFixture::Steer(const wchar_t* name, bool present) const
{
    const std::wstring path = ModuleFolder() + name;
    if (present)
        std::ofstream(std::filesystem::path(path)).put('1');
    else
        DeleteFileW(path.c_str());
}

void HostFixture::FreeKeptModule() const
{
    // Looking the module up takes no reference of its own, so FreeLibrary gives back one the host
    // kept. The full path picks this fixture's copy.
    if (HMODULE kept = GetModuleHandleW((ModuleFolder() + m_module + L".dll").c_str()))
        FreeLibrary(kept);
}

RecordingCockpit::~RecordingCockpit()
{
    // As the cockpit does at its end: every message still open is answered "closed".
    for (RecordedMessage& message : m_messages)
    {
        // Press clears the callback it uses, so no message is answered twice.
        if (message.callback != nullptr)
            message.callback(kCockpitKindAnswer, kCockpitNoButton, nullptr, 0, message.context);
    }
}

void RecordingCockpit::ShowMessageExt(const CockpitMessage& message)
{
    // Null strings are recorded as empty, and the text is copied before the lock is taken.
    RecordedMessage recorded;
    recorded.id = message.id ? message.id : L"";
    recorded.header = message.header ? message.header : L"";
    recorded.text = message.text ? message.text : L"";
    for (int index = 0; index < message.buttonCount; ++index)
        recorded.buttons.emplace_back(message.buttons[index].text, message.buttons[index].id);
    recorded.callback = message.answerCallback;
    recorded.context = message.answerContext;
    std::lock_guard<std::mutex> hold(m_lock);
    m_messages.push_back(std::move(recorded));
}

std::vector<RecordedMessage> RecordingCockpit::Messages() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_messages;
}

std::vector<RecordedMessage> RecordingCockpit::MessagesOf(const std::wstring& taskId) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    std::vector<RecordedMessage> found;
    for (const RecordedMessage& message : m_messages)
    {
        if (message.id == taskId)
            found.push_back(message);
    }
    return found;
}

size_t RecordingCockpit::CountOf(const std::wstring& header) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    size_t count = 0;
    for (const RecordedMessage& message : m_messages)
        count += message.header == header ? 1 : 0;
    return count;
}

bool RecordingCockpit::Press(const std::wstring& header, int buttonId)
{
    CockpitAnswerCallback callback = nullptr;
    void* context = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        for (RecordedMessage& message : m_messages)
        {
            if (message.header == header && message.callback != nullptr)
            {
                // Taking the callback out marks the message as answered: with two messages of one
                // header, a second press goes to the second one and a third returns false.
                std::swap(callback, message.callback);
                context = message.context;
                break;
            }
        }
    }
    if (callback == nullptr)
        return false;
    // Called after the lock is released, because an answer may lead to a new message, and
    // ShowMessageExt takes the same mutex.
    callback(kCockpitKindAnswer, buttonId, nullptr, 0, context);
    return true;
}
