// The message requests through the request handler to the cockpit stand-in,
// or to balloons without a cockpit: what each type shows, and the answers of
// messages that wait for the user.
#include "tray/cockpit/CockpitRouter.h"
#include "foundation/text/TextConversion.h"
#include "framework/tray/ModuleRecords.h"
#include "tests/support/WaitFor.h"
#include "tests/tray/TrayInstallation.h"
#include "tests/tray/TrayStandIns.h"
#include "tray/cockpit/ButtonCommand.h"
#include "tray/modules/CockpitLoader.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace
{
struct Balloon
{
    std::wstring text;
    std::wstring title;
    UINT seconds;
    bool operator==(const Balloon&) const = default;
};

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

std::wstring Fixed(const wchar_t* key)
{
    return key == std::wstring(L"IDS_STRING_RUN") ? L"Open %s" : L"";
}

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

class CockpitRouterTest : public ::testing::Test
{
  protected:
    TrayInstallation installation;
    TrayStandIns standIns;
    ModuleCache cache{installation.Folder()};
    RecordingDisplay display;
    CockpitLoader cockpit{standIns.Folder()};
    CockpitRouter router{display, 2, CockpitRouter::kAnswerLimitMs, &Fixed};
    RequestHandler handler{cache, installation.Policy(), nullptr};

    void SetUp() override { handler.SetMessageRouter(&router); }
    void UseCockpit() { router.SetCockpit(cockpit.GetCockpit()); }
    std::wstring Send(const ModuleMessage& message) { return Ask(handler, Utf8(message), installation.MainProgram()); }
    std::vector<std::wstring> CockpitLog() const { return standIns.Log(TrayStandIns::kCockpitLog); }
};
} // namespace

TEST(ButtonCommand, OnlyTheMainProgramsScanSwitchesPass)
{
    for (const wchar_t* allowed :
         {L"", L"scanall", L"/scanall", L"-scanall", L"/scan:Junksweep", L"scan:Web_2", L"\"/scan:Junksweep\""})
        EXPECT_TRUE(IsAllowedButtonCommand(allowed)) << allowed;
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
    ModuleMessage foreign = button;
    foreign.buttonText.buttonCommandLine = L"cmd.exe /c calc";
    ModuleMessage rename;
    rename.requestType = ModuleRequest::kPlain8;

    struct Case
    {
        const ModuleMessage* message;
        const wchar_t* cockpitLine; // with a cockpit
        Balloon balloon;            // without one
    };
    const Case cases[] = {
        {&plain, L"2|ShowMessage|Done|Saved|5||", {L"Done", L"Saved", 3}},
        {&button,
         L"2|ShowMessage|Drive C: is full|Low space|30|Scan|/scan:Junksweep",
         {L"Drive C: is full", L"Low space", 30}},
        // A command that is not a scan switch loses its button; the message still shows.
        {&foreign, L"2|ShowMessage|Drive C: is full|Low space|30||", {L"Drive C: is full", L"Low space", 30}},
        {&rename, L"10|Refresh", {}},
    };
    for (const bool withCockpit : {false, true})
    {
        router.SetCockpit(withCockpit ? cockpit.GetCockpit() : nullptr);
        for (const Case& test : cases)
        {
            display.balloons.clear();
            const std::wstring answer = Send(*test.message);
            EXPECT_NE(answer, L"<none>") << test.cockpitLine;
            if (withCockpit)
            {
                EXPECT_EQ(CockpitLog().back(), test.cockpitLine);
                EXPECT_TRUE(display.balloons.empty()) << test.cockpitLine;
            }
            else if (test.message != &rename)
            {
                EXPECT_EQ(display.balloons, std::vector<Balloon>{test.balloon}) << test.cockpitLine;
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
        const wchar_t* plan;
        std::vector<int> buttons;
        std::vector<bool> checks;
    };
    const Case cases[] = {
        {L"button=7\r\nchecks=1,0\r\ndelay=200\r\n", {7}, {true, false}},
        // Closed without a button: no button, the states as the user left them.
        {L"button=-1\r\nchecks=1,1\r\n", {}, {true, true}},
    };
    for (const Case& test : cases)
    {
        standIns.Write(TrayStandIns::kCockpitAnswer, test.plan);
        const ModuleResult result = ReadModuleResult(Send(Dialog()));
        std::vector<int> buttons;
        for (const ModuleMessageButton& button : result.buttons)
            buttons.push_back(button.id);
        EXPECT_EQ(buttons, test.buttons) << test.plan;
        ASSERT_EQ(result.checkBoxes.size(), 2u) << test.plan;
        EXPECT_EQ(result.checkBoxes[0].id, 3);
        EXPECT_EQ(result.checkBoxes[0].text, L"Remember");
        EXPECT_EQ(result.checkBoxes[0].checked, test.checks[0]) << test.plan;
        EXPECT_EQ(result.checkBoxes[1].checked, test.checks[1]) << test.plan;
    }
    EXPECT_EQ(CockpitLog().at(CockpitLog().size() - 2),
              L"3|ShowMessageExt|4|Header|Question|CAPTION_STYLE|TEXT_STYLE|1|20000|Clean:7:1,Later:8:0|"
              L"Remember:3:0,Again:4:1");
    EXPECT_EQ(router.Waiting(), 0);
}

TEST_F(CockpitRouterTest, WithoutACockpitTheAnswerIsClosedAtOnce)
{
    const ModuleResult result = ReadModuleResult(Send(Dialog()));
    EXPECT_TRUE(result.buttons.empty());
    ASSERT_EQ(result.checkBoxes.size(), 2u);
    EXPECT_TRUE(result.checkBoxes[1].checked);
    EXPECT_EQ(display.balloons, (std::vector<Balloon>{{L"Question", L"Header", 30}}));
}

TEST_F(CockpitRouterTest, OnlyAFewWaitAndShutdownAnswersThemAsClosed)
{
    UseCockpit();
    standIns.Write(TrayStandIns::kCockpitAnswer, L"never\r\n");
    auto first = std::async(std::launch::async, [&] { return Send(Dialog()); });
    auto second = std::async(std::launch::async, [&] { return Send(Dialog()); });
    ASSERT_TRUE(TestSupport::WaitFor([&] { return router.Waiting() == 2; }));
    // Beyond the waits allowed: no answer.
    EXPECT_EQ(Send(Dialog()), L"<none>");

    router.WakeAll();
    for (auto* waiting : {&first, &second})
    {
        const ModuleResult result = ReadModuleResult(waiting->get());
        EXPECT_EQ(result.request.requestType, ModuleRequest::kDialog);
        EXPECT_TRUE(result.buttons.empty());
        EXPECT_EQ(result.checkBoxes.size(), 2u);
    }
    EXPECT_EQ(router.Waiting(), 0);
    // After shutdown began nobody waits any more.
    EXPECT_TRUE(ReadModuleResult(Send(Dialog())).buttons.empty());
}
