// Vidararid.exe itself in a fixture installation: its start, its single
// instance, quick attendance, its end during a check, the "-unregister" close,
// bad requests over the real channel, and the cockpit and outside modules it
// drives (their stand-ins, and the real vidararid host over its test module).
#include "framework/tray/ModuleRecords.h"
#include "tests/framework/RemoteFixture.h"
#include "tests/support/LineMatch.h"
#include "tests/support/TextBytes.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <functional>
#include <future>
#include <source_location>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr size_t kTimeChars = 24; // "YYYY-MM-DD HH:MM:SS.mmm "

// The texts of one process's trace lines, in order (without time, ids and level).
std::vector<std::string> LinesOf(const std::wstring& trace, DWORD processId)
{
    // Lines from other processes that share the log are dropped, so an order check sees one
    // process alone.
    std::vector<std::string> lines;
    std::wistringstream in(trace);
    for (std::wstring line; std::getline(in, line);)
    {
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        // The parse below starts at character 24, so a line under 24 + 16 = 40 characters is too
        // short to hold the time and the ids and is skipped before it is read there.
        if (line.size() < kTimeChars + 16)
            continue;
        // A message that spans lines continues without a time and an id: not a line of its own.
        wchar_t* idEnd = nullptr;
        // The id must begin right at character 24 and end at a colon. When no digit is read,
        // wcstoul leaves idEnd at the start.
        const unsigned long id = wcstoul(line.c_str() + kTimeChars, &idEnd, 10);
        if (idEnd == line.c_str() + kTimeChars || *idEnd != L':' || id != processId)
            continue;
        // The search starts after the time and takes the first blank followed by L. Five
        // characters are skipped from there: the blank, the L and three more. A line without the
        // mark is left out.
        const size_t level = line.find(L" L", kTimeChars);
        if (level != std::wstring::npos)
            lines.push_back(Ascii(line.substr(level + 5)));
    }
    return lines;
}

// Polls at 50 ms intervals up to the shared hang guard. The default argument is evaluated at the
// call, so a failure is placed at the test's line and not at this one.
bool WaitFor(const std::function<bool()>& condition,
             const std::source_location& where = std::source_location::current())
{
    return TestSupport::WaitFor(condition, TestSupport::kHangGuard, std::chrono::milliseconds(50), where);
}

// Trays of other installations can have the same window class, so the owning process decides. Each
// search resumes after the window just seen. The result is null when the process has no such
// window, and the last match if it has several.
HWND FrameOf(DWORD processId)
{
    HWND found = nullptr;
    for (HWND window = FindWindowExW(nullptr, nullptr, L"VidararidMainFrame", nullptr); window != nullptr;
         window = FindWindowExW(nullptr, window, L"VidararidMainFrame", nullptr))
    {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == processId)
            found = window;
    }
    return found;
}

