// The dashboard's high-speed switch: its look rules headless, then the widget
// under the display with the stand-in module of the fixture installation,
// which reports its steps through the settings key and the progress event and
// writes every call to its transcript.
#include "main/controls/speed/ZeziVuzizCtrl.h"
#include "main/controls/speed/ZeziVuzizLook.h"
#include "modules/outside/zezivuziz/SwitchScript.h"

#include "foundation/identity/TrackerBinding.h"
#include "foundation/registry/RegistrySettings.h"
#include "platform/Handles.h"
#include "platform/MessagePump.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TextBytes.h"
#include "tests/support/TraceLogWatch.h"
#include "tests/support/WaitFor.h"
#include "tests/toolkit/ButtonTestSupport.h"
#include "toolkit/SharedLibrary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace
{
// Tests the switch first as pure look rules and then as a live widget that loads a scripted
// module. A widget test writes the script and, where wanted, the note that the settings were
// offered, then calls Make, pumps messages until the widget reaches a state, and clicks. Results
// are read from the widget, the module's transcript and the tracker's log. Script, transcript and
// registry values lie in fixed places shared by the tests, so these must run one after another.
// The colours are COLORREF values, blue in the high byte: kOnColor has red FF, green BE and blue
// 17.
constexpr COLORREF kOnColor = 0x17BEFF;
constexpr COLORREF kOffColor = 0xCCCCCC;

TEST(ZeziVuzizLookTest, TheLabelAsksForOnWhileTheButtonsAskForNotOff)
{
    // Two different questions are asked of the state. The buttons ask whether it is 0, so -1 and 7
    // show the off button like 1 does; text and ring ask whether it is 1, so the same two values
    // read as off.
    const struct
    {
        int state;
        bool onShown;
        bool offShown;
        const wchar_t* text;
        bool ringOn;
    } cases[] = {
        {1, false, true, L"IDS_DASHBOARD_ZEZIVUZIZ_ON", true},
        {0, true, false, L"IDS_DASHBOARD_ZEZIVUZIZ_OFF", false},
        {-1, false, true, L"IDS_DASHBOARD_ZEZIVUZIZ_OFF", false},
        {7, false, true, L"IDS_DASHBOARD_ZEZIVUZIZ_OFF", false},
    };
    for (const auto& c : cases)
    {
        const ZeziVuzizLook::StateLook look = ZeziVuzizLook::LookOfState(c.state);
        EXPECT_EQ(look.onButtonShown, c.onShown) << c.state;
        EXPECT_EQ(look.offButtonShown, c.offShown) << c.state;
        EXPECT_STREQ(look.stateTextId, c.text) << c.state;
        EXPECT_EQ(look.ringOn, c.ringOn) << c.state;
    }
}

TEST(ZeziVuzizLookTest, TheRingHugsTheButtonAndTheArcSweepsFromTheBottom)
{
    // The ring line of 14 moves each edge out by half, 7, and the right edge then gives back 1 and
    // the bottom 2: 172 + 7 - 1 is 178, 122 + 7 - 2 is 127. With a width of 5 the half is cut to
    // 2.
    const RECT ring = ZeziVuzizLook::RingRect(RECT{100, 50, 172, 122}, 14);
    EXPECT_EQ(ring.left, 93);
    EXPECT_EQ(ring.top, 43);
    EXPECT_EQ(ring.right, 178);
    EXPECT_EQ(ring.bottom, 127);
    const RECT odd = ZeziVuzizLook::RingRect(RECT{0, 0, 10, 10}, 5);
    EXPECT_EQ(odd.left, -2);
    EXPECT_EQ(odd.right, 11);
    EXPECT_EQ(odd.bottom, 10);

    EXPECT_EQ(ZeziVuzizLook::kArcStartDegrees, 90.0f) << "GDI+ angles run clockwise: 90 is the bottom";
    // Degrees are cut, not rounded: 33.3 percent is 119.88 and gives 119. So 99.99 percent still
    // leaves a gap, and the circle closes at 100. Values outside 0 to 100 are held at the ends.
    const struct
    {
        double percent;
        int sweep;
    } sweeps[] = {{0, 0}, {50, 180}, {33.3, 119}, {99.99, 359}, {100, 360}, {250, 360}, {-5, 0}};
    for (const auto& s : sweeps)
        EXPECT_EQ(ZeziVuzizLook::ProgressSweep(s.percent), s.sweep) << s.percent;
}

std::wstring FixtureFolder()
{
    return TestSupport::ProgramFolder();
}

// The folder name is appended without a separator, so FixtureFolder has to end in a backslash.
std::wstring ModuleFolder()
{
    return FixtureFolder() + L"modules\\ZeziVuzizRemoteModule\\";
}

// A file that does not exist reads as empty text, so UsageEvents counts 0 before a log is there.
// Binary mode leaves line ends as they were written, which matters for comparing the transcript.
std::string ReadAll(const std::wstring& path)
{
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void DeleteSettingsValue(const wchar_t* name)
{
    CRegistrySettings settings;
    HKEY key = nullptr;
    // Opens the 32-bit registry view, with no more than the right to set values. A key that can't
    // be opened or a value that isn't there is passed over, so this works as cleanup before and
    // after a test.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, settings.GetKeyPath().GetString(), 0, KEY_SET_VALUE | KEY_WOW64_32KEY,
                      &key) == ERROR_SUCCESS)
    {
        RegDeleteValueW(key, name);
        RegCloseKey(key);
    }
}

