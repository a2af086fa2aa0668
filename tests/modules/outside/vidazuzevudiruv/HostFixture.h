#pragma once
// A throw-away installation for the vidararid host: one test module (HostWatch
// unless named) in modules\<Name>\, and the host's settings.xml in a user
// folder beside it. A recording cockpit stands in for the tray's where a test presses buttons
// itself.
#include "modules/outside/vidazuzevudiruv/VidaRaridHost.h"
#include "tests/support/SandboxFolder.h"

#include <mutex>
#include <string>
#include <vector>

class HostFixture
{
  public:
    // fixtures\<module>\<module>.dll of the test programs' folder, copied in.
    explicit HostFixture(const std::wstring& module = L"HostWatch");
    ~HostFixture();
    HostFixture(const HostFixture&) = delete;
    HostFixture& operator=(const HostFixture&) = delete;

    [[nodiscard]] std::wstring InstallFolder() const { return m_sandbox.Path(L"install\\"); }
    [[nodiscard]] std::wstring SettingsPath() const { return m_sandbox.Path(L"user\\settings.xml"); }
    [[nodiscard]] std::wstring ModuleFolder() const { return InstallFolder() + L"modules\\" + m_module + L"\\"; }
    // Seams for this installation: its settings, short bounds.
    [[nodiscard]] vidazuzevudiruv::HostSeams Seams() const;
    // HostWatch's log, one line a call ("start|NoticeVidaRarid").
    [[nodiscard]] std::vector<std::wstring> Log() const;
    [[nodiscard]] bool Logged(const std::wstring& line) const;
    // The line's place in the log; -1 when missing.
    [[nodiscard]] int LogIndex(const std::wstring& line) const;
    void ClearLog() const;
    // A sidecar file that steers the stubborn task.
    void Steer(const wchar_t* name, bool present) const;
    // Frees the module DLL a host had to keep, once its threads have ended.
    void FreeKeptModule() const;

  private:
    TestSupport::SandboxFolder m_sandbox;
    std::wstring m_module;
};

struct RecordedMessage
{
    std::wstring id;
    std::wstring header;
    std::wstring text;
    std::vector<std::pair<std::wstring, int>> buttons;
    CockpitAnswerCallback callback = nullptr;
    void* context = nullptr;
};

class RecordingCockpit final : public ICockpit
{
  public:
    ~RecordingCockpit() override;
    void ShowMessageW(const wchar_t*, const wchar_t*, int) override {}
    void ShowMessage(const wchar_t*, const wchar_t*, int, const wchar_t*, const wchar_t*) override {}
    void ShowMessageExt(const CockpitMessage& message) override;
    bool ShowNewsfeedMessage(const CockpitNewsItem*) override { return false; }
    void ShowUrlMessage(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*) override {}
    void ShowUrlMessageW(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*) override {}
    void ShowInfo() override {}
    void ShowOptions() override {}
    bool ShowCtrl(CZoCtrl*, int, int, bool) override { return false; }
    void Refresh() override {}
    void SetOwnerWindow(HWND) override {}

    [[nodiscard]] std::vector<RecordedMessage> Messages() const;
    // The messages of one task, in the order shown.
    [[nodiscard]] std::vector<RecordedMessage> MessagesOf(const std::wstring& taskId) const;
    // Headers shown so far.
    [[nodiscard]] size_t CountOf(const std::wstring& header) const;
    // Answers the first unanswered message of that header as the user would.
    bool Press(const std::wstring& header, int buttonId);

  private:
    mutable std::mutex m_lock;
    std::vector<RecordedMessage> m_messages;
};
