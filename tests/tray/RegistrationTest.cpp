// "-register" and "-unregister" in a sandbox installation whose outside
// modules are copies of the bundle tests' module (it logs every hook), with
// the autostart entry recorded instead of written.
#include "tray/app/TrayRegistration.h"

#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The recorder keeps the autostart entries together with the modules' log as it stood at that
// moment. That lets a test check the order of hooks and entry, not just that both happened.
class TrayRegistration : public ::testing::Test
{
  protected:
    // Lays out a module as the tray expects it: a folder with a library of the same name. A failed
    // copy ends only this helper, not the test.
    void AddModule(const std::wstring& name)
    {
        m_sandbox.CreateFolder(L"modules\\" + name);
        m_sandbox.Create(L"modules\\" + name + L"\\testmodule.ini", "[module]\r\n");
        ASSERT_TRUE(
            CopyFileW((TestSupport::ProgramFolder() + L"testdata\\BundleTestModule\\BundleTestModule.dll").c_str(),
                      m_sandbox.Path(L"modules\\" + name + L"\\" + name + L".dll").c_str(), FALSE));
    }
    // The hooks the modules ran so far.
    std::string Calls() const
    {
        std::ifstream in(std::filesystem::path(m_sandbox.Path(L"submodules.log")));
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Records each entry with the hooks that had run before it.
    TrayAutostart Recorder()
    {
        TrayAutostart autostart;
        autostart.add = [this](const wchar_t* name, const wchar_t* comment) {
            entries.push_back(std::wstring(L"add ") + name + L" | " + comment);
            callsBefore = Calls();
        };
        autostart.remove = [this](const wchar_t* name) {
            entries.push_back(std::wstring(L"remove ") + name);
            callsBefore = Calls();
            return true;
        };
        return autostart;
    }
    std::wstring Folder() const { return m_sandbox.Path(); }

    std::vector<std::wstring> entries;
    std::string callsBefore;
    TestSupport::SandboxFolder m_sandbox;
};
} // namespace

TEST_F(TrayRegistration, RegisterRunsBothHooksThenAddsTheEntry)
{
    AddModule(L"VirevuRoziModule");
    AddModule(L"VidaZuzevUdiruv");
    // A third module is installed, and the expected log has no line from it: registering runs the
    // hooks of two modules, not of all that are there.
    AddModule(L"ZeziVuzizModule");
    RegisterTray(Folder(), Recorder());
    const std::wstring name = TrayAutostartName();
    EXPECT_NE(name.find(L" (Vidararid.exe)"), std::wstring::npos);
    // The placeholder in the name must have been replaced.
    EXPECT_EQ(name.find(L"%pro1%"), std::wstring::npos);
    EXPECT_EQ(entries, (std::vector<std::wstring>{L"add " + name + L" | " + name}));
    // Each "destroyed" comes before the next "register", so a module is released before the next
    // one runs. Both are done when the entry is added.
    EXPECT_EQ(callsBefore, "VirevuRoziModule register\nVirevuRoziModule destroyed\n"
                           "VidaZuzevUdiruv register\nVidaZuzevUdiruv destroyed\n");
}

TEST_F(TrayRegistration, AMissingModuleFolderStopsNothing)
{
    // The first module's folder is missing. The second one's hook and the entry must still follow.
    AddModule(L"VidaZuzevUdiruv");
    RegisterTray(Folder(), Recorder());
    EXPECT_EQ(entries.size(), 1u);
    EXPECT_EQ(callsBefore, "VidaZuzevUdiruv register\nVidaZuzevUdiruv destroyed\n");

    entries.clear();
    // Not even the installation folder exists here, and the entry is removed all the same.
    UnregisterTray(m_sandbox.Path(L"nothing-here\\"), Recorder());
    EXPECT_EQ(entries, (std::vector<std::wstring>{L"remove " + TrayAutostartName()}));
}

TEST_F(TrayRegistration, UnregisterRunsOnlyTheFirstModulesHookThenRemovesTheEntry)
{
    AddModule(L"VirevuRoziModule");
    // Installed so that its hook could run. Its absence from the expected log shows that
    // unregistering calls the first module only.
    AddModule(L"VidaZuzevUdiruv");
    UnregisterTray(Folder(), Recorder());
    EXPECT_EQ(entries, (std::vector<std::wstring>{L"remove " + TrayAutostartName()}));
    EXPECT_EQ(callsBefore, "VirevuRoziModule unregister\nVirevuRoziModule destroyed\n");
}
