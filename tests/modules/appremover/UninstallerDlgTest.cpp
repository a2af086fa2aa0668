// The uninstall dialog driven under the display with the real engine: copies
// of the installer probe as quiet and interactive uninstallers, the texts of
// the shipped Texts.ini, and the leftover rows' Delete on a held file; and a
// leftover row's name alone.
#include "modules/appremover/dialog/UninstallerDlg.h"
#include "modules/appremover/dialog/TrashFolderListItem.h"

#include "platform/Handles.h"
#include "tests/main/window/DialogScript.h"
#include "tests/modules/appremover/ProbePrograms.h"
#include "tests/modules/appremover/ShippedTexts.h"
#include "tests/platform/LayerTestSupport.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/PumpWait.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"
#include "tests/support/WaitFor.h"
#include "toolkit/SharedLibrary.h"
#include "toolkit/controls/ListScrollImages.h"
#include "toolkit/controls/ZoList.h"
#include "toolkit/controls/ZoMessageBox.h"
#include "toolkit/controls/ZoMessageBoxAnswer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>

using namespace appremover;
using ScanTest::Place;
using UninstallTest::Exists;

namespace
{

// Drives the uninstall dialog through whole modal runs, with probe programs registered as
// installed and a real engine working through its queue. Each test registers its programs, makes
// the product list, queues entries and opens the dialog; a script then acts from inside the modal
// loop and copies what it sees into locals, which are checked once DoModal has returned. Shown
// gives a control's text, or an empty string when its visible style is off, so one comparison
// covers both text and visibility. The last test builds leftover rows in a bare list, without
// dialog or engine.
std::wstring Shown(CZoCtrl& control)
{
    return (control.GetStyle() & WS_VISIBLE) != 0 ? std::wstring(control.GetText().GetString()) : std::wstring();
}

class UninstallerDialog : public UninstallTest::UninstallPrograms
{
  protected:
    // Not elevated, and the free space grows by 3 MiB with each measure after the first.
    UninstallerSystem System()
    {
        UninstallerSystem system;
        system.elevated = [] { return false; };
        system.fixedDrives = [] { return std::vector<std::wstring>{L"C:\\"}; };
        // The counter is raised after its value is used: the first measure gives 1,000,000,000
        // bytes, the second 3,145,728 more. Space therefore seems freed whatever the real disk
        // does. The lambda holds this, so the fixture must outlive the engine that gets the
        // system.
        system.freeBytes = [this](const std::wstring&) { return 1'000'000'000ull + 3 * 1024 * 1024 * measures++; };
        return system;
    }
    // Atomic, so that the count stays exact even if measures are taken on different threads.
    std::atomic<uint64_t> measures{0};
};
} // namespace

TEST_F(UninstallerDialog, ARunOfThreeQuietAndOneInteractiveUninstallerEndsWithTheirLeftovers)
{
    REQUIRE_DISPLAY();
    Program(Place::Machine64, L"Alpha", true);
    Program(Place::Machine64, L"Delta", false);
    Program(Place::Machine64, L"Beta", true);
    Program(Place::Machine64, L"Gamma", true);
    MakeProducts();
    // The engine gets a bare pointer to the products, so MakeProducts has to come first, and that
    // in turn after the programs are registered.
    CUninstaller engine(products.get(), System());
    // Delta, the interactive one, is queued second on purpose: the recorded starts below show it
    // moved behind the quiet ones, which keep their order among themselves.
    for (const wchar_t* name : {L"Alpha", L"Delta", L"Beta", L"Gamma"})
        ASSERT_TRUE(engine.Enqueue(Entry(name)));
    CUninstallerDlg dialog(&engine);
    dialog.SetTextSource(UninstallTest::ShippedText);

    std::wstring welcome;
    std::vector<std::wstring> steps;
    std::wstring manualText;
    std::wstring freed;
    int manualLeft = -1;
    bool welcomeHidden = false;
    std::vector<std::wstring> rows;
    bool lockedKeepsButtons = false;
    int boxes = 0;
    bool deletedHidesButtons = false;
    std::wstring deletedText;
    DialogScript script;
    // Runs while DoModal is pumping. Everything is captured by reference, so the locals above must
    // live until DoModal returns.
    script.Then([&](HWND window) {
        welcome = Shown(dialog.MainText());
        welcomeHidden = Shown(dialog.StepText()).empty() && Shown(dialog.FreedText()).empty() &&
                        Shown(dialog.ManualButton()).empty();
        ClickControl(window, CUninstallerDlg::kStartId);
        // Every step text the batch shows, seen after each message.
        (void)TestSupport::PumpEachUntil([&] {
            const std::wstring step = Shown(dialog.StepText());
            // Hidden or unchanged text is skipped, so a step that stays up for many messages is
            // noted once, and a step that came back later would show as an extra entry.
            if (!step.empty() && (steps.empty() || steps.back() != step))
                steps.push_back(step);
            return dialog.CurrentStage() == Stage::kManual;
        });
        manualText = Shown(dialog.MainText());
        // Read before the manual button is clicked, while Delta still waits; afterwards the count
        // would no longer tell that one was left.
        manualLeft = engine.CountManual();
        freed = Shown(dialog.FreedText());
        ClickControl(window, CUninstallerDlg::kManualId);
        (void)TestSupport::PumpUntil([&] { return dialog.CurrentStage() == Stage::kFinished; });
        // The folder names are copied out because the rows belong to the dialog's run, and the
        // checks come after it.
        for (CTrashFolderListItem* row : dialog.Rows())
            rows.push_back(row->Folder());
        // Rows 0 and 1 are indexed below, so any other count closes the dialog instead; the size
        // check after DoModal then reports it. The comma with void() lets the lambda return
        // nothing although PostMessageW yields a value.
        if (dialog.Rows().size() != 4)
            return PostMessageW(window, WM_CLOSE, 0, 0), void();

        // A held file keeps the first folder: the error box, and the row keeps its buttons.
        CTrashFolderListItem& held = *dialog.Rows()[0];
        // Sharing allows reading only. Without FILE_SHARE_DELETE, Windows refuses to delete or
        // move the file while this handle is open, which is what makes the row's Delete fail.
        // Folder() ends in a backslash, so the file name is simply appended. The handle stays open
        // until the script step ends.
        const UniqueHandle lock(CreateFileW((held.Folder() + L"settings.ini").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                            nullptr, OPEN_EXISTING, 0, nullptr));
        {
            // Confined to its own block, so it covers the failing Delete alone, and its count is
            // read before it goes away.
            CZoMessageBoxAnswer answer(CZoMessageBox::kResultButton1);
            SendClickCommand(held.GetSafeHwnd(), CTrashFolderListItem::kDeleteId);
            boxes = answer.Count();
        }
        lockedKeepsButtons =
            Exists(held.Folder()) && !Shown(held.DeleteButton()).empty() && !Shown(held.OpenButton()).empty();
        // A different row from the held one, so its folder can go although the lock is still in
        // place.
        CTrashFolderListItem& free = *dialog.Rows()[1];
        SendClickCommand(free.GetSafeHwnd(), CTrashFolderListItem::kDeleteId);
        deletedHidesButtons = !Exists(free.Folder()) && Shown(free.DeleteButton()).empty();
        deletedText = Shown(free.PathLabel());
        ClickControl(window, CUninstallerDlg::kStartId); // Done
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // Shows that the script step really ran; otherwise the values below would just be their
    // initial ones.
    EXPECT_EQ(script.Pending(), 0u);

    EXPECT_EQ(welcome, L"4 programs will be uninstalled.\n"
                       L"One of them asks you questions while it uninstalls; it comes last.\n"
                       L"3 programs are uninstalled first, without questions.\n\n"
                       L"Close your other programs, then press Start.");
    EXPECT_TRUE(welcomeHidden);
    // The total is the queue at opening: the interactive one counts too.
    EXPECT_EQ(steps,
              (std::vector<std::wstring>{L"Program 1 of 4", L"Program 2 of 4", L"Program 3 of 4", L"Program 4 of 4"}));
    EXPECT_EQ(manualText, L"The uninstaller of Delta App asks you questions. Press Start when you are ready.");
    EXPECT_EQ(manualLeft, 1);
    // Only the wording is compared, since the amount depends on how many measures the engine took.
    EXPECT_NE(freed.find(L"MB of disk space freed"), std::wstring::npos) << Utf8(freed);
    EXPECT_EQ(RecordedStarts(), (std::vector<std::wstring>{L"Alpha", L"Beta", L"Gamma", L"Delta"}));
    ASSERT_EQ(rows.size(), 4u);
    // Each folder must appear exactly once, with its closing backslash; the order of the rows is
    // left open.
    for (const wchar_t* name : {L"Alpha", L"Beta", L"Gamma", L"Delta"})
        EXPECT_EQ(std::count(rows.begin(), rows.end(), system.Path(std::wstring(L"AppData\\Roaming\\") + name) + L"\\"),
                  1)
            << Utf8(name);
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(lockedKeepsButtons);
    EXPECT_TRUE(deletedHidesButtons);
    EXPECT_EQ(deletedText, L"Moved to the recycle bin");
    EXPECT_EQ(engine.QueueCount(), 0);
}

TEST_F(UninstallerDialog, ClosingMidBatchLetsTheRunningUninstallerFinishAndStartsNothingMore)
{
    REQUIRE_DISPLAY();
    // Held until the dialog has closed: it must show the running uninstaller, never the next.
    const UninstallTest::ProbeHold hold(work);
    // The hold's argument goes to Slow alone, so Next would run through at once if it were ever
    // started.
    Program(Place::Machine64, L"Slow", true, hold.Argument());
    Program(Place::Machine64, L"Next", true);
    MakeProducts();
    CUninstaller engine(products.get(), System());
    ASSERT_TRUE(engine.Enqueue(Entry(L"Slow")));
    ASSERT_TRUE(engine.Enqueue(Entry(L"Next")));
    CUninstallerDlg dialog(&engine);
    dialog.SetTextSource(UninstallTest::ShippedText);
    std::wstring running;
    DialogScript script;
    script.Then([&](HWND window) {
        // The click only sets the batch going. Both the recorded start and the step text are
        // awaited, so the main text is read with the uninstaller running and the dialog already
        // showing it.
        ClickControl(window, CUninstallerDlg::kStartId);
        (void)TestSupport::PumpUntil([&] { return RecordedStarts().size() == 1 && !Shown(dialog.StepText()).empty(); });
        running = Shown(dialog.MainText());
        PostMessageW(window, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(running, L"Uninstalling Slow App ...");
    EXPECT_FALSE(engine.IsBatchRunning());
    // Closing also empties the queue: Next is dropped, not kept for a later run.
    EXPECT_EQ(engine.QueueCount(), 0);
    // Released only after the checks above, which therefore saw the dialog closed and the batch
    // ended with Slow still held.
    hold.Release();
    // The program's folder disappears when its uninstaller does its work, so this waits for Slow
    // to finish without the dialog.
    EXPECT_TRUE(TestSupport::WaitFor([&] { return !Exists(files.Path(L"Slow")); }));
    EXPECT_EQ(RecordedStarts(), std::vector<std::wstring>{L"Slow"});
    EXPECT_TRUE(Exists(files.Path(L"Next")));
}

TEST_F(UninstallerDialog, OnlyInteractiveUninstallersOpenWithoutWelcomeOnTheFirstOne)
{
    REQUIRE_DISPLAY();
    Program(Place::Machine64, L"First", false);
    Program(Place::Machine64, L"Second", false);
    MakeProducts();
    CUninstaller engine(products.get(), System());
    ASSERT_TRUE(engine.Enqueue(Entry(L"First")));
    ASSERT_TRUE(engine.Enqueue(Entry(L"Second")));
    CUninstallerDlg dialog(&engine);
    dialog.SetTextSource(UninstallTest::ShippedText);
    // Starts at -1 so that a script step that never ran cannot pass for a stage that was read.
    int stage = -1;
    std::wstring main;
    std::wstring step;
    bool startHidden = false;
    DialogScript script;
    script.Then([&](HWND window) {
        stage = dialog.CurrentStage();
        main = Shown(dialog.MainText());
        step = Shown(dialog.StepText());
        // One of the two buttons takes the other's place: with no quiet program queued, the manual
        // button is offered right from the opening.
        startHidden = Shown(dialog.StartButton()).empty() && !Shown(dialog.ManualButton()).empty();
        PostMessageW(window, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(stage, Stage::kManual);
    EXPECT_EQ(main, L"The uninstaller of First App asks you questions. Press Start when you are ready.");
    EXPECT_EQ(step, L"Program 1 of 2");
    EXPECT_TRUE(startHidden);
    // Opening on the manual stage starts nothing by itself; the first uninstaller waits for the
    // button, and closing here drops both entries.
    EXPECT_TRUE(RecordedStarts().empty());
    EXPECT_EQ(engine.QueueCount(), 0);
}

// A leftover of the user's own data names its program, one blank before the note that says so.
TEST(LeftoverRow, AFolderOfTheUsersDataSaysSoOneBlankAfterTheProgramsName)
{
    REQUIRE_DISPLAY();
    ASSERT_TRUE(InitSharedLibrary());
    {
        // This inner block makes the list, its parent window and the folder go away before
        // ShutdownSharedLibrary is called.
        const TestSupport::SandboxFolder folder;
        class Top : public CZoCtrl
        {
        };
        Top top;
        ASSERT_TRUE(top.CreateControl(WS_POPUP | WS_VISIBLE, RECT{0, 0, 500, 200}, nullptr, 0));
        CZoCtrl_ListCtrl list;
        ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 500, 200}, &top, 1, ListScrollImages()));
        for (const bool userData : {true, false})
        {
            // The verdict callback returns a default value, as only the name label is looked at
            // and no folder is judged or deleted.
            auto* row = new CTrashFolderListItem(
                folder.Path(), L"Alpha App", userData, [](const std::wstring&) { return LeftoverVerdict{}; },
                UninstallTest::ShippedText);
            ASSERT_TRUE(list.AddItem(row, CTrashFolderListItem::kClassName, true));
            EXPECT_EQ(std::wstring(row->NameLabel().GetText().GetString()),
                      userData ? L"Alpha App (your settings and data)" : L"Alpha App");
        }
    }
    ShutdownSharedLibrary();
}
