// Altivo.exe started as a separate process from fixture installations: its
// four runs, the single-instance rules, the tray program and the stop order.
#include "tests/foundation/WebTestServer.h"
#include "tests/main/AltivoFixture.h"
#include "tests/main/MainTestHelpers.h"
#include "tests/main/services/NtpResponder.h"

#include "foundation/paths/LocalizedTexts.h"
#include "foundation/web/ZoHTTPComunicator.h"
#include "framework/services/NamedSemaphores.h"
#include "platform/ComPointer.h"
#include "platform/Handles.h"

#include <gtest/gtest.h>

#include <aclapi.h>
#include <mstask.h>

#include <ctime>

namespace
{
// An upper limit for each poll, not an expected duration: WaitUntil returns as soon as its
// condition holds, so only a failing run takes this long.
constexpr DWORD kWaitMs = AltivoFixture::kLongWaitMs;
constexpr wchar_t kDialogClass[] = L"AltivoDlgClass";
// Windows gives this class to its dialog boxes in general, so the class alone does not tell which
// box is open; WaitForMessageBox therefore compares the text as well.
constexpr wchar_t kMessageBoxClass[] = L"#32770";

// Waits until the process shows its main window; null when it does not.
HWND WaitForMainWindow(const AltivoFixture& fixture, const ChildProcess& altivo)
{
    HWND window = nullptr;
    // A window handle alone is too early: the process must also have traced the end of its
    // initialization, and the window-shown semaphore must exist. An ended process stops the
    // polling at once, so a crash at start does not cost the whole wait.
    WaitUntil(
        [&] {
            window = FindProcessWindow(altivo.Id(), kDialogClass);
            return (window && fixture.TraceHas(altivo.Id(), L"DLG ### INIT DONE") &&
                    SemaphoreExists(AltivoSemaphore::kWindowShown)) ||
                   !altivo.Running();
        },
        kWaitMs);
    // After an exit the handle found earlier refers to no live window, so callers get null and
    // their check fails right there.
    return altivo.Running() ? window : nullptr;
}

// Closes the program as a user would and gives its exit code. Call it after WaitForMainWindow has
// found the window: the message is posted without a check, and the wait for the exit has no time
// limit, so a message that reaches no window leaves the test waiting.
DWORD CloseMainWindow(const ChildProcess& altivo)
{
    PostMessageW(FindProcessWindow(altivo.Id(), kDialogClass), WM_CLOSE, 0, 0);
    return altivo.WaitForExit();
}

// Waits for a message box of the process that shows the text (its controls
// appear a moment after the box itself); null when none does.
HWND WaitForMessageBox(const ChildProcess& process, const std::wstring& text)
{
    HWND found = nullptr;
    WaitUntil(
        [&] {
            const HWND box = FindProcessWindow(process.Id(), kMessageBoxClass);
            // The text may be part of a longer one, and a box whose controls are not there yet
            // simply fails this poll and is looked at again in the next.
            if (box && ChildTexts(box).find(text) != std::wstring::npos)
                found = box;
            return found != nullptr || !process.Running();
        },
        kWaitMs);
    return found;
}

// Asks the Task Scheduler for the task by name; activating a name that has no task fails, and that
// failure is the answer. A COM error also gives false, so a false result is weaker evidence than a
// true one.
bool TaskExists(const std::wstring& name)
{
    // Declared before the two pointers so that it is destroyed after them: the interfaces must be
    // released while COM is still initialized on this thread.
    const ComApartment apartment(COINIT_APARTMENTTHREADED);
    ComPointer<ITaskScheduler> scheduler;
    ComPointer<ITask> task;
    return SUCCEEDED(CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskScheduler,
                                      scheduler.ReceiveVoid())) &&
           SUCCEEDED(scheduler->Activate(name.c_str(), IID_ITask, reinterpret_cast<IUnknown**>(task.Receive())));
}

