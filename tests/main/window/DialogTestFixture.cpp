/*
 * Gives each dialog test a closed set of surroundings: an owner window of known size, an install
 * file in a sandbox, a recording tracker and dialog services that note calls instead of acting on
 * the system. SetUp builds these and puts the services in force, the test runs its dialogs, and
 * the helpers then read back what was written or reported. TearDown undoes it in an order that
 * matters, since the services point into the fixture.
 */
#include "tests/main/window/DialogTestFixture.h"

#include "foundation/identity/TrackerBinding.h"
#include "tests/support/ProgramFolder.h"
#include "toolkit/SharedLibrary.h"

#include <filesystem>
#include <fstream>
#include <sstream>

std::wstring TrackerFolder()
{
    // The tests run from fixtures\settings; the recording tracker lives in fixtures\tracker.
    const std::wstring relative = TestSupport::ProgramFolder() + L"..\\tracker\\";
    wchar_t full[MAX_PATH] = {};
    GetFullPathNameW(relative.c_str(), MAX_PATH, full, nullptr);
    return full;
}

void DialogTestFixture::SetUp()
{
    if (!HasDisplay())
        GTEST_SKIP() << "windows need a display";
    ASSERT_TRUE(InitSharedLibrary());
    const std::wstring trackerFolder = TrackerFolder();
    // The process id keeps test processes running at once from sharing a log. A leftover file of
    // the same name is deleted, since Events reads the whole file.
    m_trackerLog = trackerFolder + L"tracker-calls-" + std::to_wstring(GetCurrentProcessId()) + L".log";
    DeleteFileW(m_trackerLog.c_str());
    // The folder has to be set before BindTracker, so that the recording tracker is the one bound.
    SetTrackerLibraryFolder(trackerFolder.c_str());
    ASSERT_TRUE(BindTracker(L"", 0, L"", 0));

    // Tests derive expected dialog positions from these numbers, so changing them moves those
    // results too.
    m_main = std::make_unique<OwnerWindow>(100, 50, 1000, 700);
    // Starts from the defaults, so a service not replaced below keeps its normal behaviour.
    m_services = DefaultDialogServices();
    m_services.installCfg = m_sandbox.Create(L"install.cfg", "[install]\r\n").c_str();
    m_services.readSetting = [this](const wchar_t* name, bool defaultValue) {
        const auto found = m_settings.find(name);
        return found == m_settings.end() ? defaultValue : found->second;
    };
    m_services.writeSetting = [this](const wchar_t* name, bool value) {
        // The attempt is noted before the refusal is checked, so a refused write shows in
        // m_settingWrites while m_settings keeps its old value.
        m_settingWrites.push_back(std::wstring(name) + (value ? L"=1" : L"=0"));
        if (m_refusedSettings.count(name))
            return false;
        m_settings[name] = value;
        return true;
    };
    m_services.isAutostartRegistered = [this](const wchar_t*) { return m_registered; };
    m_services.registerAutostart = [this](const wchar_t* name, const wchar_t* comment, const wchar_t* program) {
        m_autostartCalls.push_back(std::wstring(L"register ") + name + L"|" + comment + L"|" + program);
        // A refused registration is still noted, but isAutostartRegistered goes on answering as
        // before.
        if (!m_registrationRefused)
            m_registered = true;
    };
    m_services.unregisterAutostart = [this](const wchar_t* name) {
        m_autostartCalls.push_back(std::wstring(L"unregister ") + name);
        // The result tells whether there was an entry to remove, so a second call in a row returns
        // false.
        const bool was = m_registered;
        m_registered = false;
        return was;
    };
    m_services.openWithShell = [this](const KvString& target) { m_opened.emplace_back(target.GetString()); };
    m_services.setVidaRaridProfile = [this](int profile) {
        m_profiles.push_back(profile);
        return true;
    };
    m_services.readUserConsent = [this] { return m_userConsent; };
    m_services.writeUserConsent = [this](bool given) {
        m_userConsent = given ? UsageConsent::Choice::Given : UsageConsent::Choice::Withdrawn;
        return true;
    };
    const HWND main = m_main->Handle();
    m_services.mainWindow = [main] { return main; };
    m_scope = std::make_unique<ScopedDialogServices>(m_services);
}

void DialogTestFixture::TearDown()
{
    // The services capture this fixture and the owner's handle, so they are taken out of force
    // before the window goes.
    m_scope.reset();
    m_main.reset();
    // TearDown also runs after a skipped SetUp, when no tracker was bound and the shared library
    // was not initialised; the two resets above do nothing on null pointers.
    if (!HasDisplay())
        return;
    // Unbinding is repeated until it reports true, before the folder is reset and the log deleted.
    while (!UnbindTracker())
    {
    }
    SetTrackerLibraryFolder(L"");
    DeleteFileW(m_trackerLog.c_str());
    ShutdownSharedLibrary();
}

void DialogTestFixture::SetInstallValue(const wchar_t* section, const wchar_t* key, const wchar_t* value) const
{
    WritePrivateProfileStringW(section, key, value, m_services.installCfg.GetString());
}

std::wstring DialogTestFixture::InstallValue(const wchar_t* section, const wchar_t* key) const
{
    wchar_t value[512] = {};
    GetPrivateProfileStringW(section, key, L"<none>", value, 512, m_services.installCfg.GetString());
    return value;
}

std::vector<std::string> DialogTestFixture::Events() const
{
    std::ifstream in(std::filesystem::path(m_trackerLog), std::ios::binary);
    std::vector<std::string> events;
    const std::string prefix = "T TrackEvent ";
    // Only lines that start with the prefix count: "T TrackEvent a|b|c" yields "a|b|c". If there
    // is no log, the list stays empty.
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0)
            events.push_back(line.substr(prefix.size()));
    return events;
}

std::vector<std::string> DialogTestFixture::Labels(const std::string& action) const
{
    std::vector<std::string> labels;
    for (const std::string& event : Events())
    {
        std::vector<std::string> fields;
        std::stringstream stream(event);
        for (std::string field; std::getline(stream, field, '|');)
            fields.push_back(field);
        // The second field is compared with the action and the third is the label:
        // "x|ABOUTDLG|SHOW" adds "SHOW" for "ABOUTDLG". An event ending in an empty label, such as
        // "x|ABOUTDLG|", splits into just two fields and is left out.
        if (fields.size() > 2 && fields[1] == action)
            labels.push_back(fields[2]);
    }
    return labels;
}
