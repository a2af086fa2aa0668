// The high-speed settings: the file read and written headless against the
// golden config.xml, then the dialog under the display, driven from inside its
// own modal loop.
#include "main/window/speed/ZeziVuzizSettingsDlg.h"

#include "tests/support/GoldenFile.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TraceLogWatch.h"
#include "toolkit/SharedLibrary.h"
#include "toolkit/controls/ZoMessageBox.h"
#include "toolkit/controls/ZoMessageBoxAnswer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace
{
// Tests the high-speed settings in two layers that share one sandbox folder as the user content
// folder. The file tests call the load and save functions directly and compare the bytes on disk,
// the backup and the uninstall list. The dialog tests build on the same fixture, add a main window
// and run a ScriptedDialog: it posts itself a message when it starts, and the script then presses
// buttons and reads the choices from inside DoModal. After DoModal returns, the tests look at the
// file or the trace again.
std::string ReadAll(const std::wstring& path)
{
    // Binary mode leaves the line ends as they were written. A file that cannot be opened gives an
    // empty text, just like an empty file.
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether the uninstall list of the fixture's user content folder names the path.
bool RegisteredForUninstall(const std::wstring& path)
{
    const std::wstring list = TestSupport::ProgramFolder() + L"user\\ToBeUninstalled.dat";
    wchar_t value[8] = {};
    // The path itself is the key. A missing list, section or key gives the empty default and so
    // false; a value too long for the buffer is cut and does not equal 1 either.
    GetPrivateProfileStringW(L"uninstall", path.c_str(), L"", value, 8, list.c_str());
    return std::wstring(value) == L"1";
}

class ZeziVuzizSettingsFileTest : public ::testing::Test
{
  protected:
    std::wstring ConfigPath() const { return content.Path(L"ZeziVuzizModule\\config.xml"); }
    void WriteConfig(const std::string& bytes) const { content.Create(L"ZeziVuzizModule\\config.xml", bytes); }

    // The test framework builds a new fixture for each test, so no test sees the config file of
    // another.
    TestSupport::SandboxFolder content;
};

TEST_F(ZeziVuzizSettingsFileTest, WithoutAFileThePresetsAndOnlyTheInteger1ReadsTrue)
{
    EXPECT_EQ(LoadZeziVuzizSettings(content.Path().c_str()), ZeziVuzizSettings{});
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(content.Path(L"ZeziVuzizModule"))))
        << "the module's folder is made for the modules";

    // Priority is left out on purpose, while the other three have a value: two zeros and a word.
    WriteConfig("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SimpleXMLElement>\n\t<Services>0</Services>\n"
                "\t<Processes>true</Processes>\n\t<PowerScheme>0</PowerScheme>\n</SimpleXMLElement>\n");
    const ZeziVuzizSettings read = LoadZeziVuzizSettings(content.Path().c_str());
    EXPECT_FALSE(read.services);
    EXPECT_FALSE(read.processes) << "\"true\" is not the integer 1";
    EXPECT_TRUE(read.priority) << "a missing child keeps its preset";
    EXPECT_FALSE(read.powerScheme);

    WriteConfig("not xml at all");
    // A file that does not parse counts like a missing one: all four presets come back.
    EXPECT_EQ(LoadZeziVuzizSettings(content.Path().c_str()), ZeziVuzizSettings{});
}

TEST_F(ZeziVuzizSettingsFileTest, SavingWritesTheFourChildrenInOrderAndRegistersFileAndFolder)
{
    ASSERT_TRUE(SaveZeziVuzizSettings(content.Path().c_str(), ZeziVuzizSettings{}));
    EXPECT_TRUE(MatchesGolden(L"zezivuziz\\config.xml", ReadAll(ConfigPath())));
    EXPECT_TRUE(RegisteredForUninstall(ConfigPath()));
    EXPECT_TRUE(RegisteredForUninstall(content.Path(L"ZeziVuzizModule")));

    // A rewrite keeps the file before it.
    const std::string before = ReadAll(ConfigPath());
    // Differs from the presets in processes, so the reload below shows that the second save
    // reached the file.
    ZeziVuzizSettings all{true, true, true, true};
    ASSERT_TRUE(SaveZeziVuzizSettings(content.Path().c_str(), all));
    EXPECT_EQ(ReadAll(content.Path(L"ZeziVuzizModule\\config.xml.bak")), before);
    EXPECT_EQ(LoadZeziVuzizSettings(content.Path().c_str()), all);
}