// Gives an empty key when the settings key cannot be opened, which the unregister test uses as its
// check that the key is gone. The 32-bit view is asked for explicitly, so the result does not
// depend on the bitness of the test program.
UniqueKey OpenSettingsKey(const AltivoFixture& fixture)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, fixture.SettingsKeyPath().c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &key) !=
        ERROR_SUCCESS)
        return UniqueKey();
    return UniqueKey(key);
}

bool ReadInstallTime(const AltivoFixture& fixture, long long& seconds)
{
    const UniqueKey key = OpenSettingsKey(fixture);
    // The size goes in as the room available, 8 bytes. A longer value makes the query fail; a
    // shorter one would fill just the low bytes, which is why callers set the variable to 0 first.
    // The value's type is not checked.
    DWORD size = sizeof seconds;
    return key && RegQueryValueExW(key.Get(), L"INSTALLTIMESTAMP_UTC", nullptr, nullptr,
                                   reinterpret_cast<BYTE*>(&seconds), &size) == ERROR_SUCCESS;
}

TEST(AltivoStart, ANormalStartRunsTheDialogAndStopsInOrderClosingTheTrayItStarted)
{
    REQUIRE_DISPLAY();
    AltivoFixture fixture;
    fixture.AddTray();
    fixture.AddIpcLibrary();
    // Set here so that the check after the start can show that the program has emptied it.
    fixture.SetInstallValue(L"Remote", L"ServerIP", L"127.0.0.1");
    const ChildProcess altivo = fixture.Start(L"Altivo.exe", L"scan:Sample");
    ASSERT_NE(WaitForMainWindow(fixture, altivo), nullptr);
    EXPECT_EQ(fixture.InstallValue(L"Remote", L"ServerIP"), L"");
    EXPECT_TRUE(SemaphoreExists(AltivoSemaphore::kInstance));
    // The tray is a process of its own and creates its semaphore in its own time, so this is
    // polled even though the main window is already up.
    EXPECT_TRUE(WaitUntil([] { return SemaphoreExists(AltivoSemaphore::kTray); }, kWaitMs));
    // The test tray logs one line per start with its arguments, "(none)" when there are none;
    // compare the /unregister and /register lines in the deferred registration test.
    EXPECT_EQ(fixture.TrayRuns(), "(none)\n");

    EXPECT_EQ(CloseMainWindow(altivo), 0u);
    // Read without polling on purpose: Altivo.exe has ended, and by then the tray must have logged
    // its closing and both semaphores must be gone. A stop that did not wait for the tray could
    // fail here.
    EXPECT_EQ(fixture.TrayRuns(), "(none)\nclosed\n");
    EXPECT_FALSE(SemaphoreExists(AltivoSemaphore::kTray));
    EXPECT_FALSE(SemaphoreExists(AltivoSemaphore::kInstance));

    // The trace is filtered by process id, so lines of other programs in the folder cannot fill a
    // gap. The scan comes after INIT DONE because the command line is handled by the finished
    // dialog, and the tray is closed before the final uninit and unregister steps.
    ExpectInOrder(fixture.TraceOf(altivo.Id()),
                  {L"WorkingDir: " + fixture.Path(L""), L"Given parameters: scan:Sample", L"EXE ### Tray start done",
                   L"DLG ### START INIT", L"DLG ### INIT DONE", L"DLG ### CMDLINE scan:Sample",
                   L"DLG ### Scan of module Sample requested", L"DLG ### Destroy BEGIN", L"DLG ### Destroy DONE",
                   L"EXE ### Destroy machine", L"EXE ### Destroy machine done", L"EXE ### Delete preload",
                   L"EXE ### Delete preload done", L"EXE ### Close tray", L"EXE ### Close tray done", L"EXE ### Uninit",
                   L"EXE ### Uninit done", L"EXE ### Unregister", L"EXE ### Unregister done"});
    // The installation's IPC library is found where it lies.
    for (const std::wstring& line : fixture.TraceOf(altivo.Id()))
        EXPECT_FALSE(line.find(L"Wirecall32") != std::wstring::npos && line.find(L"Not found") != std::wstring::npos)
            << std::string(line.begin(), line.end());

    const std::string calls = fixture.TrackerCalls();
    // The log is compared as narrow text, and the conversion below cuts each wide character to one
    // byte, so it reproduces the path exactly for ASCII folder names.
    const std::wstring program = fixture.Path(L"Altivo.exe");
    EXPECT_TRUE(Contains(calls, "T Initialize " + std::string(program.begin(), program.end()) + "\n")) << calls;
    // The switch names only, never the module behind them.
    EXPECT_TRUE(Contains(calls, "T TrackEvent PROGRAM|STARTED|scan:|||0\n")) << calls;
    // The start event is expected under both prefixes, T and K; the scan and close events are
    // checked under T alone.
    EXPECT_TRUE(Contains(calls, "K TrackEvent PROGRAM|STARTED|scan:|||0\n")) << calls;
    EXPECT_TRUE(Contains(calls, "T TrackEvent PROGRAM|STARTED_WITH_SCAN||||0\n")) << calls;
    EXPECT_TRUE(Contains(calls, "T TrackEvent PROGRAM|CLOSED||||0\n")) << calls;
    // Searches the whole log, so the module name may not turn up in any other event or call
    // either.
    EXPECT_FALSE(Contains(calls, "Sample")) << calls;
    // One string across two lines: the unload must follow directly on the destruction of the
    // tracker instance.
    EXPECT_TRUE(Contains(calls, "DestroyKPITrackerInstance\nunload\n")) << calls;
}

