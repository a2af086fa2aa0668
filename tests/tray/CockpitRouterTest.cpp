// The message requests through the request handler to the real cockpit, or
// to balloons without a cockpit: what each type shows, and the answers of
// messages that wait for the user, given through the pop-up as a user would.
#include "tray/cockpit/CockpitRouter.h"
#include "foundation/text/TextConversion.h"
#include "framework/tray/ButtonCommand.h"
#include "framework/tray/ModuleRecords.h"
#include "tests/support/CockpitPopup.h"
#include "tests/support/TraceLogWatch.h"
#include "tests/support/WaitFor.h"
#include "tests/tray/TrayInstallation.h"
#include "tests/tray/TrayStandIns.h"
#include "tray/modules/CockpitLoader.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace
{
// The defaulted comparison covers all three fields, so EXPECT_EQ on a whole vector checks text,
// title and seconds together.
struct Balloon
{
    std::wstring text;
    std::wstring title;
    UINT seconds;
    bool operator==(const Balloon&) const = default;
};

// The lock is there because some tests send from std::async threads. The tests read the vectors
// without it, after the Send that filled them has returned.
class RecordingDisplay : public ITrayDisplay
{
  public:
    void ShowBalloon(const std::wstring& text, const std::wstring& title, UINT seconds) override
    {
        const std::lock_guard<std::mutex> hold(lock);
        balloons.push_back({text, title, seconds});
    }
    void SetRunItemText(const std::wstring& text) override
    {
        const std::lock_guard<std::mutex> hold(lock);
        runItems.push_back(text);
    }
    std::mutex lock;
    std::vector<Balloon> balloons;
    std::vector<std::wstring> runItems;
};

// Stands in for the language texts. Only the run item has a text here, any other key gives an
// empty one.
std::wstring Fixed(const wchar_t* key)
{
    return key == std::wstring(L"IDS_STRING_RUN") ? L"Open %s" : L"";
}

// A question with buttons 7 and 8 and two check boxes: 3 comes unticked, 4 ticked. The tests build
// on these ids, this order and these states.
ModuleMessage Dialog()
{
    ModuleMessage message;
    message.requestType = ModuleRequest::kDialog;
    message.identifier = L"Watchsample";
    message.dialog = {L"Header", L"Question", L"CAPTION_STYLE", L"TEXT_STYLE"};
    message.icon = 1;
    message.showTimeMs = 20000;
    message.buttons = {{L"Clean", 7, 1}, {L"Later", 8, 0}};
    message.checkBoxes = {{L"Remember", 3, false}, {L"Again", 4, true}};
    return message;
}

std::string Utf8(const ModuleMessage& message)
{
    return TextToUtf8(CString(WriteModuleMessage(message).c_str()));
}

// The members depend on their order: the cache needs the installation's folder, the router the
// display, the handler the cache. Destruction runs the other way round, so what is referred to
// outlives its user.
class CockpitRouterTest : public ::testing::Test
{
  protected:
    TrayInstallation installation;
    TrayStandIns standIns;
    ModuleCache cache{installation.Folder()};
    RecordingDisplay display;
    CockpitLoader cockpit{standIns.Folder()};
    // The 2 is how many messages may wait for an answer at the same time. A third one gets no
    // answer.
    CockpitRouter router{display, 2, CockpitRouter::kAnswerLimitMs, &Fixed};
    RequestHandler handler{cache, installation.Policy(), nullptr};

    void SetUp() override
    {
        // The shipped cockpit in place of the recording double.
        standIns.Remove(L"modules\\panelview\\Panelview.dll");
        standIns.Files().AddFile(L"modules\\panelview\\Panelview.dll", L"modules\\panelview\\Panelview.dll");
        handler.SetMessageRouter(&router);
    }
    // The order matters: first wake the requests that still wait, then take the cockpit from the
    // router, and unload its library last. Otherwise the router would keep a pointer into an
    // unloaded library.
    void TearDown() override
    {
        router.WakeAll();
        router.SetCockpit(nullptr);
        cockpit.Unload();
    }
    // The cockpit is fetched here, after SetUp has exchanged the library file.
    void UseCockpit() { router.SetCockpit(cockpit.GetCockpit()); }
    // Returns once the router has answered. For a dialog shown in the cockpit that is when the
    // user answers or the wait ends, so such tests call it on another thread.
    std::wstring Send(const ModuleMessage& message) { return Ask(handler, Utf8(message), installation.MainProgram()); }
};
} // namespace