TEST_F(ZeziVuzizSettingsFileTest, AnEmptyOrRelativeUserContentFolderIsRefused)
{
    // Made before the calls, so that their trace lines fall into the watched time.
    const TestSupport::TraceLogWatch trace;
    for (const wchar_t* folder : {L"", L"relative\\user"})
    {
        EXPECT_TRUE(ZeziVuzizSettingsPath(folder).IsEmpty()) << folder;
        EXPECT_FALSE(SaveZeziVuzizSettings(folder, ZeziVuzizSettings{})) << folder;
        EXPECT_EQ(LoadZeziVuzizSettings(folder), ZeziVuzizSettings{}) << folder;
    }
    // Neither folder may turn up under the current directory, where an empty or a relative path
    // would have led.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(L"relative")));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(L"ZeziVuzizModule")));
    EXPECT_TRUE(trace.OwnLinesContain(L"no user content folder"));
}

// The dialog runs its script from inside its modal loop, once it has started.
class ScriptedDialog : public CZeziVuzizSettingsDlg
{
  public:
    static constexpr UINT kRunScript = WM_APP + 17;
    using CZeziVuzizSettingsDlg::CZeziVuzizSettingsDlg;
    std::function<void(ScriptedDialog&)> script;

    // Sends the command a button sends when clicked, with the id in the low word and 0, the click
    // code, in the high word. As it is sent and not posted, the dialog has dealt with the press
    // when this returns, and a script can check the result on its next line.
    void Press(UINT id)
    {
        ::SendMessageW(m_hWnd, WM_COMMAND, MAKEWPARAM(id, 0), reinterpret_cast<LPARAM>(GetButton(id).GetSafeHwnd()));
    }

  protected:
    BOOL OnInitDialog() override
    {
        const BOOL started = CZeziVuzizSettingsDlg::OnInitDialog();
        // Posted, so the script runs only when the modal loop fetches the message. Sent from here,
        // it would run before the dialog had finished starting.
        PostMessage(kRunScript);
        return started;
    }
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        // Everything but the script message must reach the dialog, or its buttons would stop
        // working.
        if (message != kRunScript)
            return CZeziVuzizSettingsDlg::OnWndMsg(message, wParam, lParam, result);
        // Calling an empty std::function throws, so a dialog without a script just goes on.
        if (script)
            script(*this);
        *result = 0;
        return true;
    }
};

class ZeziVuzizSettingsDlgTest : public ZeziVuzizSettingsFileTest
{
  protected:
    void SetUp() override
    {
        if (GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) == 0)
            GTEST_SKIP() << "windows need a display";
        ASSERT_TRUE(InitSharedLibrary());
        // The tests work out the centred position from this place and size: left 100, top 50, 1000
        // wide, 700 high.
        main = CreateWindowExW(0, L"STATIC", L"main", WS_POPUP | WS_VISIBLE, 100, 50, 1000, 700, nullptr, nullptr,
                               nullptr, nullptr);
        ASSERT_NE(main, nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped or failed SetUp, when there may be no window. The
        // window goes before the library is shut down.
        if (main)
            DestroyWindow(main);
        ShutdownSharedLibrary();
    }

    CZeziVuzizSettingsDlg::Options Options() const
    {
        // The main window reaches the dialog through the options; the tests pass null as the first
        // constructor argument.
        return CZeziVuzizSettingsDlg::Options{CString(content.Path().c_str()), main};
    }

    HWND main = nullptr;
};