// The shipped tracker with consent and the local server as its collector: the
// start events of a real start arrive there.
TEST(AltivoStart, TheShippedTrackerSendsTheStartEvents)
{
    REQUIRE_DISPLAY();
    const INTERNET_PORT port = WebTest::ServerPort();
    ASSERT_NE(port, 0);
    AltivoFixture fixture;
    fixture.AddTray();
    fixture.UseShippedTracker();
    // The process id keeps this run's requests apart on the server. With id 4321 the events go to
    // /collect/altivo-4321 and are read back from /collected/altivo-4321.
    const std::wstring tag = L"altivo-" + std::to_wstring(GetCurrentProcessId());
    fixture.SetInstallValue(L"install", L"tracking", L"1");
    fixture.SetInstallValue(L"install", L"GAID", L"UA-1");
    fixture.SetInstallValue(L"install", L"GAURL",
                            (L"https://127.0.0.1:" + std::to_wstring(port) + L"/collect/" + tag + L"?").c_str());

    const ChildProcess altivo = fixture.Start(L"Altivo.exe", L"-task");
    ASSERT_NE(WaitForMainWindow(fixture, altivo), nullptr);
    // The exit has to come before the query below, because the CLOSED event is sent during the
    // stop.
    EXPECT_EQ(CloseMainWindow(altivo), 0u);

    CZoHTTPComunicator client;
    CString url(WebTest::Url((L"/collected/" + tag).c_str()));
    std::string collected;
    DWORD size = 0;
    // The result is not checked here: without an answer the text holds neither event, and the two
    // checks below fail.
    client.SendRequest(&collected, &size, url, nullptr, 0, port);
    // The switch was given as -task and the recording tracker is handed it in that form, but the
    // shipped tracker sends it in capitals.
    EXPECT_TRUE(Contains(collected, "utme=5(PROGRAM*STARTED*-TASK)")) << collected;
    EXPECT_TRUE(Contains(collected, "utme=5(PROGRAM*CLOSED*)")) << collected;
    // The visit store the start made, below the fixture's own company word.
    RegDeleteTreeW(HKEY_CURRENT_USER, (L"SOFTWARE\\AltivoTests\\" + fixture.RegKey()).c_str());
}