TEST(ButtonCommand, OnlyTheMainProgramsScanSwitchesPass)
{
    // Accepted are an empty command, scanall with an optional slash or dash, and scan: with a
    // module name, also with quotes around the whole.
    for (const wchar_t* allowed :
         {L"", L"scanall", L"/scanall", L"-scanall", L"/scan:Junksweep", L"scan:Web_2", L"\"/scan:Junksweep\""})
        EXPECT_TRUE(IsAllowedButtonCommand(allowed)) << allowed;
    // Each entry breaks one part of that form: a missing name, a path or a blank in the name, a
    // second argument, an unpaired quote, a doubled slash, or another command altogether.
    for (const wchar_t* refused :
         {L"cmd.exe /c del x", L"/scan:", L"/scan:..\\x", L"/scan:A B", L"/scanall /uninstall", L"scan:A\" /x \"",
          L"\"/scanall", L"//scanall", L"uninstall", L"C:\\Windows\\evil.exe /scanall"})
        EXPECT_FALSE(IsAllowedButtonCommand(refused)) << refused;
}

TEST_F(CockpitRouterTest, MessagesGoToTheCockpitOrBecomeBalloons)
{
    ModuleMessage plain;
    plain.requestType = ModuleRequest::kMessage;
    plain.text = {L"Saved", L"Done"};
    ModuleMessage button;
    button.requestType = ModuleRequest::kButtonMessage;
    button.buttonText = {L"Low space", L"Drive C: is full", L"Scan", L"/scan:Junksweep"};
    // Differs from the button message only in its command line, so any difference in the result
    // comes from the command.
    ModuleMessage foreign = button;
    foreign.buttonText.buttonCommandLine = L"cmd.exe /c calc";
    ModuleMessage rename;
    // The type that renames the run item. Its text stays empty here, so "Open %s" becomes "Open ".
    rename.requestType = ModuleRequest::kPlain8;

    struct Case
    {
        // Also tells which case is running: the loop compares this pointer to find the rename.
        const ModuleMessage* message;
        const wchar_t* cockpitLine; // what the cockpit queued, with a cockpit
        // Text comes first and title second, the reverse of the cockpit's line. The foreign
        // command keeps the 30 seconds of a button message here, while the cockpit shows it for
        // 25000 ms.
        Balloon balloon;            // without one
    };
    const Case cases[] = {
        {&plain, L"CP ### queued: Saved - Done, 5000 ms, button \"\" \"\"", {L"Done", L"Saved", 3}},
        {&button,
         L"CP ### queued: Low space - Drive C: is full, 30000 ms, button \"Scan\" \"/scan:Junksweep\"",
         {L"Drive C: is full", L"Low space", 30}},
        // A command that is not a scan switch loses its button; the message still shows.
        {&foreign,
         L"CP ### queued: Low space - Drive C: is full, 25000 ms, button \"\" \"\"",
         {L"Drive C: is full", L"Low space", 30}},
        {&rename, nullptr, {}},
    };
    for (const bool withCockpit : {false, true})
    {
        router.SetCockpit(withCockpit ? cockpit.GetCockpit() : nullptr);
        for (const Case& test : cases)
        {
            display.balloons.clear();
            // A new watch for each request, so a line logged for an earlier case cannot satisfy
            // this one.
            TestSupport::TraceLogWatch trace;
            const std::wstring answer = Send(*test.message);
            EXPECT_NE(answer, L"<none>");
            if (withCockpit)
            {
                if (test.cockpitLine != nullptr)
                {
                    EXPECT_TRUE(trace.OwnLinesContain(test.cockpitLine)) << test.cockpitLine;
                }
                // With a cockpit nothing may also appear as a balloon.
                EXPECT_TRUE(display.balloons.empty());
            }
            else if (test.message != &rename)
            {
                EXPECT_EQ(display.balloons, std::vector<Balloon>{test.balloon});
            }
        }
    }
    // The product name reaches the run item either way.
    EXPECT_EQ(display.runItems, (std::vector<std::wstring>{L"Open ", L"Open "}));
}