// A stand-in's log lines beside it, in order.
std::vector<std::wstring> StandInLog(const RemoteFixture& fixture, const std::wstring& relative)
{
    // Reads the file anew at each call, so a condition polled by WaitFor sees new lines. An empty
    // file gives an empty list.
    std::vector<std::wstring> lines;
    std::wistringstream in(FromUtf8(TestSupport::ReadWholeFile(fixture.PathOf(relative))));
    for (std::wstring line; std::getline(in, line);)
    {
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool Contains(const std::wstring& trace, const std::wstring& text)
{
    return trace.find(text) != std::wstring::npos;
}

bool Logged(const RemoteFixture& fixture, const std::wstring& relative, const std::wstring& line)
{
    const std::vector<std::wstring> lines = StandInLog(fixture, relative);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}
} // namespace

TEST(TrayProgram, StartsInOrderAndStaysTheOnlyTray)
{
    RemoteFixture fixture;
    const DWORD tray = fixture.StartTray({});
    ASSERT_NE(tray, 0u);
    // The log is read without a wait, so StartTray must not return before the last of these lines
    // is written.
    EXPECT_TRUE(
        InOrder(LinesOf(fixture.TraceLog(), tray),
                {"WorkingDir: " + Ascii(fixture.PathOf(L"")), "Tray ### On Create MainFrame",
                 "Tray ### Create TrayIcon", "Tray ### Create Cockpit", "Tray ### establish pipe Server",
                 "Tray ### establish pipe Server DONE", "Tray ### etablish VidaZuzevUdiruv monitoring",
                 "LOAD DLL: module VidaZuzevUdiruv not installed (no folder " +
                     Ascii(fixture.PathOf(L"modules\\VidaZuzevUdiruv")) + ")",
                 "Tray ### etablish quickatttendance", "Tray ### etablish quickatttendance done",
                 "Tray ### etablish zezivuziz", "Tray ### etablish zezivuziz done", "Tray ### start newsfeed check",
                 "Tray ### On Create MainFrame Build menu", "Tray ### On Create MainFrame done"}));
    // A host this installation does not ship is no error.
    EXPECT_EQ(fixture.TraceLog().find(L"error loading VidaZuzevUdiruv"), std::wstring::npos);
    // An installation without the cockpit is complete: nothing is logged for it.
    EXPECT_EQ(fixture.TraceLog().find(L"Panelview"), std::wstring::npos);

    // A second start, also one whose line only begins with a switch, ends at once and makes nothing.
    for (const wchar_t* line : {L"", L"-register x"})
    {
        // The log grows at its end, so cutting off its earlier length leaves what was written
        // during this start.
        const std::wstring before = fixture.TraceLog();
        EXPECT_TRUE(fixture.RunTrayToEnd(line));
        const std::wstring added = fixture.TraceLog().substr(before.size());
        EXPECT_NE(added.find(L"STOP: Process already running"), std::wstring::npos) << Ascii(added);
        EXPECT_EQ(added.find(L"On Create MainFrame"), std::wstring::npos) << Ascii(added);
        EXPECT_EQ(added.find(L"Wirecall: serving"), std::wstring::npos) << Ascii(added);
    }
    EXPECT_NE(FrameOf(tray), nullptr);

    // Quick attendance asked by a second start reaches the running tray's UI thread.
    EXPECT_TRUE(fixture.RunTrayToEnd(L"-DiRaZoZoRaRoDeD"));
    // Two processes take part: the second start logs that it informs, and LinesOf limits the other
    // line to the running tray, which shows that the request crossed over. The second process can
    // end before the tray's UI thread logs it, hence the wait.
    EXPECT_TRUE(WaitFor([&] {
        return fixture.TraceLog().find(L"DIRAZOZORARODED - already running - inform") != std::wstring::npos &&
               Has(LinesOf(fixture.TraceLog(), tray), "Tray ### quick attendance asked for (no module to show it)");
    })) << Ascii(fixture.TraceLog());
}

TEST(TrayProgram, ClosingDuringACheckCancelsAndAnswersItFirst)
{
    RemoteFixture fixture;
    // The slow pace keeps the check running when the close arrives about a second after the
    // module's instance is made.
    fixture.SetSamplePace(3000);
    const DWORD tray = fixture.StartTray({});
    ASSERT_NE(tray, 0u);
    // Run blocks until the host ends, so it goes to another thread while this one closes the tray.
    // If an assertion leaves the test early, the future's destructor still waits for the host, and
    // the fixture outlives it because it was declared first.
    auto host = std::async(std::launch::async, [&] {
        return fixture.Run(RemoteFixture::kHost, {L"host", L"-1", L"0"});
    });
    ASSERT_TRUE(WaitFor([&] { return fixture.TraceLog().find(L"CREATE Instance of") != std::wstring::npos; }));
    Sleep(1000);
    ASSERT_TRUE(PostMessageW(FrameOf(tray), WM_CLOSE, 0, 0));
    const std::wstring output = host.get();
    // Answered by the tray (state as it was), cancelled there: nothing found, nothing run here.
    EXPECT_EQ(OutputField(output, L"state"), L"0") << Ascii(output);
    EXPECT_EQ(OutputField(output, L"level"), L"0") << Ascii(output);
    EXPECT_TRUE(WaitFor([&] { return !fixture.IsTrayRunning(); }));
    // Drained stands before Closed: the request still running gets its answer before the program
    // ends.
    EXPECT_TRUE(InOrder(LinesOf(fixture.TraceLog(), tray), {"TRAY ### Closing...", "TRAY ### Remove Icon",
                                                            "TRAY ### requests drained", "TRAY ### Closed"}))
        << Ascii(fixture.TraceLog());
    EXPECT_EQ(fixture.TraceLog().find(L"did not reach the client"), std::wstring::npos);
}

TEST(TrayProgram, UnregisterClosesOnlyThisInstallationsTray)
{
    RemoteFixture fixture;
    RemoteFixture other(RemoteFixture::TrayKind::Wire);
    ASSERT_NE(other.StartTray({L"wire"}), 0u);
    ASSERT_NE(fixture.StartTray({}), 0u);
    EXPECT_TRUE(fixture.RunTrayToEnd(L"/unregister"));
    // RunTrayToEnd waits for the process that asks, not for the tray that is asked, so the end of
    // the tray is polled for.
    EXPECT_TRUE(WaitFor([&] { return !fixture.IsTrayRunning(); }));
    EXPECT_TRUE(other.IsTrayRunning());
}

TEST(TrayProgram, BadRequestsOverTheChannelGetNoAnswer)
{
    RemoteFixture fixture;
    ASSERT_NE(fixture.StartTray({}), 0u);
    const std::wstring keepAlive = L"{\"ModuleIdentificator\":\"Sample\",\"ModuleRequest\":5}";
    // Three kinds of bad input: no JSON, a request number of 0, and an identifier with a path in
    // it. After C++ and JSON unescaping the last one reads ..\x, a step up to the parent folder.
    const std::wstring output =
        fixture.Run(RemoteFixture::kRequester,
                    {L"send", RemoteFixture::AnswerLimit(), L"8192", L"{not json", L"{\"ModuleRequest\":0}",
                     L"{\"ModuleRequest\":1,\"ModuleIdentificator\":\"..\\\\x\"}"});
    // "ok 0 ''" is a call that the channel carried through with an answer of length 0: the tray
    // got the request and gave nothing back.
    EXPECT_NE(output.find(L"{not json: ok 0 ''"), std::wstring::npos) << Ascii(output);
    EXPECT_NE(output.find(L"{\"ModuleRequest\":0}: ok 0 ''"), std::wstring::npos) << Ascii(output);
    // Too large for the channel: refused before the tray sees it.
    EXPECT_NE(fixture.Run(RemoteFixture::kRequester, {L"raw", L"51524357", L"2097152", L"0"}).find(L"raw: status 1"),
              std::wstring::npos);
    // Serving goes on.
    const std::wstring alive =
        fixture.Run(RemoteFixture::kRequester, {L"send", RemoteFixture::AnswerLimit(), L"8192", keepAlive});
    // Taken together, the two checks ask for a call that went through with an answer that is not
    // empty.
    EXPECT_NE(alive.find(keepAlive + L": ok "), std::wstring::npos) << Ascii(alive);
    EXPECT_EQ(alive.find(keepAlive + L": ok 0 "), std::wstring::npos) << Ascii(alive);
    EXPECT_TRUE(fixture.IsTrayRunning());
}

TEST(TrayProgram, DrivesTheCockpitAndOutsideModulesAndWakesAWaitingMessageAtClose)
{
    RemoteFixture fixture;
    fixture.AddFile(L"modules\\panelview\\Panelview.dll", L"modules\\panelview\\Panelview.dll");
    fixture.AddFile(L"fixtures\\vidazuzevudiruv\\VidaZuzevUdiruv.dll",
                    L"modules\\VidaZuzevUdiruv\\VidaZuzevUdiruv.dll");
    for (const wchar_t* name : {L"VirevuRoziModule", L"DirazOzorarodedModule", L"ZeziVuzizModule"})
    {
        const std::wstring relative = std::wstring(L"modules\\") + name + L"\\" + name + L".dll";
        fixture.AddFile(relative, relative);
    }
    // Messages with answers come from the main program only.
    fixture.AddFile(L"test_tray.exe", L"Altivo.exe");
    fixture.AddFile(L"modules\\Watchsample\\Watchsample.dll", L"modules\\Watchsample\\Watchsample.dll");
    fixture.WriteText(L"modules\\VidaZuzevUdiruv\\VidaZuzevUdiruv-hosts.txt", L"Watchsample\r\n");
    const DWORD tray = fixture.StartTray({});
    ASSERT_NE(tray, 0u);

    EXPECT_EQ(StandInLog(fixture, L"modules\\VirevuRoziModule\\VirevuRoziModule.log"),
              std::vector<std::wstring>{L"CreateGUICtrl|0|0"});
    const std::wstring vidaRaridLog = L"modules\\VidaZuzevUdiruv\\VidaZuzevUdiruv.log";
    EXPECT_EQ(StandInLog(fixture, vidaRaridLog).front(), L"CreateGUICtrl|0|0");
    EXPECT_TRUE(Logged(fixture, vidaRaridLog, L"SetCockpit|cockpit"));
    // The host stand-in runs the vidararid tasks of the modules it is told.
    EXPECT_TRUE(Logged(fixture, vidaRaridLog, L"Host|Watchsample|1"));
    // A task may report after the start is done, so its entry is polled for. rfind with position 0
    // tests how the line begins; the rest of the line is left open.
    EXPECT_TRUE(WaitFor([&] {
        const std::vector<std::wstring> lines = StandInLog(fixture, vidaRaridLog);
        return std::any_of(lines.begin(), lines.end(),
                           [](const std::wstring& line) { return line.rfind(L"Entry|Watchsample|", 0) == 0; });
    }));
    EXPECT_EQ(StandInLog(fixture, L"modules\\ZeziVuzizModule\\ZeziVuzizModule.log"),
              std::vector<std::wstring>{L"SetCockpit|cockpit"});
    EXPECT_TRUE(Logged(fixture, L"modules\\DirazOzorarodedModule\\DirazOzorarodedModule.log", L"GetTitle|text"));

    // A module's message reaches the cockpit; quick attendance asked by a second start shows the control.
    const std::wstring message =
        L"{\"ModuleIdentificator\":\"Sample\",\"ModuleRequest\":7,\"MessageHeader\":\"Done\",\"Message\":\"Saved\"}";
    EXPECT_NE(fixture.Run(RemoteFixture::kRequester, {L"send", RemoteFixture::AnswerLimit(), L"65536", message})
                  .find(L": ok "),
              std::wstring::npos);
    EXPECT_TRUE(WaitFor([&] { return Contains(fixture.TraceLog(), L"CP ### queued: Done - Saved, 5000 ms"); }))
        << Ascii(fixture.TraceLog());
    EXPECT_TRUE(fixture.RunTrayToEnd(L"-DiRaZoZoRaRoDeD"));
    EXPECT_TRUE(WaitFor([&] { return Contains(fixture.TraceLog(), L"CP ### ShowCtrl"); })) << Ascii(fixture.TraceLog());

    // A message waiting for its answer is answered, as closed, when the tray closes.
    ModuleMessage dialog;
    dialog.requestType = ModuleRequest::kDialog;
    dialog.identifier = L"Sample";
    dialog.dialog = {L"Header", L"Question", L"", L""};
    dialog.buttons = {{L"Yes", 1, 0}};
    // The caller blocks until its answer comes, so it runs on its own thread. The long limit lets
    // the close, and not the limit, end the wait.
    auto waiting = std::async(std::launch::async, [&] {
        return fixture.Run(L"Altivo.exe", {L"send", L"120000", L"65536", WriteModuleMessage(dialog)});
    });
    // The close must not be posted before the dialog is on show, or there would be no waiting
    // message to wake.
    ASSERT_TRUE(WaitFor([&] { return Contains(fixture.TraceLog(), L"CP ### ShowMessageExt: Header - Question"); }))
        << Ascii(fixture.TraceLog());
    ASSERT_TRUE(PostMessageW(FrameOf(tray), WM_CLOSE, 0, 0));
    const std::wstring answered = waiting.get();
    EXPECT_NE(answered.find(L": ok "), std::wstring::npos) << Ascii(answered);
    // The logs below are read once the process is gone, so their last lines are final.
    EXPECT_TRUE(WaitFor([&] { return !fixture.IsTrayRunning(); }));
    EXPECT_EQ(StandInLog(fixture, L"modules\\VirevuRoziModule\\VirevuRoziModule.log").back(), L"DestroyGUICtrl");
    EXPECT_TRUE(Logged(fixture, vidaRaridLog, L"DestroyGUICtrl"));
    EXPECT_TRUE(Contains(fixture.TraceLog(), L"CP ### Destroy Done"));
}

TEST(TrayProgram, TheVidararidHostShowsAModulesEntryAndStopsEveryTaskBeforeTheModulesGo)
{
    RemoteFixture fixture;
    fixture.AddFile(L"modules\\panelview\\Panelview.dll", L"modules\\panelview\\Panelview.dll");
    fixture.AddFile(L"modules\\VidaZuzevUdiruv\\VidaZuzevUdiruv.dll", L"modules\\VidaZuzevUdiruv\\VidaZuzevUdiruv.dll");
    fixture.AddFile(L"fixtures\\HostWatch\\HostWatch.dll", L"modules\\HostWatch\\HostWatch.dll");
    const DWORD tray = fixture.StartTray({});
    ASSERT_NE(tray, 0u);

    // The test module's drive report reaches the cockpit, and the tray's "last message" shows the last.
    const std::wstring shown =
        L"CP ### ShowMessageExt: Drive C: is nearly full - C: has 4 % free space and 2.1 GB of junk.";
    ASSERT_TRUE(WaitFor([&] { return Contains(fixture.TraceLog(), shown); })) << Ascii(fixture.TraceLog());
    // OpenEventW does not create anything, so a valid handle shows that the event already exists.
    // The wait of 0 ms just reads its state: WAIT_OBJECT_0 means set.
    const UniqueHandle held(OpenEventW(SYNCHRONIZE, FALSE, L"VIDARARID_LASTNOTIFICATIONEVENT"));
    ASSERT_TRUE(held);
    EXPECT_EQ(WaitForSingleObject(held.Get(), 0), WAIT_OBJECT_0);
    ASSERT_TRUE(PostMessageW(FrameOf(tray), WM_COMMAND, MAKEWPARAM(32793, 0), 0));
    // Two tasks report: the newest of their messages is shown a third time.
    EXPECT_TRUE(WaitFor([&] {
        // Two reports and one repeat make 3. The test asks for at least 3, so a further report
        // does not fail it.
        const std::vector<std::string> lines = LinesOf(fixture.TraceLog(), tray);
        return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
                   return line.rfind("CP ### ShowMessageExt: ", 0) == 0;
               }) >= 3;
    })) << Ascii(fixture.TraceLog());
    EXPECT_FALSE(Contains(fixture.TraceLog(), L"error loading VidaZuzevUdiruv"));
    EXPECT_NE(GetFileAttributesW(fixture.PathOf(L"user\\VidaZuzevUdiruvCheckModule\\settings.xml").c_str()),
              INVALID_FILE_ATTRIBUTES);

    ASSERT_TRUE(PostMessageW(FrameOf(tray), WM_CLOSE, 0, 0));
    ASSERT_TRUE(WaitFor([&] { return !fixture.IsTrayRunning(); }));
    // The tasks belong to HostWatch.dll, so both have to stop before it is unloaded; unloading
    // first would leave a task running in code that is gone.
    EXPECT_TRUE(InOrder(LinesOf(fixture.TraceLog(), tray),
                        {"VIDARARID stop NoticeVidaRarid", "VIDARARID stop StubbornVidaRarid",
                         "VIDARARID all tasks stopped", "VIDARARID unload HostWatch", "TRAY ### Closed"}))
        << Ascii(fixture.TraceLog());
    const std::wstring log = L"modules\\HostWatch\\HostWatch.log";
    const std::vector<std::wstring> calls = StandInLog(fixture, log);
    // A line that is not found gives end(). If stop is missing, stop < destroyed fails, as nothing
    // lies past end(); if destroyed is missing, the second half fails. So both lines must exist,
    // in this order.
    const auto stop = std::find(calls.begin(), calls.end(), L"stop|NoticeVidaRarid");
    const auto destroyed = std::find(calls.begin(), calls.end(), L"module destroyed");
    EXPECT_TRUE(stop < destroyed && destroyed != calls.end());
}