// The counterpart of the first test: a run closes the tray it started itself and leaves one it
// found running.
TEST(AltivoStart, ATrayThatRanBeforeTheStartKeepsRunning)
{
    REQUIRE_DISPLAY();
    AltivoFixture fixture;
    fixture.AddTray();
    const ChildProcess tray = fixture.Start(L"Vidararid.exe", L"");
    // Altivo.exe must not start before the semaphore exists, or it could take the tray for absent
    // and start another one.
    ASSERT_TRUE(WaitUntil([] { return SemaphoreExists(AltivoSemaphore::kTray); }, kWaitMs));

    const ChildProcess altivo = fixture.Start(L"Altivo.exe", L"-task");
    ASSERT_NE(WaitForMainWindow(fixture, altivo), nullptr);
    EXPECT_EQ(CloseMainWindow(altivo), 0u);

    EXPECT_TRUE(tray.Running());
    // Still the single line of the test's own start: no second start and no "closed".
    EXPECT_EQ(fixture.TrayRuns(), "(none)\n");
    EXPECT_FALSE(fixture.TraceHas(altivo.Id(), L"EXE ### Tray start"));
    EXPECT_FALSE(fixture.TraceHas(altivo.Id(), L"EXE ### Close tray"));
    EXPECT_TRUE(Contains(fixture.TrackerCalls(), "T TrackEvent PROGRAM|STARTED|-task|||0\n"));
}

TEST(AltivoStart, ASecondStartBringsTheFirstForwardAndEnds)
{
    REQUIRE_DISPLAY();
    AltivoFixture fixture;
    const ChildProcess first = fixture.Start(L"Altivo.exe", L"");
    const HWND window = WaitForMainWindow(fixture, first);
    ASSERT_NE(window, nullptr);
    // An installation without the tray program is complete: its absence is no failure.
    EXPECT_TRUE(fixture.TraceHas(first.Id(), L"EXE ### Tray start skipped: no tray program installed"));

    // The first instance already shows its window, which sets this case apart from the next test,
    // where there is no window to bring forward and a message box appears.
    const ChildProcess second = fixture.Start(L"Altivo.exe", L"scan:Sample");
    // It waits for the first to end (5 s), then gives up without a message box.
    EXPECT_EQ(second.WaitForExit(), 0u);
    EXPECT_TRUE(fixture.TraceHas(second.Id(), L"EXE ### Another instance runs"));
    EXPECT_FALSE(fixture.TraceHas(second.Id(), L"DLG ### START INIT"));
    EXPECT_EQ(GetForegroundWindow(), window);
    EXPECT_TRUE(first.Running());
    EXPECT_EQ(CloseMainWindow(first), 0u);
}

