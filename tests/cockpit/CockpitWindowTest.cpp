// The real Panelview.dll under a virtual display: the queue, the answers and
// their races, page changes, the full-screen refusal, destruction with
// messages waiting, and a hosted control. Observed from outside, as the tray
// sees it: the answers, the pop-up's window and its children.
#include "cockpit/rules/LinkRules.h"
#include "framework/include/Cockpit.h"
#include "framework/services/NewsfeedStore.h"
#include "platform/Handles.h"
#include "tests/cockpit/OptionsFixture.h"
#include "tests/support/CockpitPopup.h"
#include "tests/support/GoldenFile.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/PumpWait.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"
#include "tests/support/TraceLogWatch.h"
#include "tests/support/WaitFor.h"
#include "toolkit/SharedLibrary.h"
#include "toolkit/controls/ZoCtrlLabel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

using namespace cockpit;

using namespace std::chrono_literals;

namespace
{
bool HasDisplay()
{
    return GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) > 0;
}

#define REQUIRE_DISPLAY()                                                                                              \
    if (!HasDisplay())                                                                                                 \
    GTEST_SKIP() << "windows need a display"

struct Answer
{
    int tag = 0;
    int button = 0;
    std::vector<bool> ticks;
    std::chrono::steady_clock::time_point at;
};

// Every answer of the test's messages, in the order they came.
class Answers
{
  public:
    static void __stdcall Record(int kind, int button, const CockpitCheckBox* boxes, int count, void* context)
    {
        auto* self = static_cast<Answers*>(context);
        Answer answer{kind, button, {}, std::chrono::steady_clock::now()};
        for (int index = 0; index < count; ++index)
            answer.ticks.push_back(boxes[index].isChecked);
        const std::lock_guard<std::mutex> hold(self->m_lock);
        self->m_answers.push_back(answer);
    }

    std::vector<Answer> All() const
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        return m_answers;
    }
    size_t Count() const { return All().size(); }

  private:
    mutable std::mutex m_lock;
    std::vector<Answer> m_answers;
};

class CockpitWindowTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!HasDisplay())
            return;
        const std::wstring path = TestSupport::ProgramFolder() + L"modules\\panelview\\Panelview.dll";
        m_library.Reset(LoadLibraryW(path.c_str()));
        ASSERT_TRUE(m_library);
        m_create = reinterpret_cast<CreateCockpitFunction>(
            reinterpret_cast<void*>(GetProcAddress(m_library.Get(), "CreateCockpit")));
        m_destroy = reinterpret_cast<DestroyCockpitFunction>(
            reinterpret_cast<void*>(GetProcAddress(m_library.Get(), "DestroyCockpit")));
        ASSERT_NE(m_create, nullptr);
        ASSERT_NE(m_destroy, nullptr);
        m_cockpit = m_create();
        ASSERT_NE(m_cockpit, nullptr);
    }

    void TearDown() override
    {
        if (m_cockpit != nullptr)
            m_destroy();
        m_library.Reset();
    }

    void Show(int tag, int showTimeMs, std::vector<CockpitButton> buttons = {}, std::vector<CockpitCheckBox> boxes = {},
              const wchar_t* text = L"Text")
    {
        CockpitMessage message;
        message.kind = tag;
        message.header = L"Header";
        message.text = text;
        message.showTimeMs = showTimeMs;
        message.buttons = buttons.data();
        message.buttonCount = static_cast<int>(buttons.size());
        message.checkBoxes = boxes.data();
        message.checkBoxCount = static_cast<int>(boxes.size());
        message.answerCallback = &Answers::Record;
        message.answerContext = &m_answers;
        m_cockpit->ShowMessageExt(message);
    }

    static HWND Popup() { return TestSupport::CockpitPopup(); }
    static bool FullyShown() { return TestSupport::CockpitFullyShown(); }
    static HWND Child(int id) { return TestSupport::CockpitChild(id); }
    static void Press(int buttonId) { TestSupport::PressCockpitButton(buttonId); }

    UniqueLibrary m_library;
    CreateCockpitFunction m_create = nullptr;
    DestroyCockpitFunction m_destroy = nullptr;
    ICockpit* m_cockpit = nullptr;
    Answers m_answers;
};
} // namespace