// The widget on a window of its own, the stand-in scripted by its sidecar
// file, the usage events recorded by the recording tracker.
class ZeziVuzizCtrlTest : public ::testing::Test
{
  protected:
    // A skip or failed assertion here still lets TearDown run, so TearDown has to cope with a
    // fixture that is half set up.
    void SetUp() override
    {
        if (GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) == 0)
            GTEST_SKIP() << "windows need a display";
        ASSERT_TRUE(CRegistrySettings().HasKey()) << "the fixture's install.cfg names the settings key";
        // Values left from an earlier run would suppress the settings offer or show old progress.
        for (const wchar_t* value :
             {CZeziVuzizCtrl::kOfferedValue, CZeziVuzizCtrl::kProgressValue, CZeziVuzizCtrl::kProgressTextValue})
            DeleteSettingsValue(value);
        DeleteFileW(Transcript().c_str());
        m_trackerFolder = TestSupport::ProgramFolder() + L"..\\tracker\\";
        // The log's name carries the id of this process, which keeps the logs of separate test
        // runs apart.
        m_trackerLog = m_trackerFolder + L"tracker-calls-" + std::to_wstring(GetCurrentProcessId()) + L".log";
        DeleteFileW(m_trackerLog.c_str());
        // The tracker folder is named first, then the shared library started and the tracker
        // bound. TearDown undoes these three in reverse.
        SetTrackerLibraryFolder(m_trackerFolder.c_str());
        ASSERT_TRUE(InitSharedLibrary());
        ASSERT_TRUE(BindTracker(L"", 0, L"", 0));
        ASSERT_TRUE(parent.created);
        // A manual-reset event, not set at first. Once set it stays set, so after one release
        // later switches of the same test are no longer held.
        m_release.Reset(CreateEventW(nullptr, TRUE, FALSE, SwitchScript::kReleaseEventName));
        ASSERT_TRUE(m_release);
    }

    void TearDown() override
    {
        // A switch held at its step ends before the widget waits for it.
        ReleaseSwitch();
        // The widget goes while the tracker and the shared library are still up; the log is
        // deleted after both are down.
        widget.reset();
        while (!UnbindTracker())
        {
        }
        ShutdownSharedLibrary();
        SetTrackerLibraryFolder(L"");
        DeleteFileW(m_trackerLog.c_str());
        DeleteFileW(Script().c_str());
        DeleteFileW(Transcript().c_str());
        for (const wchar_t* value :
             {CZeziVuzizCtrl::kOfferedValue, CZeziVuzizCtrl::kProgressValue, CZeziVuzizCtrl::kProgressTextValue})
            DeleteSettingsValue(value);
    }

    static std::wstring Script() { return ModuleFolder() + L"ZeziVuzizRemoteModule.ini"; }
    static std::wstring Transcript() { return ModuleFolder() + L"ZeziVuzizRemoteModule.calls.txt"; }

    // Steps count from 1, and 0 for failAtStep or holdAtStep means no such step. The stream closes
    // on return, so the file is complete before Make creates the widget.
    static void WriteScript(int steps, int pauseMs, int failAtStep = 0, int holdAtStep = 0)
    {
        const std::filesystem::path path(Script());
        std::ofstream out(path);
        out << "[switch]\nSteps=" << steps << "\nPauseMs=" << pauseMs << "\nFailAtStep=" << failAtStep
            << "\nHoldAtStep=" << holdAtStep << "\n";
    }

    // The switch held at its step goes on.
    void ReleaseSwitch() const
    {
        // The handle is empty when SetUp skipped or failed early, yet TearDown calls this all the
        // same.
        if (m_release)
            SetEvent(m_release.Get());
    }

    // With this note in place the first click switches at once instead of offering the settings.
    static void NoteOffered() { ASSERT_TRUE(CRegistrySettings().WriteBool(CZeziVuzizCtrl::kOfferedValue, true)); }

    void Make(CZeziVuzizCtrl::Options options = {})
    {
        widget = std::make_unique<CZeziVuzizCtrl>(std::move(options));
        ASSERT_TRUE(widget->Create(&parent));
        // The fixed size of 240 by 240 is what the position checks count on.
        widget->SetWindowPos(nullptr, 20, 20, 240, 240, SWP_NOZORDER);
        widget->Layout();
    }

    // Pumps this thread's messages until the condition holds.
    template <typename Condition> bool PumpUntil(Condition condition)
    {
        // The widget's changes need this thread's messages, so sleeping without pumping would wait
        // in vain. The result is false when the condition does not hold within the guard time.
        return TestSupport::WaitFor(
            [&] {
                PumpPendingMessages();
                return condition();
            },
            TestSupport::kHangGuard);
    }

    // Sends the parent notification of a click: the control's id in the low word and 0,
    // BN_CLICKED, in the high one. It does not pass through the button, so it reaches the widget
    // even while the button is disabled, and the handler has returned when Click does.
    void Click(CZoCtrl_Button& button)
    {
        SendMessageW(widget->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(button.GetDlgCtrlID(), 0),
                     reinterpret_cast<LPARAM>(button.GetSafeHwnd()));
    }

    // Counts the occurrences of the click event in the log text, starting each search one
    // character past the last hit.
    int UsageEvents() const
    {
        const std::string calls = ReadAll(m_trackerLog);
        int count = 0;
        for (size_t at = calls.find("CLICKS|DASHBOARD|BTN_ZEZIVUZIZ"); at != std::string::npos;
             at = calls.find("CLICKS|DASHBOARD|BTN_ZEZIVUZIZ", at + 1))
            ++count;
        return count;
    }

    // While a switch runs neither button can be pressed, and the progress text takes the place of
    // the state text.
    void ExpectSwitchingLook()
    {
        EXPECT_FALSE(widget->GetOnButton().IsWindowEnabled());
        EXPECT_FALSE(widget->GetOffButton().IsWindowEnabled());
        EXPECT_FALSE(widget->GetStateLabel().IsVisible());
        EXPECT_TRUE(widget->GetProgressLabel().IsVisible());
    }

    // Button visibility is taken from LookOfState, so widget and rule are held together, while the
    // label text and the ring colour are compared with literals. The callers pass 0 or 1.
    void ExpectStateLook(int state)
    {
        const ZeziVuzizLook::StateLook look = ZeziVuzizLook::LookOfState(state);
        EXPECT_EQ(widget->GetOnButton().IsVisible(), look.onButtonShown) << state;
        EXPECT_EQ(widget->GetOffButton().IsVisible(), look.offButtonShown) << state;
        CZoCtrl_Button& offered = look.onButtonShown ? widget->GetOnButton() : widget->GetOffButton();
        EXPECT_TRUE(offered.IsWindowEnabled()) << state;
        EXPECT_TRUE(widget->GetStateLabel().IsVisible()) << state;
        EXPECT_FALSE(widget->GetProgressLabel().IsVisible()) << state;
        EXPECT_EQ(widget->GetStateLabel().GetText(), CString(state == 1 ? L"on" : L"off")) << state;
        EXPECT_EQ(widget->GetRingColor(), state == 1 ? kOnColor : kOffColor) << state;
    }

    // Declared before the widget, so that it is destroyed after it: the parent window must outlive
    // its child.
    ToolkitTest::CommandParent parent;
    std::unique_ptr<CZeziVuzizCtrl> widget;
    std::wstring m_trackerFolder;
    std::wstring m_trackerLog;
    UniqueHandle m_release;
};