TEST(AltivoStart, ASecondStartWhileTheFirstIsStillStartingShowsTheStillRunningText)
{
    REQUIRE_DISPLAY();
    AltivoFixture fixture;
    // Needed here for its executable, which is copied under another name below; the tray function
    // itself plays no part.
    fixture.AddTray();
    // Another program of that name runs and holds the instance marker, without a window yet.
    std::filesystem::create_directories(fixture.Path(L"other"));
    CopyFileW(fixture.Path(L"Vidararid.exe").c_str(), fixture.Path(L"other\\Altivo.exe").c_str(), FALSE);
    const ChildProcess starting = fixture.Start(L"other\\Altivo.exe", L"--plain");
    // The test holds the marker itself, as the copied program stands in for a starting instance by
    // its file name. The semaphore's name lasts as long as a handle is open, so this one must stay
    // open until the second start has ended.
    const UniqueHandle marker(CreateSemaphoreW(nullptr, 0, 1, AltivoSemaphore::kInstance));
    ASSERT_TRUE(marker.IsValid());

    const ChildProcess second = fixture.Start(L"Altivo.exe", L"");
    const HWND messageBox = WaitForMessageBox(second, L"Altivo test: the program is still starting");
    ASSERT_NE(messageBox, nullptr);
    // Posts the command that a click on OK would send, so the box closes without real mouse or
    // keyboard input.
    PostMessageW(messageBox, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(second.WaitForExit(), 0u);
    EXPECT_TRUE(fixture.TraceHas(second.Id(), L"EXE ### Another instance runs"));
}

TEST(AltivoStart, AStaleInstanceMarkerDoesNotKeepTheUserOut)
{
    REQUIRE_DISPLAY();
    AltivoFixture fixture;
    // The same marker as in the test before, but this time the test starts no other Altivo.exe.
    // The marker alone must not block the start. Its count is never used; what matters is that the
    // name exists.
    const UniqueHandle marker(CreateSemaphoreW(nullptr, 0, 1, AltivoSemaphore::kInstance));
    ASSERT_TRUE(marker.IsValid());
    const ChildProcess altivo = fixture.Start(L"Altivo.exe", L"");
    EXPECT_NE(WaitForMainWindow(fixture, altivo), nullptr);
    EXPECT_TRUE(fixture.TraceHas(altivo.Id(), L"EXE ### Stale instance marker"));
    EXPECT_EQ(CloseMainWindow(altivo), 0u);
}

TEST(AltivoStart, TheDelayWaitsInWholeSecondsAndEndsWhenAnotherInstanceStarts)
{
    REQUIRE_DISPLAY();
    {
        // A block for each half: the semaphore names are shared by all fixtures, so the first
        // installation has to be gone before the second one starts.
        AltivoFixture fixture;
        const ChildProcess altivo = fixture.Start(L"Altivo.exe", L"delay:2500");
        ASSERT_NE(WaitForMainWindow(fixture, altivo), nullptr);
        // The delay runs in steps of 1000 ms and ends at the first step that reaches the wanted
        // time: 1000 and 2000 are below 2500, 3000 is not, so a line for 4000 must be missing.
        const std::vector<std::wstring> lines = fixture.TraceOf(altivo.Id());
        ExpectInOrder(lines, {L"EXE ### Delayed 1000 of 2500 ms", L"EXE ### Delayed 2000 of 2500 ms",
                              L"EXE ### Delayed 3000 of 2500 ms", L"DLG ### START INIT"});
        EXPECT_LT(FindLine(lines, L"EXE ### Delayed 4000"), 0);
        EXPECT_EQ(CloseMainWindow(altivo), 0u);
    }
    {
        AltivoFixture fixture;
        // A delay far longer than the hang guard: only the other instance can end it.
        const ChildProcess altivo = fixture.Start(L"Altivo.exe", L"delay:600000");
        ASSERT_TRUE(WaitUntil([&] { return fixture.TraceHas(altivo.Id(), L"EXE ### Delayed 1000"); }, kWaitMs));
        // Created after the first delay step has been traced, so that the marker appears during
        // the delay and is not already there when the program starts.
        const UniqueHandle marker(CreateSemaphoreW(nullptr, 0, 1, AltivoSemaphore::kInstance));
        EXPECT_EQ(altivo.WaitForExit(), 0u);
        EXPECT_TRUE(fixture.TraceHas(altivo.Id(), L"EXE ### Another instance started during the delay"));
        EXPECT_FALSE(fixture.TraceHas(altivo.Id(), L"DLG ### START INIT"));
    }
}

TEST(AltivoStart, RegisterCreatesTheTaskAndTheInstallTimeAndTracksThePartner)
{
    AltivoFixture fixture;
    fixture.SetInstallValue(L"install", L"PHASH", L"partner42");
    fixture.SetInstallValue(L"install", L"OSLang", L"1");
    // Taken before the start as the lower bound. Both bounds are inclusive because the times are
    // whole seconds and a quick run may begin and end within the same one.
    const long long before = static_cast<long long>(_time64(nullptr));
    const ChildProcess altivo = fixture.Start(L"Altivo.exe", L"/register");
    EXPECT_EQ(altivo.WaitForExit(), 0u);

    ExpectInOrder(fixture.TraceOf(altivo.Id()), {L"Register start...", L"Write Installdate...", L"Register done."});
    EXPECT_FALSE(fixture.TraceHas(altivo.Id(), L"ERROR registering task"));
    EXPECT_TRUE(TaskExists(fixture.TaskName()));
    long long installed = 0;
    ASSERT_TRUE(ReadInstallTime(fixture, installed));
    EXPECT_GE(installed, before);
    EXPECT_LE(installed, static_cast<long long>(_time64(nullptr)));

    const std::string calls = fixture.TrackerCalls();
    EXPECT_TRUE(Contains(calls, "T TrackEvent PROGRAM|REGISTER|partner42|||0\n")) << calls;
    EXPECT_TRUE(Contains(calls, "K TrackEvent PROGRAM|REGISTER|partner42|||0\n")) << calls;
    // A registration run must not be counted as a program start as well.
    EXPECT_FALSE(Contains(calls, "STARTED"));
    // OSLang=1: the user's language replaces the installation's.
    EXPECT_STREQ(fixture.InstallValue(L"install", L"Language").c_str(), GetUserLanguageCode().GetString());
}

// The rights the Users group is given on the settings key, 0 without an entry.
ACCESS_MASK UsersAccess(const AltivoFixture& fixture)
{
    BYTE users[SECURITY_MAX_SID_SIZE] = {};
    DWORD size = sizeof users;
    if (!CreateWellKnownSid(WinBuiltinUsersSid, nullptr, users, &size))
        return 0;
    HKEY raw = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, fixture.SettingsKeyPath().c_str(), 0, READ_CONTROL | KEY_WOW64_32KEY, &raw) !=
        ERROR_SUCCESS)
        return 0;
    const UniqueKey key(raw);
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // The list points into the descriptor and is not a separate allocation, so the descriptor
    // alone is freed, and not before the loop is done.
    if (GetSecurityInfo(key.Get(), SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        return 0;
    ACCESS_MASK mask = 0;
    // A missing list is skipped and gives 0, the same as a list without an entry for the group.
    for (DWORD i = 0; list && i < list->AceCount; ++i)
    {
        ACCESS_ALLOWED_ACE* entry = nullptr;
        // Counts allow entries alone and joins their rights, since a group may have several. The
        // SID is stored inside the entry from SidStart on, so the address of that field serves as
        // the SID pointer.
        if (GetAce(list, i, reinterpret_cast<void**>(&entry)) && entry->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
            EqualSid(&entry->SidStart, users))
            mask |= entry->Mask;
    }
    LocalFree(descriptor);
    return mask;
}

TEST(AltivoStart, RegisterAddsTheFirewallEntryTakesNetworkTimeAndLetsUsersSetTheSettings)
{
    AltivoFixture fixture;
    NtpResponder server(NtpReply::Good);
    // Set before the start because a child process receives its environment when it is created.
    SetEnvironmentVariableW(L"ALTIVO_TIME_SERVERS", server.Entry().c_str());
    const ChildProcess altivo = fixture.Start(L"Altivo.exe", L"/register");
    EXPECT_EQ(altivo.WaitForExit(), 0u);
    // The variable belongs to the whole test process; left as it was, later starts would ask a
    // responder that ends with this test.
    SetEnvironmentVariableW(L"ALTIVO_TIME_SERVERS", L"127.0.0.1:9");

    const std::vector<std::wstring> lines = fixture.TraceOf(altivo.Id());
    // Searched up to the opening quote, so the entry's name may be anything; the result code after
    // the closing quote must be zero.
    const int firewall = FindLine(lines, L"EXE ### Firewall entry \"");
    ASSERT_GE(firewall, 0);
    EXPECT_NE(lines[firewall].find(L"\": 0x00000000"), std::wstring::npos) << lines[firewall];
    // FindLine gives -1 for a missing line, so this also fails when the registration never began.
    EXPECT_LT(firewall, FindLine(lines, L"Register start..."));
    EXPECT_EQ(server.Requests(), 1);
    long long installed = 0;
    ASSERT_TRUE(ReadInstallTime(fixture, installed));
    // An exact match with the responder's fixed time shows that the network time was stored and
    // not the local clock.
    EXPECT_EQ(installed, NtpResponder::kReceiveUnixSeconds);
    const ACCESS_MASK users = UsersAccess(fixture);
    // Users must be able to read and set values but not to change the key's permissions or owner.
    // The masks leave other rights out of the comparison.
    EXPECT_EQ(users & (KEY_QUERY_VALUE | KEY_SET_VALUE), static_cast<ACCESS_MASK>(KEY_QUERY_VALUE | KEY_SET_VALUE));
    EXPECT_EQ(users & (WRITE_DAC | WRITE_OWNER), 0u);
}

TEST(AltivoStart, ARegistrationStepThatFailsEndsTheRunWithItsNameAndAFailureExitCode)
{
    AltivoFixture fixture;
    // Without a settings key the install time has nowhere to go.
    fixture.SetInstallValue(L"install", L"RegKey", nullptr);
    const ChildProcess altivo = fixture.Start(L"Altivo.exe", L"/register");
    // The failure code 2 lets a caller tell this run from a successful one, which gives 0.
    EXPECT_EQ(altivo.WaitForExit(), 2u);

    ExpectInOrder(fixture.TraceOf(altivo.Id()),
                  {L"Register start...", L"Write Installdate...", L"ERROR: Register failed: INSTALLTIMESTAMP_UTC"});
    EXPECT_FALSE(fixture.TraceHas(altivo.Id(), L"Register done."));
    // The other steps still run.
    EXPECT_TRUE(TaskExists(fixture.TaskName()));
}

TEST(AltivoStart, ADeferredRegistrationReregistersTheTrayAndEndsInANormalStart)
{
    REQUIRE_DISPLAY();
    AltivoFixture fixture;
    fixture.AddTray();
    fixture.SetInstallValue(L"install", L"delayedregister", L"1");
    // No switch is given: the delayedregister value alone turns this start into a registration.
    const ChildProcess registration = fixture.Start(L"Altivo.exe", L"");
    EXPECT_EQ(registration.WaitForExit(), 0u);
    // The value must be gone before the program starts itself again, or the new process would
    // register once more instead of starting normally.
    EXPECT_EQ(fixture.InstallValue(L"install", L"delayedregister"), L"");
    EXPECT_TRUE(fixture.TraceHas(registration.Id(), L"Register done."));
    EXPECT_TRUE(TaskExists(fixture.TaskName()));

    // The program started itself again: a normal start that also starts the tray.
    DWORD restarted = 0;
    // The test did not start the new process and has no handle to it, so its id is taken from the
    // trace: a process other than the registration that has finished its dialog initialization.
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (const TraceLine& line : fixture.TraceLines())
                if (line.processId != registration.Id() && line.text.find(L"DLG ### INIT DONE") != std::wstring::npos)
                    restarted = line.processId;
            return restarted != 0;
        },
        kWaitMs));
    // The whole log in order: the old tray registration is removed, the new one made, then the
    // normal start runs the tray without arguments.
    EXPECT_TRUE(WaitUntil([&] { return fixture.TrayRuns() == "/unregister\n/register\n(none)\n"; }, kWaitMs))
        << fixture.TrayRuns();
    EXPECT_FALSE(fixture.TraceHas(restarted, L"Register start..."));
    PostMessageW(FindProcessWindow(restarted, kDialogClass), WM_CLOSE, 0, 0);
    // Without a process handle there is no exit to wait for, so the last trace line of the stop
    // order serves as the sign of the end.
    EXPECT_TRUE(WaitUntil([&] { return fixture.TraceHas(restarted, L"EXE ### Unregister done"); }, kWaitMs));
}