TEST(TrayProgram, WithoutACockpitTheVidararidHostHandsAnEntryToTheTrayForItsBalloon)
{
    RemoteFixture fixture;
    // No Panelview.dll is added, which is what leaves this tray without a cockpit.
    fixture.AddFile(L"modules\\VidaZuzevUdiruv\\VidaZuzevUdiruv.dll", L"modules\\VidaZuzevUdiruv\\VidaZuzevUdiruv.dll");
    fixture.AddFile(L"fixtures\\HostWatch\\HostWatch.dll", L"modules\\HostWatch\\HostWatch.dll");
    ASSERT_NE(fixture.StartTray({}), 0u);
    EXPECT_TRUE(WaitFor([&] {
        return Contains(fixture.TraceLog(), L"VIDARARID no cockpit: Full_C:\\ as a balloon") &&
               Contains(fixture.TraceLog(), L"VIDARARID no cockpit: Finding as a balloon");
    })) << Ascii(fixture.TraceLog());
    // The tray took both over its own channel.
    EXPECT_TRUE(WaitFor([&] {
        return Contains(fixture.TraceLog(), L"VIDARARID the tray took the message \"Drive C: is nearly full\"") &&
               Contains(fixture.TraceLog(), L"VIDARARID the tray took the message \"Something to look at\"");
    })) << Ascii(fixture.TraceLog());
    // Looked for last, after both messages were taken; earlier, its absence would prove little.
    EXPECT_FALSE(Contains(fixture.TraceLog(), L"did not take the message"));
}