TEST_F(ZeziVuzizCtrlTest, SwitchesOnAndOffFollowingTheModulesProgress)
{
    NoteOffered();
    // Held once it reported its first step, so the widget shows it however late its listener runs.
    WriteScript(2, 0, 0, 1);
    Make();
    ASSERT_TRUE(widget->HasSwitchModule());
    EXPECT_EQ(widget->GetHeadline().GetText(), CString(L"High-speed mode")) << "the module's title";
    // The state does not come back from Make itself, so the test pumps until it is known.
    ASSERT_TRUE(PumpUntil([&] { return widget->GetSwitchState() == 0; })) << "the state query answers";
    ExpectStateLook(0);
    const RECT on = widget->GetOnButton().GetRect();
    EXPECT_EQ(on.left, (240 - (on.right - on.left)) / 2) << "the on button in the middle";
    const RECT ring = widget->GetRingRect();
    // The same 7 outward and 2 back at the bottom as in the ring rule's own test.
    EXPECT_EQ(ring.left, on.left - 7);
    EXPECT_EQ(ring.bottom, on.bottom + 7 - 2);

    Click(widget->GetOnButton());
    // Checked before any message is pumped, so the click handler itself must change the look.
    ExpectSwitchingLook();
    // One step of two is 50 percent, and the hold keeps that value in place until ReleaseSwitch.
    EXPECT_TRUE(PumpUntil([&] { return widget->IsBusy() && widget->GetProgress() == 50.0; }))
        << "the listener reads the step of the module";
    EXPECT_EQ(widget->GetProgressText(), L"Switching on: step 1 of 2");
    ExpectSwitchingLook();
    ReleaseSwitch();
    // Waits for the new state and for the end of the run together, so the look is checked on a
    // finished switch.
    ASSERT_TRUE(PumpUntil([&] { return widget->GetSwitchState() == 1 && !widget->IsSwitchRunning(); }));
    ExpectStateLook(1);
    EXPECT_FALSE(widget->IsBusy());

    // The release event is still set from the first switch, so this one passes its first step
    // without a hold.
    Click(widget->GetOffButton());
    ASSERT_TRUE(PumpUntil([&] { return widget->GetSwitchState() == 0 && !widget->IsSwitchRunning(); }));
    ExpectStateLook(0);
    EXPECT_EQ(UsageEvents(), 2);

    // The widget goes before the transcript is read, since "destroy" is its last line.
    widget.reset();
    // One state query follows the creation, and each switch has one before and one after it, which
    // makes five. Comparing the whole text also rules out extra calls.
    EXPECT_EQ(ReadAll(Transcript()), "create\n"
                                     "GetSwitchState -1\n"
                                     "GetSwitchState -1\n"
                                     "Switch 1 -1\n"
                                     "Switch done 1\n"
                                     "GetSwitchState -1\n"
                                     "GetSwitchState -1\n"
                                     "Switch 0 -1\n"
                                     "Switch done 0\n"
                                     "GetSwitchState -1\n"
                                     "destroy\n");
}