TEST_F(CockpitRouterTest, AnswerCarriesThePressedButtonAndTheCheckStates)
{
    UseCockpit();
    struct Case
    {
        const char* name;
        bool pressSeven; // else the page is closed
        std::vector<int> buttons;
        // The states expected at the end, by position. They start as false and true. Ticking the
        // first gives true and true, which the close case expects, and the press case also unticks
        // the second.
        std::vector<bool> checks;
    };
    // The boxes come unticked and ticked; the user ticks the first each time, and unticks the
    // second before the press.
    const Case cases[] = {
        {"press", true, {7}, {true, false}},
        // Closed without a button: no button, the states as the user left them.
        {"close", false, {}, {true, true}},
    };
    for (const Case& test : cases)
    {
        TestSupport::TraceLogWatch trace;
        // Send blocks until the page is answered, so it runs on its own thread while this one
        // plays the user. The future's destructor waits for that thread as well, also when an
        // ASSERT leaves the test early.
        auto asked = std::async(std::launch::async, [&] { return Send(Dialog()); });
        // The clicks need windows that exist and are fully shown. The second check box is waited
        // for as well, because the press case clicks it.
        ASSERT_TRUE(TestSupport::WaitFor([] {
            return TestSupport::CockpitFullyShown() && TestSupport::CockpitCheckBox(1) != nullptr;
        })) << test.name;
        // The pop-up's button windows have the message's button id plus 2024 as control id: 2031
        // for button 7 and 2032 for button 8.
        EXPECT_NE(TestSupport::CockpitChild(7 + 2024), nullptr);
        EXPECT_NE(TestSupport::CockpitChild(8 + 2024), nullptr);
        TestSupport::ClickWindow(TestSupport::CockpitCheckBox(0));
        if (test.pressSeven)
        {
            TestSupport::ClickWindow(TestSupport::CockpitCheckBox(1));
            TestSupport::PressCockpitButton(7);
        }
        else
            TestSupport::CloseCockpitPage();
        // Waits until the router has passed on the user's answer.
        const ModuleResult result = ReadModuleResult(asked.get());
        std::vector<int> buttons;
        for (const ModuleMessageButton& button : result.buttons)
            buttons.push_back(button.id);
        EXPECT_EQ(buttons, test.buttons) << test.name;
        // ASSERT, because the lines below index both boxes.
        ASSERT_EQ(result.checkBoxes.size(), 2u) << test.name;
        EXPECT_EQ(result.checkBoxes[0].id, 3);
        EXPECT_EQ(result.checkBoxes[0].text, L"Remember");
        EXPECT_EQ(result.checkBoxes[0].checked, test.checks[0]) << test.name;
        EXPECT_EQ(result.checkBoxes[1].checked, test.checks[1]) << test.name;
        EXPECT_TRUE(trace.OwnLinesContain(L"CP ### ShowMessageExt: Header - Question"));
        // The next question comes once this one has faded out.
        ASSERT_TRUE(TestSupport::WaitFor([] { return !IsWindowVisible(TestSupport::CockpitPopup()); }));
    }
    // Both waits have given their places back.
    EXPECT_EQ(router.Waiting(), 0);
}

TEST_F(CockpitRouterTest, WithoutACockpitTheAnswerIsClosedAtOnce)
{
    // No cockpit is set, so Send can run on the test's own thread: the answer comes without a
    // user. It has no button and the boxes as they were sent, and the question becomes a balloon
    // of 30 seconds.
    const ModuleResult result = ReadModuleResult(Send(Dialog()));
    EXPECT_TRUE(result.buttons.empty());
    ASSERT_EQ(result.checkBoxes.size(), 2u);
    EXPECT_TRUE(result.checkBoxes[1].checked);
    EXPECT_EQ(display.balloons, (std::vector<Balloon>{{L"Question", L"Header", 30}}));
}

TEST_F(CockpitRouterTest, OnlyAFewWaitAndShutdownAnswersThemAsClosed)
{
    // Nobody answers the pop-up, and its show time outlasts the test.
    UseCockpit();
    auto first = std::async(std::launch::async, [&] { return Send(Dialog()); });
    auto second = std::async(std::launch::async, [&] { return Send(Dialog()); });
    // Both requests must be counted before the third is sent, or the third could take a free place
    // and block this thread.
    ASSERT_TRUE(TestSupport::WaitFor([&] { return router.Waiting() == 2; }));
    // Beyond the waits allowed: no answer.
    EXPECT_EQ(Send(Dialog()), L"<none>");

    // Ends both waits as if the user had closed the page.
    router.WakeAll();
    for (auto* waiting : {&first, &second})
    {
        const ModuleResult result = ReadModuleResult(waiting->get());
        // The closed answer still carries the request's type and both check boxes, only without a
        // button.
        EXPECT_EQ(result.request.requestType, ModuleRequest::kDialog);
        EXPECT_TRUE(result.buttons.empty());
        EXPECT_EQ(result.checkBoxes.size(), 2u);
    }
    EXPECT_EQ(router.Waiting(), 0);
    // After shutdown began nobody waits any more.
    EXPECT_TRUE(ReadModuleResult(Send(Dialog())).buttons.empty());
}