TEST(AltivoStart, UnregisterRemovesTaskAndSettingsAndTracksOnlyOnce)
{
    AltivoFixture fixture;
    fixture.AddTestModule(L"Hivetidy");
    fixture.AddTestModule(L"Regscrub");
    // Registers first so that the task and the settings key exist, and their absence later is the
    // work of the unregister run.
    ASSERT_EQ(fixture.Start(L"Altivo.exe", L"/register").WaitForExit(), 0u);
    ASSERT_TRUE(TaskExists(fixture.TaskName()));
    ASSERT_TRUE(static_cast<bool>(OpenSettingsKey(fixture)));

    const ChildProcess first = fixture.Start(L"Altivo.exe", L"/unregister");
    EXPECT_EQ(first.WaitForExit(), 0u);
    ExpectInOrder(fixture.TraceOf(first.Id()), {L"Unregister start...", L"Unregister done."});
    // Only the registry compaction module's unregister hook runs.
    EXPECT_EQ(fixture.ReadText(L"submodules.log"), "Hivetidy unregister\nHivetidy destroyed\n");
    EXPECT_FALSE(TaskExists(fixture.TaskName()));
    EXPECT_FALSE(static_cast<bool>(OpenSettingsKey(fixture)));
    EXPECT_EQ(fixture.InstallValue(L"install", L"unregistered"), L"1");
    std::string calls = fixture.TrackerCalls();
    // With no PHASH set the two prefixes carry different labels, NO_PARTNER and NO_PHASH; with one
    // set, as in the register test, both carry that value.
    EXPECT_TRUE(Contains(calls, "T TrackEvent PROGRAM|UNREGISTER|NO_PARTNER|||0\n")) << calls;
    EXPECT_TRUE(Contains(calls, "K TrackEvent PROGRAM|UNREGISTER|NO_PHASH|||0\n")) << calls;

    // The other switch sign and capitals must be accepted as the same command.
    const ChildProcess second = fixture.Start(L"Altivo.exe", L"-UNREGISTER");
    EXPECT_EQ(second.WaitForExit(), 0u);
    EXPECT_TRUE(fixture.TraceHas(second.Id(), L"Unregister done."));
    calls = fixture.TrackerCalls();
    size_t events = 0;
    // The log covers both runs, so a second pair would raise the count to 4. The bars on both
    // sides keep REGISTER events and longer names from matching.
    for (size_t at = calls.find("|UNREGISTER|"); at != std::string::npos; at = calls.find("|UNREGISTER|", at + 1))
        ++events;
    EXPECT_EQ(events, 2u) << calls; // the first run's pair only
}