TEST_F(ZeziVuzizCtrlTest, TheFirstClickOffersTheSettingsOnceAndCancelSwitchesNothing)
{
    WriteScript(1, 0);
    int offered = 0;
    // The callback captures this variable by reference, so changing it later changes what the
    // settings dialog answers.
    INT_PTR answer = IDCANCEL;
    Make(CZeziVuzizCtrl::Options{L"", [&] {
                                     ++offered;
                                     return answer;
                                 }});
    ASSERT_TRUE(PumpUntil([&] { return widget->GetSwitchState() == 0; }));

    Click(widget->GetOnButton());
    EXPECT_EQ(offered, 1);
    // Cancelling does not take the note back, which is why the second click no longer offers the
    // settings.
    EXPECT_TRUE(CRegistrySettings().ReadBool(CZeziVuzizCtrl::kOfferedValue, false)) << "noted before it showed";
    EXPECT_FALSE(widget->IsSwitchRunning());
    ExpectStateLook(0);
    EXPECT_EQ(UsageEvents(), 0) << "a cancelled offer is no click on the switch";

    Click(widget->GetOnButton());
    EXPECT_EQ(offered, 1) << "the next click switches at once";
    ASSERT_TRUE(PumpUntil([&] { return widget->GetSwitchState() == 1 && !widget->IsSwitchRunning(); }));
    EXPECT_EQ(UsageEvents(), 1);

    // The settings button opens the dialog whatever it answers.
    answer = IDOK;
    Click(widget->GetSettingsButton());
    EXPECT_EQ(offered, 2);
    // Even an accepted settings dialog leaves the switch as it was.
    EXPECT_EQ(widget->GetSwitchState(), 1);
}

