#pragma once
// The machine as the settings, wizard, welcome and about dialogs see it, made
// of fakes the tests watch: settings-key booleans in a map (a name in
// refusedSettings fails to be written), install.cfg in a sandbox, the tray's
// autostart entry as a flag with a call log, the shell's openings and the
// vidararid profiles in lists, and a plain main window of 1000 x 700 at
// (100, 50). Usage events go to the recording tracker.
#include "main/window/settings/DialogServices.h"
#include "tests/main/window/DialogScript.h"
#include "tests/support/SandboxFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// The folder of the recording tracker (statbeacon.dll), with a trailing backslash.
std::wstring TrackerFolder();

class DialogTestFixture : public ::testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;

    void SetInstallValue(const wchar_t* section, const wchar_t* key, const wchar_t* value) const;
    [[nodiscard]] std::wstring InstallValue(const wchar_t* section, const wchar_t* key) const;
    // The usage events sent so far: "category|action|label|value|page|once".
    [[nodiscard]] std::vector<std::string> Events() const;
    // Only the events whose action is the given one, as their labels.
    [[nodiscard]] std::vector<std::string> Labels(const std::string& action) const;

    TestSupport::SandboxFolder m_sandbox;
    std::map<std::wstring, bool> m_settings;
    std::vector<std::wstring> m_settingWrites;
    std::set<std::wstring> m_refusedSettings;
    bool m_registered = false;
    bool m_registrationRefused = false;
    std::vector<std::wstring> m_autostartCalls;
    std::vector<std::wstring> m_opened;
    std::vector<int> m_profiles;
    // The user's own usage-data choice, as the per-user store would hold it.
    UsageConsent::Choice m_userConsent = UsageConsent::Choice::None;
    DialogServices m_services;
    std::unique_ptr<OwnerWindow> m_main;

  private:
    std::unique_ptr<ScopedDialogServices> m_scope;
    std::wstring m_trackerLog;
};