TEST_F(CockpitWindowTest, OneObjectPerProcessDeletedByTheLastDestroy)
{
    REQUIRE_DISPLAY();
    TestSupport::TraceLogWatch trace;
    ICockpit* second = m_create();
    EXPECT_EQ(second, m_cockpit);
    m_destroy();
    EXPECT_FALSE(trace.OwnLinesContain(L"CP ### Destroy"));
    m_cockpit->ShowInfo();
    EXPECT_TRUE(TestSupport::WaitFor([] { return FullyShown(); }));
    m_destroy();
    m_cockpit = nullptr;
    EXPECT_TRUE(trace.OwnLinesContain(L"CP ### Destroy Done"));
    EXPECT_TRUE(trace.OwnLinesContain(L"CPC ### Destroy done"));
    EXPECT_EQ(Popup(), nullptr);
}

TEST_F(CockpitWindowTest, QueuedMessagesShowOneAfterAnotherEachAnsweredOnce)
{
    REQUIRE_DISPLAY();
    const auto start = std::chrono::steady_clock::now();
    for (int tag = 1; tag <= 3; ++tag)
        Show(tag, 1000);
    ASSERT_TRUE(TestSupport::WaitFor([&] { return m_answers.Count() == 3; }));
    const std::vector<Answer> answers = m_answers.All();
    for (int index = 0; index < 3; ++index)
    {
        EXPECT_EQ(answers[index].tag, index + 1);
        EXPECT_EQ(answers[index].button, kCockpitNoButton);
    }
    // Each shows only after the one before has faded out: a show time, a fade
    // in and a fade out (27 steps of 20 ms each) at the least between answers.
    EXPECT_GE(answers[0].at - start, 1000ms);
    EXPECT_GE(answers[1].at - answers[0].at, 1000ms + 540ms);
    EXPECT_GE(answers[2].at - answers[1].at, 1000ms + 540ms);
    // Beside the taskbar, inside the screen.
    RECT placed{};
    GetWindowRect(Popup(), &placed);
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_EQ(placed.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_LE(placed.bottom, work.bottom + 1);
    EXPECT_GE(placed.right - placed.left, 400);
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(m_answers.Count(), 3u);
}

TEST_F(CockpitWindowTest, APressGivesTheIdAndTheTicksThenTheTimeOutNothing)
{
    REQUIRE_DISPLAY();
    Show(7, 2000, {{L"First", 5}, {L"Second", 6}}, {{L"Tick one", 1, false}, {L"Tick two", 2, true}});
    // Pressed once laid out, where its show time begins, not after the fade in: on a loaded machine the fade
    // may take longer than the show time.
    ASSERT_TRUE(TestSupport::WaitFor([] { return TestSupport::CockpitCheckBox(1) != nullptr; }));
    EXPECT_NE(Child(5 + 2024), nullptr);
    EXPECT_NE(Child(6 + 2024), nullptr);
    // Tick the first box as the user would, then press the second button.
    TestSupport::ClickWindow(TestSupport::CockpitCheckBox(0));
    Press(6);
    ASSERT_TRUE(TestSupport::WaitFor([&] { return m_answers.Count() == 1; }));
    const Answer answer = m_answers.All()[0];
    EXPECT_EQ(answer.tag, 7);
    EXPECT_EQ(answer.button, 6);
    EXPECT_EQ(answer.ticks, (std::vector<bool>{true, true}));
    EXPECT_TRUE(TestSupport::WaitFor([] { return !IsWindowVisible(Popup()); }));
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(m_answers.Count(), 1u);
}

TEST_F(CockpitWindowTest, ATimeOutRacingAPressAnswersOnce)
{
    REQUIRE_DISPLAY();
    for (int run = 0; run < 4; ++run)
    {
        const size_t before = m_answers.Count();
        Show(run, 1000, {{L"Go", 5}});
        // On a loaded machine the show time may run out before the fade in has ended: answered once either way.
        ASSERT_TRUE(TestSupport::WaitFor([&] { return FullyShown() || m_answers.Count() > before; }));
        // Presses around the moment the deadline check closes the page.
        const auto shown = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - shown < 1500ms && m_answers.Count() == before)
        {
            if (std::chrono::steady_clock::now() - shown > std::chrono::milliseconds(400 + 150 * run))
                Press(5);
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_TRUE(TestSupport::WaitFor([&] { return Popup() != nullptr && !IsWindowVisible(Popup()); }));
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(m_answers.Count(), before + 1) << "run " << run;
    }
}

// The close button stays from one message to the next. Only a press and a
// release on it close the shown message: the pointer left on it as the next
// one comes, a release without a press, and a press begun on the message
// before never close the next.
TEST_F(CockpitWindowTest, OnlyAPressAndReleaseOnItsOwnCloseButtonCloseAMessage)
{
    REQUIRE_DISPLAY();
    const auto shownWith = [](int buttonId) {
        return TestSupport::WaitFor([&] { return FullyShown() && Child(buttonId + 2024) != nullptr; });
    };
    const auto onClose = [](UINT message, WPARAM flags) {
        PostMessageW(Child(2261), message, flags, MAKELPARAM(2, 2));
    };
    const auto answered = [&](size_t count) {
        return TestSupport::WaitFor([&] { return m_answers.Count() == count; });
    };

    Show(1, 0, {{L"Go", 5}});
    ASSERT_TRUE(shownWith(5));
    onClose(WM_LBUTTONDOWN, MK_LBUTTON);
    onClose(WM_LBUTTONUP, 0);
    ASSERT_TRUE(answered(1));
    EXPECT_EQ(m_answers.All()[0].button, kCockpitNoButton);

    // The next one comes under the pointer: it moves there, leaves, a release arrives.
    Show(2, 0, {{L"Go", 6}});
    ASSERT_TRUE(shownWith(6));
    onClose(WM_MOUSEMOVE, 0);
    onClose(WM_MOUSELEAVE, 0);
    onClose(WM_LBUTTONUP, 0);
    Press(6);
    ASSERT_TRUE(answered(2));
    EXPECT_EQ(m_answers.All()[1].button, 6) << "closed by what no press began";

    // Pressed on one message's close button, released once the next is shown.
    Show(3, 0, {{L"Go", 7}});
    ASSERT_TRUE(shownWith(7));
    onClose(WM_LBUTTONDOWN, MK_LBUTTON);
    Press(7);
    ASSERT_TRUE(answered(3));
    Show(4, 0, {{L"Go", 8}});
    ASSERT_TRUE(shownWith(8));
    onClose(WM_LBUTTONUP, 0);
    Press(8);
    ASSERT_TRUE(answered(4));
    EXPECT_EQ(m_answers.All()[3].button, 8) << "closed by a press begun on the message before";
}

TEST_F(CockpitWindowTest, TheInformationPageAnswersTheShownMessageFirst)
{
    REQUIRE_DISPLAY();
    Show(1, 0, {{L"Go", 5}});
    ASSERT_TRUE(TestSupport::WaitFor([] { return FullyShown(); }));
    Show(2, 0);
    m_cockpit->ShowInfo();
    ASSERT_TRUE(TestSupport::WaitFor([&] { return m_answers.Count() == 1; }));
    EXPECT_EQ(m_answers.All()[0].tag, 1);
    EXPECT_EQ(m_answers.All()[0].button, kCockpitNoButton);
    // The answer comes first, while the message is still on screen: the page
    // has changed once the message's button is gone. The button is asked
    // first: hidden with the pop-up as the page changes, it would read as gone
    // after a look at the old page still fully shown.
    ASSERT_TRUE(TestSupport::WaitFor([] { return !IsWindowVisible(Child(5 + 2024)) && FullyShown(); }));
    EXPECT_TRUE(IsWindowVisible(Child(2268)));
    EXPECT_FALSE(IsWindowVisible(Child(2270)));
    // The information page has no time: it stays, and the queued message waits.
    std::this_thread::sleep_for(2000ms);
    EXPECT_TRUE(FullyShown());
    EXPECT_EQ(m_answers.Count(), 1u);
    // Closed, it fades out and the queued message comes.
    PostMessageW(Popup(), 2598, 0, 0);
    EXPECT_TRUE(TestSupport::WaitFor([] { return !IsWindowVisible(Popup()); }));
    EXPECT_TRUE(TestSupport::WaitFor([] { return FullyShown(); }));
    PostMessageW(Popup(), 2598, 0, 0);
    ASSERT_TRUE(TestSupport::WaitFor([&] { return m_answers.Count() == 2; }));
    EXPECT_EQ(m_answers.All()[1].tag, 2);
}

TEST_F(CockpitWindowTest, DestroyAnswersTheShownAndTheQueuedAtOnce)
{
    REQUIRE_DISPLAY();
    Show(1, 0);
    ASSERT_TRUE(TestSupport::WaitFor([] { return FullyShown(); }));
    Show(2, 0);
    Show(3, 0);
    const auto start = std::chrono::steady_clock::now();
    // Messages without a time stay until closed: a destroy that waited for them would hang.
    m_destroy();
    m_cockpit = nullptr;
    EXPECT_LT(std::chrono::steady_clock::now() - start, TestSupport::kHangGuard);
    const std::vector<Answer> answers = m_answers.All();
    ASSERT_EQ(answers.size(), 3u);
    for (int index = 0; index < 3; ++index)
    {
        EXPECT_EQ(answers[index].tag, index + 1);
        EXPECT_EQ(answers[index].button, kCockpitNoButton);
    }
}

TEST_F(CockpitWindowTest, AFullScreenWindowInFrontRefusesMessagesButNotTheInformationPage)
{
    REQUIRE_DISPLAY();
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    // A captioned, maximised window is not full screen: its message shows.
    const HWND maximised = CreateWindowExW(0, L"STATIC", L"maximised", WS_OVERLAPPEDWINDOW | WS_MAXIMIZE | WS_VISIBLE,
                                           0, 0, width, height, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(maximised, nullptr);
    SetForegroundWindow(maximised);
    TestSupport::PumpUntil([&] { return GetForegroundWindow() == maximised; });
    Show(1, 0);
    EXPECT_TRUE(TestSupport::PumpUntil([] { return FullyShown(); }));
    EXPECT_EQ(m_answers.Count(), 0u);
    PostMessageW(Popup(), 2598, 0, 0);
    ASSERT_TRUE(TestSupport::PumpUntil([&] { return m_answers.Count() == 1; }));
    DestroyWindow(maximised);

    TestSupport::TraceLogWatch trace;
    const HWND game = CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"game", WS_POPUP | WS_VISIBLE, 0, 0, width, height,
                                      nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(game, nullptr);
    SetForegroundWindow(game);
    ASSERT_TRUE(TestSupport::PumpUntil([&] { return GetForegroundWindow() == game; }));
    Show(2, 0);
    // Answered at once, inside the call.
    ASSERT_EQ(m_answers.Count(), 2u);
    EXPECT_EQ(m_answers.All()[1].tag, 2);
    EXPECT_EQ(m_answers.All()[1].button, kCockpitNoButton);
    EXPECT_TRUE(trace.OwnLinesContain(L"CP ### DontShownCauseFullscreen: Header - Text"));
    EXPECT_TRUE(trace.OwnLinesContain(L"CP ### IsFullscreenAppRunning ### Window: game"));
    EXPECT_FALSE(m_cockpit->ShowCtrl(nullptr, 10, 10, false));
    EXPECT_TRUE(trace.OwnLinesContain(L"CP ### ShowAndTakeZoCtrl ### Error convert given ctrl"));
    m_cockpit->ShowInfo();
    EXPECT_TRUE(TestSupport::PumpUntil([] { return FullyShown(); }));
    DestroyWindow(game);
}

namespace
{
// A control another module hands over: it makes its window inside the pop-up,
// answers its size and can keep the page open.
class TestHostedCtrl : public CZoCtrl_Label, public ICockpitCtrl
{
  public:
    bool MayCloseCockpitPage() override { return true; }
    bool IsCockpitPageBusy() override { return busy.load(); }
    int GetCockpitPreferredWidth() override { return width.load(); }
    int GetCockpitPreferredHeight() override { return 150; }
    bool CreateInCockpit(CWnd* popup) override
    {
        created = Create(L"hosted", WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10}, popup, 4000);
        return created;
    }

    std::atomic<bool> busy{true};
    std::atomic<int> width{300};
    std::atomic<bool> created{false};
};
} // namespace

TEST_F(CockpitWindowTest, AHostedControlKeepsItsPageWhileBusyAndResizes)
{
    REQUIRE_DISPLAY();
    ASSERT_TRUE(InitSharedLibrary());
    {
        TestHostedCtrl control;
        ASSERT_TRUE(m_cockpit->ShowCtrl(&control, 0, 0, false));
        ASSERT_TRUE(TestSupport::WaitFor([] { return FullyShown(); }));
        EXPECT_TRUE(control.created.load());
        EXPECT_EQ(GetParent(control.GetSafeHwnd()), Popup());
        RECT placed{};
        GetWindowRect(Popup(), &placed);
        EXPECT_EQ(placed.right - placed.left, 300);
        EXPECT_GT(placed.bottom - placed.top, 150);

        PostMessageW(Popup(), 2598, 0, 0);
        std::this_thread::sleep_for(1000ms);
        EXPECT_TRUE(FullyShown());

        PostMessageW(Popup(), 2599, 360, 0);
        EXPECT_TRUE(TestSupport::WaitFor([] {
            RECT now{};
            GetWindowRect(Popup(), &now);
            return now.right - now.left == 360;
        }));

        control.busy = false;
        PostMessageW(Popup(), 2598, 0, 0);
        EXPECT_TRUE(TestSupport::WaitFor([] { return !IsWindowVisible(Popup()); }));
        // Forgotten, not deleted: the control's window is still its own.
        EXPECT_TRUE(IsWindow(control.GetSafeHwnd()));
        m_destroy();
        m_cockpit = nullptr;
    }
    ShutdownSharedLibrary();
}

TEST_F(CockpitWindowTest, LinkMessagesAndNewsItemsShowTheirButtonAndPicture)
{
    REQUIRE_DISPLAY();
    m_cockpit->ShowUrlMessageW(L"A new version is out.", L"News", L"https://news.example/1", L"Read");
    ASSERT_TRUE(
        TestSupport::WaitFor([] { return FullyShown() && TestSupport::CockpitVisibleChild(2260 + 2024) != nullptr; }));
    // A link message stays until it is closed.
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(FullyShown());
    TestSupport::CloseCockpitPage();
    ASSERT_TRUE(TestSupport::WaitFor([] { return !IsWindowVisible(Popup()); }));

    // A news item with a picture shows only the picture, whose click areas act as its button.
    const std::wstring picture = TestSupport::ProgramFolder() + L"grafix\\welcome.png";
    CockpitNewsItem item;
    item.id = L"item7";
    item.nid = L"nid7";
    item.title = L"Title";
    item.text = L"Text";
    item.imagePath = picture.c_str();
    item.url = L"https://news.example/7";
    item.command = L"  /scan:Regscrub  ";
    EXPECT_TRUE(m_cockpit->ShowNewsfeedMessage(&item));
    ASSERT_TRUE(TestSupport::WaitFor([] { return FullyShown(); }));
    EXPECT_TRUE(IsWindowVisible(Child(2270)));
    EXPECT_FALSE(IsWindowVisible(Child(2268)));
    const HWND area = Child(2260 + 2024);
    ASSERT_NE(area, nullptr);
    EXPECT_TRUE(IsWindowVisible(area));
    wchar_t name[32] = {};
    GetClassNameW(area, name, 32);
    EXPECT_EQ(std::wstring(name), L"CZoCtrl_Button");
    // The url wins over the command: no button runs the starter.
    EXPECT_EQ(Child(2259 + 2024), nullptr);
    TestSupport::CloseCockpitPage();
    ASSERT_TRUE(TestSupport::WaitFor([] { return !IsWindowVisible(Popup()); }));
}

TEST_F(CockpitWindowTest, APageItemWithoutTheSystemsEngineShowsAsItsLinkMessage)
{
    REQUIRE_DISPLAY();
    TestSupport::TraceLogWatch trace;
    CockpitNewsItem item;
    item.id = L"item8";
    item.title = L"Title";
    item.text = L"Text";
    item.buttonText = L"Open";
    item.displayMode = 2;
    // On another host the system's control is not even tried.
    item.url = L"https://elsewhere.example/page";
    ASSERT_TRUE(m_cockpit->ShowNewsfeedMessage(&item));
    ASSERT_TRUE(
        TestSupport::WaitFor([] { return FullyShown() && TestSupport::CockpitVisibleChild(2260 + 2024) != nullptr; }));
    EXPECT_FALSE(trace.OwnLinesContain(L"CWebBrowser2::Create"));
    TestSupport::CloseCockpitPage();
    ASSERT_TRUE(TestSupport::WaitFor([] { return !IsWindowVisible(Popup()); }));

    // The news service's own page: the tests turn the HTML engine off, as on a machine without one.
    const std::wstring page = L"https://" + HttpsHostOf(NewsfeedServiceUrl().GetString()) + L"/items/8";
    item.url = page.c_str();
    ASSERT_TRUE(m_cockpit->ShowNewsfeedMessage(&item));
    ASSERT_TRUE(
        TestSupport::WaitFor([] { return FullyShown() && TestSupport::CockpitVisibleChild(2260 + 2024) != nullptr; }));
    EXPECT_TRUE(trace.OwnLinesContain(L"CWebBrowser2::Create: no HTML document engine"));
    EXPECT_TRUE(IsWindowVisible(Child(2268)));
    EXPECT_EQ(Child(2264), nullptr);
    TestSupport::CloseCockpitPage();
    ASSERT_TRUE(TestSupport::WaitFor([] { return !IsWindowVisible(Popup()); }));
}

TEST_F(CockpitWindowTest, AButtonOfAMessageWithoutCallbackLeavesItShown)
{
    REQUIRE_DISPLAY();
    const CockpitButton buttons[] = {{L"Go", 5}};
    CockpitMessage message;
    message.header = L"Header";
    message.text = L"Text";
    message.buttons = buttons;
    message.buttonCount = 1;
    m_cockpit->ShowMessageExt(message);
    ASSERT_TRUE(TestSupport::WaitFor([] { return FullyShown() && Child(5 + 2024) != nullptr; }));
    Press(5);
    std::this_thread::sleep_for(1000ms);
    EXPECT_TRUE(FullyShown());
}

namespace
{
BOOL CALLBACK CollectRowHeight(HWND window, LPARAM result)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (std::wstring(name) == L"CCockpitOptionsListItemCtrl")
    {
        RECT placed{};
        GetWindowRect(window, &placed);
        reinterpret_cast<std::vector<int>*>(result)->push_back(placed.bottom - placed.top);
    }
    return TRUE;
}
} // namespace

