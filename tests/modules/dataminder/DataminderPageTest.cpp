// The data manager page under the display, with its module object of this
// process on a fixture partition and a scripted product machine: the check it
// asks for, the content and list it builds at the check's end, the category,
// the partition choice that never waits, and deletes through the dialog
// (recycled into a fixture bin) with their failures and the close box.
#include "modules/dataminder/module/DataminderGuiModule.h"
#include "modules/dataminder/page/DataminderCtrl.h"

#include "framework/include/ModuleTypes.h"
#include "platform/MessagePump.h"
#include "tests/framework/gui_module/HeadTestSupport.h"
#include "tests/main/window/DialogScript.h"
#include "tests/modules/dataminder/ScanTree.h"
#include "tests/support/PumpWait.h"
#include "tests/toolkit/ToolkitTestSupport.h"
#include "toolkit/SharedLibrary.h"
#include "toolkit/controls/ZoMessageBox.h"
#include "toolkit/controls/ZoMessageBoxAnswer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

using namespace dataminder;
using namespace DataminderTest;

namespace
{
constexpr uint64_t kMiB = 1024 * 1024;
constexpr int kSubModule = 1;

bool Shown(CWnd& control)
{
    return control.GetSafeHwnd() && (control.GetStyle() & WS_VISIBLE) != 0;
}

bool Enabled(CWnd& control)
{
    return control.GetSafeHwnd() && ::IsWindowEnabled(control.GetSafeHwnd());
}

using TestSupport::PumpUntil;

// The scripted machine that counts the checks asked of it and lets hosts go.
class CheckingMachine : public ScriptedMachine
{
  public:
    int Check(int, int, int) override
    {
        ++checks;
        return 1;
    }
    void RemoveProductHost(CNorviProductHost* host) override { std::erase(hosts, host); }
    bool IsProductBusy(int) override { return busy; }
    int checks = 0;
    std::atomic<bool> busy{false};
};

class Parent : public CZoCtrl
{
  public:
    Parent() { created = CreateControl(WS_POPUP | WS_VISIBLE, RECT{0, 0, 900, 700}, nullptr, 0); }
    bool created = false;
};

class DataminderPage : public testing::Test
{
  protected:
    DataminderPage() : m_first(kFixtureRoot), m_second(kFixtureRoot), m_bin(kFixtureRoot) {}

    void SetUp() override
    {
        ASSERT_TRUE(InitSharedLibrary());
        // Partition 0: videos, photos, music and downloads around the slider's 500 MiB start.
        ASSERT_TRUE(SizedFile(m_first.Path(L"Videos\\a.mkv"), 600 * kMiB));
        ASSERT_TRUE(SizedFile(m_first.Path(L"Videos\\b.mkv"), 550 * kMiB));
        ASSERT_TRUE(SizedFile(m_first.Path(L"Clips\\c.mkv"), 520 * kMiB));
        ASSERT_TRUE(SizedFile(m_first.Path(L"Locked\\locked.mkv"), 800 * kMiB));
        for (const wchar_t* name : {L"1.jpg", L"2.jpg", L"3.jpg"})
            ASSERT_TRUE(SizedFile(m_first.Path(std::wstring(L"Photos\\") + name), 200 * kMiB));
        ASSERT_TRUE(SizedFile(m_first.Path(L"Music\\d.mp3"), 600 * kMiB));
        // Other by the tie: its large video is never listed under Videos.
        ASSERT_TRUE(SizedFile(m_first.Path(L"Downloads\\e.iso"), 700 * kMiB));
        ASSERT_TRUE(SizedFile(m_first.Path(L"Downloads\\f.mkv"), 600 * kMiB));
        // Partition 1: one video folder.
        ASSERT_TRUE(SizedFile(m_second.Path(L"Films\\g.mkv"), 900 * kMiB));

        ModuleSeams seams;
        const std::wstring first = m_first.Path();
        const std::wstring second = m_second.Path();
        seams.scanner.partitions = [this, first, second] {
            // Tests hold a scan here to show what runs while it does.
            inPartitions = true;
            gateTimedOut = gateTimedOut || WaitForSingleObject(m_gate, TestSupport::kHangGuardMs) != WAIT_OBJECT_0;
            inPartitions = false;
            return std::vector<PartitionSpace>{{first, 4'000'000'000, 3'000'000'000},
                                               {second, 2'000'000'000, 1'000'000'000}};
        };
        seams.scanner.excludedFolders = [] { return std::vector<std::wstring>{}; };
        seams.scanner.recycle = [this](const std::wstring& path) {
            if (path.find(L"locked") != std::wstring::npos)
                return false;
            recycled.push_back(path);
            return MoveFileExW(path.c_str(), m_bin.Path(std::to_wstring(recycled.size())).c_str(), 0) != FALSE;
        };
        seams.scanner.track = [](const std::wstring&, const std::wstring&) {};
        module = new CDataminderGuiModule(seams);
        module->AddRef();
        machine.subModuleState = ModuleState::kChecked;
    }