TEST(AltivoStart, TheUninstallAnswerIsTrackedAndGivenAsExitCode)
{
    REQUIRE_DISPLAY();
    struct Case
    {
        WORD button;
        DWORD exitCode;
        const char* label;
    };
    for (const Case& test : {Case{IDYES, 0, "UNINSTALL_YES"}, Case{IDNO, 1, "UNINSTALL_NO"}})
    {
        // A new installation for each answer, so the tracker log and the trace hold one dialog
        // only.
        AltivoFixture fixture;
        const ChildProcess altivo = fixture.Start(L"Altivo.exe", L"uninstall");
        const HWND question = WaitForMessageBox(altivo, L"Altivo test: uninstall " + fixture.RegKey() + L"?");
        ASSERT_NE(question, nullptr);
        PostMessageW(question, WM_COMMAND, test.button, 0);
        // The exit code carries the answer to the caller: 0 for Yes, 1 for No.
        EXPECT_EQ(altivo.WaitForExit(), test.exitCode) << test.label;
        EXPECT_TRUE(Contains(fixture.TrackerCalls(),
                             std::string("T TrackEvent PROGRAM|UNINSTALL_DIALOG|") + test.label + "|||0\n"));
        EXPECT_TRUE(fixture.TraceHas(altivo.Id(), L"Show uninstalldialog."));
    }
}
} // namespace