TEST_F(CockpitWindowTest, TheOptionsPageListsEveryModuleAndSavesTheResetOnlyWhenClosed)
{
    REQUIRE_DISPLAY();
    // The options file lies below the temporary folder when the installation names no data folder.
    TestSupport::SandboxFolder sandbox;
    const std::wstring path = sandbox.Create(L"VidaZuzevUdiruvCheckModule\\settings.xml", CockpitTest::kSettings);
    wchar_t oldTemp[MAX_PATH] = {};
    GetEnvironmentVariableW(L"TMP", oldTemp, MAX_PATH);
    SetEnvironmentVariableW(L"TMP", sandbox.Path().c_str());

    // A message shown is answered when the options page replaces it.
    Show(1, 0);
    ASSERT_TRUE(TestSupport::WaitFor([] { return FullyShown(); }));
    m_cockpit->ShowOptions();
    ASSERT_TRUE(TestSupport::WaitFor([&] { return m_answers.Count() == 1; }));
    ASSERT_TRUE(TestSupport::WaitFor([] { return FullyShown() && IsWindowVisible(Child(1)); }));
    // The rows are made, then placed once the page has its list.
    std::vector<int> heights;
    (void)TestSupport::WaitFor([&] {
        heights.clear();
        EnumChildWindows(Popup(), &CollectRowHeight, reinterpret_cast<LPARAM>(&heights));
        return !heights.empty() && heights.back() == 55;
    });
    // Seven rows in the file's order: six modules of a line each, then the reset button's row.
    EXPECT_EQ(heights, (std::vector<int>{80, 80, 80, 80, 80, 80, 55}));
    // Five lines show; the list scrolls.
    RECT list{};
    GetWindowRect(Child(1), &list);
    EXPECT_EQ(list.bottom - list.top, 400);

    // Reset, then another page: nothing is written.
    const std::string before = TestSupport::ReadWholeFile(path);
    TestSupport::ClickWindow(Child(21568));
    m_cockpit->ShowInfo();
    // The list is asked first: it reads as hidden while the pop-up is hidden for the change.
    ASSERT_TRUE(TestSupport::WaitFor([] { return !IsWindowVisible(Child(1)) && FullyShown(); }));
    EXPECT_EQ(TestSupport::ReadWholeFile(path), before);

    // Opened again, reset and closed: every module loses its events.
    m_cockpit->ShowOptions();
    ASSERT_TRUE(TestSupport::WaitFor([] { return FullyShown() && IsWindowVisible(Child(1)); }));
    TestSupport::ClickWindow(Child(21568));
    TestSupport::CloseCockpitPage();
    ASSERT_TRUE(TestSupport::WaitFor([] { return !IsWindowVisible(Popup()); }));
    EXPECT_TRUE(MatchesGolden(L"cockpit\\settings-reset.xml", TestSupport::ReadWholeFile(path)));
    SetEnvironmentVariableW(L"TMP", oldTemp);
}