    void TearDown() override
    {
        page.reset();
        parent.reset();
        if (module != nullptr)
            module->Release();
        CloseHandle(m_gate);
        ShutdownSharedLibrary();
    }

    // Hidden and shown again, as the main window does when the details open once more.
    void ShowAgain()
    {
        page->ShowWindow(SW_HIDE);
        page->ShowWindow(SW_SHOW);
    }

    bool Listed(const std::wstring& line)
    {
        const std::vector<std::wstring> lines = Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    void CreatePage()
    {
        parent = std::make_unique<Parent>();
        ASSERT_TRUE(parent->created);
        page = std::make_unique<CDataminderCtrl>(module, &module->GetScanner());
        page->m_productMachine = &machine;
        page->m_productIndex = 0;
        page->m_subModuleIndex = kSubModule;
        page->OnHostAssigned();
        ASSERT_TRUE(page->CreateControl(WS_CHILD, RECT{0, 0, 900, 700}, parent.get(), 5));
        page->ShowWindow(SW_SHOW);
    }

    // What the machine does for the page's check: the module's own, then the end to every host.
    void RunCheck(int partition)
    {
        module->ExecuteCheck(nullptr, 0, partition);
        ASSERT_EQ(module->GetState(), ModuleState::kChecked);
        for (CNorviProductHost* host : std::vector<CNorviProductHost*>(machine.hosts))
            host->OnCheckEnd(nullptr, kSubModule);
    }

    void ShowContent()
    {
        CreatePage();
        ASSERT_TRUE(PumpUntil([&] { return machine.checks == 1; }));
        RunCheck(0);
        ASSERT_TRUE(PumpUntil([&] { return page->IsContentBuilt() && page->VisibleRowCount() > 0; }));
    }

    // The list as folder names and file names, in order.
    std::vector<std::wstring> Lines()
    {
        std::vector<std::wstring> lines;
        for (const RowRef& row : page->Rows())
        {
            const FolderRecord* folder = module->GetScanner().GetFolder(static_cast<uint32_t>(row.folder));
            lines.push_back(row.file < 0 ? folder->name : L"  " + folder->files[static_cast<size_t>(row.file)].name);
        }
        return lines;
    }

    TestSupport::SandboxFolder m_first;
    TestSupport::SandboxFolder m_second;
    TestSupport::SandboxFolder m_bin;
    CDataminderGuiModule* module = nullptr;
    CheckingMachine machine;
    std::unique_ptr<Parent> parent;
    std::unique_ptr<CDataminderCtrl> page;
    std::vector<std::wstring> recycled;
    HANDLE m_gate = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    std::atomic<bool> inPartitions{false};
    std::atomic<bool> gateTimedOut{false};
};
} // namespace

TEST_F(DataminderPage, ItAsksForTheCheckThenBuildsTheListAtTheCheckEnd)
{
    REQUIRE_DISPLAY();
    CreatePage();
    EXPECT_TRUE(Shown(page->CheckingLabel(0)));
    EXPECT_TRUE(Shown(page->CheckingLabel(1)));
    EXPECT_FALSE(page->IsContentBuilt());
    ASSERT_TRUE(PumpUntil([&] { return machine.checks == 1; })) << "the first poll asks for the check";

    RunCheck(0);
    ASSERT_TRUE(PumpUntil([&] { return page->IsContentBuilt(); }));
    EXPECT_FALSE(Shown(page->CheckingLabel(0)));
    EXPECT_TRUE(Enabled(page->CategoryButton(kGroupVideo)));
    EXPECT_EQ(page->Chooser().GetSafeHwnd() != nullptr, true);

    // Other at 500 MiB: the downloads folder with its iso, not its video.
    EXPECT_EQ(Lines(), (std::vector<std::wstring>{L"Downloads", L"  e.iso"}));
    SendClickCommand(page->GetSafeHwnd(), CDataminderCtrl::kFirstCategoryId + kGroupVideo);
    EXPECT_EQ(Lines(), (std::vector<std::wstring>{L"Videos", L"  a.mkv", L"  b.mkv", L"Locked", L"  locked.mkv",
                                                  L"Clips", L"  c.mkv"}));
    const int refilters = page->RefilterCount();
    SendClickCommand(page->GetSafeHwnd(), CDataminderCtrl::kFirstCategoryId + kGroupVideo);
    EXPECT_EQ(page->RefilterCount(), refilters) << "the selected category again does not refilter";

    // The virtual list: rows of 35 pixels made as they fit, bound in order, the connector on.
    ASSERT_GE(page->VisibleRowCount(), 7u);
    const ZoScrollInfo scroll = page->ScrollBar().GetScrollInfo();
    EXPECT_EQ(scroll.range, 8u);
    EXPECT_EQ(scroll.page, page->VisibleRowCount());
    CDataminderListItemCtrl* folderRow = page->RowControl(0);
    CDataminderListItemCtrl* lastFile = page->RowControl(2);
    ASSERT_NE(folderRow, nullptr);
    EXPECT_EQ(folderRow->GetHeight(), 35);
    EXPECT_FALSE(folderRow->IsFileRow());
    EXPECT_TRUE(folderRow->Continues());
    EXPECT_TRUE(Shown(folderRow->OpenButton()));
    EXPECT_TRUE(lastFile->IsFileRow());
    EXPECT_FALSE(lastFile->Continues()) << "the folder's last file ends its connector";
    EXPECT_FALSE(Shown(lastFile->OpenButton()));
    EXPECT_FALSE(Shown(page->RowControl(7)->NameLabel())) << "a control past the list is cleared";

    // The slider's start and a release on another size refilter once.
    EXPECT_EQ(page->MinimumSize(), 500 * kMiB);
    page->Slider().SetPosition(27, true); // 540 MiB: Clips (520 MiB) drops out
    EXPECT_EQ(page->MinimumSize(), 540 * kMiB);
    EXPECT_EQ(Lines(), (std::vector<std::wstring>{L"Videos", L"  a.mkv", L"  b.mkv", L"Locked", L"  locked.mkv"}));
    const int afterSlider = page->RefilterCount();
    page->Slider().SetPosition(27, true);
    EXPECT_EQ(page->RefilterCount(), afterSlider);

    // Nothing of a category at that size: the no-elements label.
    page->Slider().SetPosition(50, true); // 1 GiB
    SendClickCommand(page->GetSafeHwnd(), CDataminderCtrl::kFirstCategoryId + kGroupPhoto);
    EXPECT_TRUE(page->Rows().empty());
    EXPECT_TRUE(Shown(page->NoElementsLabel()));
}

TEST_F(DataminderPage, TheButtonPicturesStandUnderTheirHeadingsAndALongRootWidensTheChooser)
{
    REQUIRE_DISPLAY();
    ShowContent();
    SendClickCommand(page->GetSafeHwnd(), CDataminderCtrl::kFirstCategoryId + kGroupVideo);
    const auto place = [](CWnd& control) {
        RECT rect{};
        ::GetWindowRect(control.GetSafeHwnd(), &rect);
        return rect;
    };
    const auto middle = [&](CWnd& control) {
        const RECT rect = place(control);
        return (rect.left + rect.right) / 2;
    };
    CDataminderListItemCtrl* folderRow = page->RowControl(0);
    ASSERT_NE(folderRow, nullptr);
    ASSERT_FALSE(folderRow->IsFileRow());
    for (CZoCtrl_Button* button : {&folderRow->OpenButton(), &folderRow->DeleteButton()})
    {
        EXPECT_EQ(button->GetWidth(), button->GetStateImageWidth()) << "a picture button is its picture's size";
        EXPECT_EQ(button->GetHeight(), button->GetStateImageHeight());
    }
    EXPECT_NEAR(middle(folderRow->OpenButton()), middle(page->OpenHeading()), 1);
    EXPECT_NEAR(middle(folderRow->DeleteButton()), middle(page->DeleteHeading()), 1);

    // The fixture's partitions are folders with long paths: the chooser grows to the left, towards the
    // slider but not over it, and its caption goes with it; the arrow shows its picture.
    const RECT chooser = place(page->Chooser());
    const RECT pageRect = place(*page);
    EXPECT_GT(chooser.right - chooser.left, 180);
    EXPECT_EQ(chooser.right, pageRect.right - 30);
    EXPECT_GT(chooser.left, place(page->Slider()).right);
    EXPECT_EQ(place(page->PartitionCaption()).left, chooser.left);
    EXPECT_GT(page->Chooser().GetArrowButton()->GetStateImageWidth(), 0);
}

TEST_F(DataminderPage, TheScannerReportsToThePageOnlyWhileItLives)
{
    REQUIRE_DISPLAY();
    CreatePage();
    ASSERT_TRUE(PumpUntil([&] { return machine.checks == 1; }));
    // Run on this thread, the check leaves the scanner's reports waiting in its queue, for the page's window.
    module->ExecuteCheck(nullptr, 0, 0);
    MSG posted{};
    EXPECT_TRUE(PeekMessageW(&posted, page->GetSafeHwnd(), CDataminderCtrl::kScanProgress,
                             CDataminderCtrl::kScanProgress, PM_NOREMOVE));

    // Gone, the page is no longer the scanner's listener: a new scan runs to its end without it.
    page.reset();
    module->GetScanner().RequestRefresh();
    module->ExecuteCheck(nullptr, 0, 0);
    EXPECT_EQ(module->GetState(), ModuleState::kChecked);
    EXPECT_TRUE(module->GetScanner().IsScanned(0));
}

TEST_F(DataminderPage, AnUnscannedPartitionDisablesTheToolsAndAsksForItsCheckWithoutWaiting)
{
    REQUIRE_DISPLAY();
    ShowContent();
    page->OnPartitionChosen(1);
    EXPECT_FALSE(Enabled(page->CategoryButton(kGroupVideo)));
    EXPECT_TRUE(Shown(page->CheckingLabel(0)));
    ASSERT_TRUE(PumpUntil([&] { return machine.checks == 2; }));

    // While the check runs another choice cancels it and returns at once; posted messages go on.
    machine.subModuleState = ModuleState::kChecking;
    page->OnPartitionChosen(1);
    EXPECT_EQ(machine.cancels, 1);
    page->PostMessage(CZoCtrl_ComboBox::kItemChosen); // handled at once, no wait behind the check
    PumpPendingMessages();

    machine.subModuleState = ModuleState::kChecked;
    RunCheck(1);
    ASSERT_TRUE(PumpUntil([&] { return Enabled(page->CategoryButton(kGroupVideo)); }));
    SendClickCommand(page->GetSafeHwnd(), CDataminderCtrl::kFirstCategoryId + kGroupVideo);
    EXPECT_EQ(Lines(), (std::vector<std::wstring>{L"Films", L"  g.mkv"}));
    EXPECT_EQ(page->PartitionBar().Figures().total, 2'000'000'000u);
}

TEST_F(DataminderPage, DeletingAFolderThroughTheDialogRemovesItsRowsAndGrowsTheFreeSpace)
{
    REQUIRE_DISPLAY();
    ShowContent();
    SendClickCommand(page->GetSafeHwnd(), CDataminderCtrl::kFirstCategoryId + kGroupVideo);
    const uint64_t freeBefore = page->PartitionBar().Figures().free;
    const CString freeText = page->PartitionBar().ValueLabel(kBarFree).GetText();

    bool folderForm = false;
    DialogScript script;
    script.Then([&](HWND dialog) {
        folderForm = page->DeleteDialog()->IsFolderForm();
        ClickControl(dialog, CDataManagerDeleteDlg::kDeleteId);
    });
    SendClickCommand(page->RowControl(0)->GetSafeHwnd(), CDataminderListItemCtrl::kDeleteId);
    EXPECT_TRUE(folderForm);
    EXPECT_EQ(recycled.size(), 2u);
    EXPECT_EQ(Lines(), (std::vector<std::wstring>{L"Locked", L"  locked.mkv", L"Clips", L"  c.mkv"}));
    EXPECT_EQ(page->PartitionBar().Figures().free, freeBefore + 1150 * kMiB);
    EXPECT_NE(page->PartitionBar().ValueLabel(kBarFree).GetText(), freeText);

    // A file the bin refuses: the message names it and the row stays.
    CZoMessageBoxAnswer answer(CZoMessageBox::kResultButton1);
    script.Then([&](HWND dialog) { ClickControl(dialog, CDataManagerDeleteDlg::kDeleteId); });
    SendClickCommand(page->RowControl(1)->GetSafeHwnd(), CDataminderListItemCtrl::kDeleteId);
    EXPECT_EQ(answer.Count(), 1);
    EXPECT_EQ(Lines(), (std::vector<std::wstring>{L"Locked", L"  locked.mkv", L"Clips", L"  c.mkv"}));
    EXPECT_EQ(recycled.size(), 2u);
}

TEST_F(DataminderPage, TheCloseBoxDeletesNothingAndACountOfZeroDisablesGroupAndSize)
{
    REQUIRE_DISPLAY();
    ShowContent();
    SendClickCommand(page->GetSafeHwnd(), CDataminderCtrl::kFirstCategoryId + kGroupPhoto);
    page->Slider().SetPosition(0, true); // 10 MiB: the photos folder and its three photos
    ASSERT_EQ(Lines(), (std::vector<std::wstring>{L"Photos", L"  1.jpg", L"  2.jpg", L"  3.jpg"}));
    page->Slider().SetPosition(25, true); // 500 MiB: the folder (600 MiB) stays, its photos do not
    ASSERT_EQ(Lines(), (std::vector<std::wstring>{L"Photos"}));

    bool groupEnabled = true;
    uint32_t count = 99;
    RECT client{};
    DialogScript script;
    script.Then([&](HWND dialog) {
        groupEnabled = IsWindowEnabled(GetDlgItem(dialog, CDataManagerDeleteDlg::kGroupAndSizeId)) != FALSE;
        count = page->DeleteDialog()->GroupAndSizeCount();
        GetClientRect(dialog, &client);
        PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    });
    SendClickCommand(page->RowControl(0)->GetSafeHwnd(), CDataminderListItemCtrl::kDeleteId);
    EXPECT_FALSE(groupEnabled);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(client.right, 660);
    EXPECT_EQ(client.bottom, 200);
    EXPECT_TRUE(recycled.empty());
    EXPECT_EQ(Lines(), (std::vector<std::wstring>{L"Photos"}));
}

TEST_F(DataminderPage, TheFileFormHasTwoButtonsWithCancelOnTheRight)
{
    REQUIRE_DISPLAY();
    ShowContent();
    SendClickCommand(page->GetSafeHwnd(), CDataminderCtrl::kFirstCategoryId + kGroupVideo);
    ASSERT_TRUE(page->RowControl(1)->IsFileRow());

    RECT client{};
    RECT remove{};
    RECT cancel{};
    bool thirdShown = true;
    DialogScript script;
    script.Then([&](HWND dialog) {
        GetClientRect(dialog, &client);
        GetWindowRect(GetDlgItem(dialog, CDataManagerDeleteDlg::kDeleteId), &remove);
        GetWindowRect(GetDlgItem(dialog, CDataManagerDeleteDlg::kCancelId), &cancel);
        thirdShown = IsWindowVisible(GetDlgItem(dialog, CDataManagerDeleteDlg::kGroupAndSizeId)) != FALSE;
        ClickControl(dialog, CDataManagerDeleteDlg::kCancelId);
    });
    SendClickCommand(page->RowControl(1)->GetSafeHwnd(), CDataminderListItemCtrl::kDeleteId);
    EXPECT_EQ(client.right, 660);
    EXPECT_EQ(client.bottom, 170);
    EXPECT_FALSE(thirdShown);
    EXPECT_EQ(remove.top, cancel.top);
    EXPECT_LT(remove.right, cancel.left);
    EXPECT_TRUE(recycled.empty());

    // The mouse passing over a row's delete button is no click.
    DialogScript passing;
    passing.Then([&](HWND dialog) { PostMessageW(dialog, WM_CLOSE, 0, 0); });
    ::SendMessageW(page->RowControl(0)->GetSafeHwnd(), WM_COMMAND,
                   MAKEWPARAM(CDataminderListItemCtrl::kDeleteId, CZoCtrl_Button::kNotifyMove), 0);
    EXPECT_EQ(passing.Pending(), 1u);

    // While the module checks, a row's delete opens nothing: the scanner's data is busy.
    machine.subModuleState = ModuleState::kChecking;
    DialogScript none;
    none.Then([&](HWND dialog) { PostMessageW(dialog, WM_CLOSE, 0, 0); });
    page->DeleteRow(0, -1);
    EXPECT_EQ(none.Pending(), 1u);
}

TEST_F(DataminderPage, ShownAgainItAsksForNothingUntilTheCheckRowAsksForANewScan)
{
    REQUIRE_DISPLAY();
    ShowContent();
    EXPECT_TRUE(machine.shownOnce);
    ShowAgain();
    TestSupport::PumpFor(400);
    EXPECT_EQ(machine.checks, 1) << "a page already shown asks for no check of its own";
    EXPECT_FALSE(page->IsRescanning());
    EXPECT_TRUE(Enabled(page->CategoryButton(kGroupVideo)));

    // The check row's new scan forgot the mark; meanwhile a video arrived.
    ASSERT_TRUE(SizedFile(m_first.Path(L"Videos\\new.mkv"), 700 * kMiB));
    machine.shownOnce = false;
    ShowAgain();
    EXPECT_TRUE(machine.shownOnce);
    EXPECT_TRUE(page->IsRescanning());
    EXPECT_TRUE(module->GetScanner().IsRefreshPending());
    for (int32_t category = 0; category < static_cast<int32_t>(kGroupCount); ++category)
        EXPECT_FALSE(Enabled(page->CategoryButton(category)));
    EXPECT_FALSE(Enabled(page->Slider()));
    EXPECT_FALSE(Enabled(page->Chooser()));
    EXPECT_FALSE(Shown(page->CheckingLabel(0)));
    EXPECT_FALSE(Shown(page->CheckingLabel(1)));
    ASSERT_TRUE(PumpUntil([&] { return machine.checks == 2; }));

    RunCheck(0);
    ASSERT_TRUE(PumpUntil([&] { return !page->IsRescanning() && Enabled(page->CategoryButton(kGroupVideo)); }))
        << "checks asked: " << machine.checks;
    EXPECT_FALSE(module->GetScanner().IsRefreshPending());
    SendClickCommand(page->GetSafeHwnd(), CDataminderCtrl::kFirstCategoryId + kGroupVideo);
    EXPECT_TRUE(Listed(L"  new.mkv")) << "the list is made again from the new scan";
    EXPECT_TRUE(Listed(L"  a.mkv"));
}

TEST_F(DataminderPage, ANewScanAskedWhileAScanRunsNeverWaitsAndIsDoneByTheNextCheck)
{
    REQUIRE_DISPLAY();
    ShowContent();
    ResetEvent(m_gate);
    machine.shownOnce = false;
    ShowAgain();
    ASSERT_TRUE(PumpUntil([&] { return machine.checks == 2; }));
    // The machine's check: its scan forgets the results, then stays in the partition list.
    machine.busy = true;
    machine.subModuleState = ModuleState::kChecking;
    std::thread check([&] { module->ExecuteCheck(nullptr, 0, 0); });
    ASSERT_TRUE(PumpUntil([&] { return inPartitions.load(); }));

    // Another new scan from the check row while that one runs: showing returns at once.
    machine.shownOnce = false;
    ShowAgain();
    EXPECT_TRUE(inPartitions) << "the page waited for the running scan";
    EXPECT_TRUE(module->GetScanner().IsRefreshPending());
    SetEvent(m_gate);
    check.join();
    EXPECT_FALSE(gateTimedOut);
    TestSupport::PumpFor(300);
    EXPECT_EQ(machine.checks, 2) << "no check is asked while the product is busy with this one";
    machine.busy = false;
    machine.subModuleState = ModuleState::kChecked;

    // That check ended before the newer request: the page asks for one more instead of listing.
    for (CNorviProductHost* host : std::vector<CNorviProductHost*>(machine.hosts))
        host->OnCheckEnd(nullptr, kSubModule);
    ASSERT_TRUE(PumpUntil([&] { return machine.checks == 3; }));
    EXPECT_TRUE(page->IsRescanning());
    RunCheck(0);
    ASSERT_TRUE(PumpUntil([&] { return !page->IsRescanning() && Enabled(page->CategoryButton(kGroupVideo)); }));
    EXPECT_FALSE(module->GetScanner().IsRefreshPending());
    EXPECT_TRUE(Listed(L"Downloads"));
}