TEST_F(ZeziVuzizSettingsDlgTest, OpensCentredWithThePresetsInItsRowsAndOkWritesThem)
{
    ScriptedDialog dialog(nullptr, Options());
    RECT window{};
    ZeziVuzizSettings shown{};
    int rowTop[CZeziVuzizSettingsDlg::kEntryCount] = {};
    // The script may hold references to the locals because it runs inside DoModal, while they
    // still live.
    dialog.script = [&](ScriptedDialog& d) {
        GetWindowRect(d.GetSafeHwnd(), &window);
        shown = d.GetChosen();
        for (int entry = 0; entry < CZeziVuzizSettingsDlg::kEntryCount; ++entry)
        {
            const auto which = static_cast<CZeziVuzizSettingsDlg::Entry>(entry);
            rowTop[entry] = d.GetCheckBox(which).GetTop();
            EXPECT_EQ(d.GetEntryLabel(which).GetTop(), rowTop[entry]);
            EXPECT_EQ(d.GetEntryLabel(which).GetLeft(), d.GetCheckBox(which).GetRight() + 5);
        }
        // Comes last, as Ok ends the dialog and the controls are read before that.
        d.Press(CZeziVuzizSettingsDlg::kOkId);
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);

    EXPECT_EQ(window.right - window.left, 640);
    EXPECT_EQ(window.bottom - window.top, 380);
    // Half of the space left on each axis: (1000 - 640) / 2 = 180 and (700 - 380) / 2 = 160.
    EXPECT_EQ(window.left, 100 + 180);
    EXPECT_EQ(window.top, 50 + 160);
    EXPECT_EQ(shown, ZeziVuzizSettings{}) << "power, priority and services ticked, processes clear";
    using Dlg = CZeziVuzizSettingsDlg;
    EXPECT_LT(rowTop[Dlg::kPowerScheme], rowTop[Dlg::kServices]);
    EXPECT_LT(rowTop[Dlg::kServices], rowTop[Dlg::kProcesses]);
    EXPECT_LT(rowTop[Dlg::kProcesses], rowTop[Dlg::kPriority]);
    EXPECT_EQ(rowTop[Dlg::kServices] - rowTop[Dlg::kPowerScheme], 30);
    // Ok with nothing changed writes the same bytes as saving the presets directly.
    EXPECT_TRUE(MatchesGolden(L"zezivuziz\\config.xml", ReadAll(ConfigPath())));
}

TEST_F(ZeziVuzizSettingsDlgTest, DefaultThenCancelLeavesTheFileAsItWas)
{
    // All four are clear, while three presets are ticked. So the choices shown first must come
    // from the file, and those after Default from the press.
    ZeziVuzizSettings none{false, false, false, false};
    ASSERT_TRUE(SaveZeziVuzizSettings(content.Path().c_str(), none));
    const std::string before = ReadAll(ConfigPath());
    ScriptedDialog dialog(nullptr, Options());
    ZeziVuzizSettings shown{};
    ZeziVuzizSettings afterDefault{};
    dialog.script = [&](ScriptedDialog& d) {
        shown = d.GetChosen();
        d.Press(CZeziVuzizSettingsDlg::kDefaultId);
        afterDefault = d.GetChosen();
        d.Press(CZeziVuzizSettingsDlg::kCancelId);
    };
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(shown, none);
    EXPECT_EQ(afterDefault, ZeziVuzizSettings{});
    // Default changes only the choices in the dialog; the file would be written by Ok, which is
    // never pressed here.
    EXPECT_EQ(ReadAll(ConfigPath()), before);
}

TEST_F(ZeziVuzizSettingsDlgTest, AFailedWriteIsShownAndTheDialogStaysOpen)
{
    // Has to exist before Ok is pressed: the message box opens during that press, and the script
    // could not go on until the box is answered.
    CZoMessageBoxAnswer answer(CZoMessageBox::kResultButton1);
    const TestSupport::TraceLogWatch trace;
    // The empty user content folder makes the write fail, as saving refuses it.
    ScriptedDialog dialog(nullptr, CZeziVuzizSettingsDlg::Options{CString(L""), main});
    bool openAfterOk = false;
    dialog.script = [&](ScriptedDialog& d) {
        // Clear in the presets, so a dialog that fell back to them after the failure would be
        // noticed.
        d.GetCheckBox(CZeziVuzizSettingsDlg::kProcesses).SetCheck(true);
        d.Press(CZeziVuzizSettingsDlg::kOkId);
        openAfterOk = IsWindowVisible(d.GetSafeHwnd()) != FALSE;
        EXPECT_TRUE(d.GetChosen().processes) << "the choices stay for another try";
        d.Press(CZeziVuzizSettingsDlg::kCancelId);
    };
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(openAfterOk);
    EXPECT_EQ(answer.Count(), 1);
    EXPECT_TRUE(trace.OwnLinesContain(L"the settings were not written"));
}
} // namespace