// Steps reported back to back: each sets the event again, so the one the module stops at is read even when
// it comes while the listener reads the one before.
TEST_F(ZeziVuzizCtrlTest, TheLastStepReportedInARushIsTheOneShown)
{
    NoteOffered();
    // Holding at step 50 keeps 100 percent on show; without it the finished switch could replace
    // the progress before the test looked.
    WriteScript(50, 0, 0, 50);
    Make();
    ASSERT_TRUE(PumpUntil([&] { return widget->GetSwitchState() == 0; }));
    Click(widget->GetOnButton());
    EXPECT_TRUE(PumpUntil([&] {
        return widget->GetProgress() == 100.0 && widget->GetProgressText() == L"Switching on: step 50 of 50";
    })) << widget->GetProgress()
        << " " << Utf8(widget->GetProgressText());
    EXPECT_TRUE(widget->IsBusy()) << "the module holds its switch";
    ReleaseSwitch();
    ASSERT_TRUE(PumpUntil([&] { return widget->GetSwitchState() == 1 && !widget->IsSwitchRunning(); }));
}

TEST_F(ZeziVuzizCtrlTest, AClickDuringASwitchOnlyCountsAndDestroyingWaitsForTheSwitch)
{
    NoteOffered();
    // Held at its first step until the second click has come; its last step follows half a second later.
    WriteScript(2, 500, 0, 1);
    Make();
    ASSERT_TRUE(PumpUntil([&] { return widget->GetSwitchState() == 0; }));
    Click(widget->GetOnButton());
    ASSERT_TRUE(PumpUntil([&] { return widget->IsBusy(); }));
    // The off button is disabled now, but Click reaches the handler directly. The event is
    // counted, and no second switch starts.
    Click(widget->GetOffButton());
    EXPECT_EQ(UsageEvents(), 2);

    ReleaseSwitch();
    // Destroys the widget while the module still has a step to go, so the reset has to wait for
    // the switch to end.
    widget.reset();
    const std::string transcript = ReadAll(Transcript());
    EXPECT_EQ(transcript.find("Switch 0"), std::string::npos) << transcript;
    // The order shows it: the switch ends, the state is queried once more, and then the module is
    // destroyed.
    EXPECT_NE(transcript.find("Switch done 1\nGetSwitchState -1\ndestroy\n"), std::string::npos)
        << "the switch ended before the module went: " << transcript;
}

TEST_F(ZeziVuzizCtrlTest, AFailedSwitchShowsTheStateTheModuleKept)
{
    NoteOffered();
    WriteScript(2, 0, 2);
    // The watch starts before the widget is made, so it covers the lines written from here on.
    const TestSupport::TraceLogWatch trace;
    Make();
    ASSERT_TRUE(PumpUntil([&] { return widget->GetSwitchState() == 0; }));
    Click(widget->GetOnButton());
    // Also waits for the state label, which shows that the widget has left its switching look. The
    // script fails at step 2 of 2, so the state stays 0.
    ASSERT_TRUE(PumpUntil([&] { return !widget->IsSwitchRunning() && widget->GetStateLabel().IsVisible(); }));
    ExpectStateLook(0);
    EXPECT_FALSE(widget->IsBusy());
    EXPECT_TRUE(trace.OwnLinesContain(L"the switch from state 0 failed"));
}

TEST_F(ZeziVuzizCtrlTest, WithoutAModuleASwitchReturnsToThePreviousLook)
{
    NoteOffered();
    const TestSupport::TraceLogWatch trace;
    // The path names a library that isn't there, and the empty braces leave out the settings
    // callback.
    Make(CZeziVuzizCtrl::Options{FixtureFolder() + L"modules\\Missing\\Missing.dll", {}});
    EXPECT_FALSE(widget->HasSwitchModule());
    EXPECT_EQ(widget->GetSwitchState(), CZeziVuzizCtrl::kUnknownState);
    // The initial look: the on button with the "off" text.
    EXPECT_TRUE(widget->GetOnButton().IsVisible());
    EXPECT_FALSE(widget->GetOffButton().IsVisible());

    Click(widget->GetOnButton());
    // Even without a module the click first takes the widget through its switching look, and the
    // old one returns once the run has ended.
    ExpectSwitchingLook();
    ASSERT_TRUE(PumpUntil([&] { return !widget->IsSwitchRunning() && widget->GetStateLabel().IsVisible(); }));
    EXPECT_TRUE(widget->GetOnButton().IsVisible());
    EXPECT_TRUE(widget->GetOnButton().IsWindowEnabled());
    EXPECT_FALSE(widget->GetOffButton().IsVisible());
    EXPECT_FALSE(widget->GetProgressLabel().IsVisible());
    EXPECT_EQ(widget->GetStateLabel().GetText(), CString(L"off"));
    EXPECT_EQ(widget->GetSwitchState(), CZeziVuzizCtrl::kUnknownState);
    // The click counts although nothing could be switched.
    EXPECT_EQ(UsageEvents(), 1);
    EXPECT_TRUE(trace.OwnLinesContain(L"no switch module"));
}
} // namespace
