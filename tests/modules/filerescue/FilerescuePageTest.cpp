// The undelete page under the display, with its module object of this process
// on the recovery engine's stand-in and a scripted product machine whose
// resolve runs the module's restore on a thread, as the real one does. The
// person (folder choice, error boxes) and the volumes answer through the
// page's seams; restore targets lie in sandboxes on drive C.
#include "modules/filerescue/module/FilerescueCheckModule.h"
#include "modules/filerescue/page/FilerescueCtrl.h"

#include "foundation/paths/LocalizedTexts.h"
#include "framework/include/ModuleTypes.h"
#include "platform/MessagePump.h"
#include "tests/framework/gui_module/HeadTestSupport.h"
#include "tests/main/window/DialogScript.h"
#include "tests/modules/filerescue/EngineFixture.h"
#include "tests/support/PumpWait.h"
#include "tests/support/SandboxFolder.h"
#include "tests/toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

using namespace filerescue;

namespace
{
constexpr int kProduct = 0;
// Not 0, so that it differs from the product's index and a mix-up of the two shows.
constexpr int kSubModule = 1;

// Looks at the control's own style bit and not at IsWindowVisible, so a hidden parent does not
// change the answer. A control without a window counts as not shown.
bool Shown(CWnd& control)
{
    return control.GetSafeHwnd() && (control.GetStyle() & WS_VISIBLE) != 0;
}

bool Enabled(CWnd& control)
{
    return control.GetSafeHwnd() && ::IsWindowEnabled(control.GetSafeHwnd());
}

using TestSupport::PumpUntil;

// S: holds photos, a video and a document; T: a photo and a film whose second chunk cannot be read.
std::string Fixture(const std::string& photoName = "bear.jpg")
{
    // With the 30 camera pictures S: holds 32 photos, more than fit on the page, which the
    // scrolling tests need. The photo name is a parameter so that a second check can find a
    // different file.
    std::string text = "volume | S:\\ | NTFS | 4096\n"
                       "file | Photos\\beach.jpg | 1 | 0 | 0 | :3000:\n"
                       "file | Photos\\" +
                       photoName +
                       " | 1 | 0 | 0 | :2000:\n"
                       "file | Videos\\clip.mp4 | 1 | 0 | 0 | :5000:\n"
                       "file | Docs\\report.txt | 1 | 0 | 0 | :100:\n";
    for (int i = 0; i < 30; ++i)
        text += "file | Camera\\img" + std::to_string(100 + i) + ".jpg | 1 | 0 | 0 | :10:\n";
    // The film's 2500000 bytes take three chunks of 256 clusters, of which the second fails;
    // cat.png fits into one cluster.
    text += "volume | T:\\ | NTFS | 4096\n"
            "fault | readfail | 2\n"
            "file | Films\\movie.mkv | 1 | 0 | 0 | :2500000:\n"
            "file | Pictures\\cat.png | 1 | 0 | 0 | :4000:\n";
    return text;
}

// Compares the upper-cased drive root, so "s:\restored" and "S:\" are the same volume. Sandboxes
// on C: get their real identity and so never match a fixture drive.
std::wstring IdentityOf(const std::wstring& path)
{
    const std::wstring root = UpperText(path.substr(0, 3));
    if (root == L"S:\\")
        return L"vol-s";
    if (root == L"T:\\")
        return L"vol-t";
    return VolumeIdentityOf(path);
}

// The scripted machine: it counts the checks asked of it, runs the module's
// restore on a thread for a resolve (held at a gate when the test wants), and
// passes a cancel on to the module.
class RestoringMachine : public ScriptedMachine
{
  public:
    ~RestoringMachine() { Join(); }

    int Check(int, int, int) override
    {
        // Only counted: the test runs the check itself with RunCheck and so decides when, and
        // whether, it ends.
        ++checks;
        return 1;
    }
    int Resolve(int product, int subModule) override
    {
        ScriptedMachine::Resolve(product, subModule);
        // A thread object must not be assigned to while joinable; an earlier restore is therefore
        // waited for.
        if (m_worker.joinable())
            m_worker.join();
        m_worker = std::thread([this] {
            // The wait is on the worker thread, so the page and its dialog go on handling messages
            // while the restore is held.
            WaitForSingleObject(gate, INFINITE);
            module->ExecuteResolve(kDefaultRunFlags);
        });
        return 1;
    }
    void Cancel(int product) override
    {
        ScriptedMachine::Cancel(product);
        module->Cancel(true);
    }
    // Keeps a page that is gone out of the list RunCheck walks.
    void RemoveProductHost(CNorviProductHost* host) override { std::erase(hosts, host); }
    void Join()
    {
        // Opened before the join, because a worker still held at the gate would never end and the
        // join would hang.
        SetEvent(gate);
        if (m_worker.joinable())
            m_worker.join();
    }

    CFilerescueCheckModule* module = nullptr;
    // Manual reset and open from the start: a restore runs straight through unless a test closes
    // the gate with ResetEvent, and once opened the gate stays open.
    HANDLE gate = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    int checks = 0;

  private:
    std::thread m_worker;
};

class Parent : public CZoCtrl
{
  public:
    // A constructor cannot use the fatal assertions, so the outcome is kept in a flag that
    // CreatePage asserts.
    Parent() { created = CreateControl(WS_POPUP | WS_VISIBLE, RECT{0, 0, 900, 700}, nullptr, 0); }
    bool created = false;
};

class FilerescuePage : public testing::Test
{
  protected:
    // The fixture is in place before SetUp makes the module that will use the engine.
    FilerescuePage() : m_engine(std::make_unique<EngineFixture>(L"page", Fixture())) {}

    void SetUp() override
    {
        ASSERT_TRUE(InitSharedLibrary());
        ModuleSeams seams;
        seams.enginePath = EngineFixture::EnginePath();
        seams.isElevated = [] { return true; };
        // Clearing the drive roots keeps the machine's real recycle bins out of the lists, whose
        // names the tests compare exactly.
        seams.binPlaces = [] {
            BinPlaces places = BinPlaces::OfThisProcess();
            places.driveRoots.clear();
            return places;
        };
        seams.volumeIdentity = IdentityOf;
        // The test holds a reference of its own, given back in TearDown after the page is gone, as
        // page and machine both work with this pointer.
        module = new CFilerescueCheckModule(seams);
        module->AddRef();
        machine.module = module;
        machine.subModuleState = ModuleState::kChecked;
    }

    void TearDown() override
    {
        // The order matters: the worker still uses the module and may report to the page, so it
        // ends first; then the page goes before its parent window, and the module after both.
        machine.Join();
        page.reset();
        parent.reset();
        // Null when SetUp stopped at its first assertion.
        if (module != nullptr)
            module->Release();
        CloseHandle(machine.gate);
        ShutdownSharedLibrary();
    }

    // Lets the fixture answer for the person and the drives. The lambdas keep a pointer to the
    // fixture, which is sound because TearDown drops the page first.
    PageSeams Seams()
    {
        PageSeams seams;
        seams.chooseFolder = [this](HWND, const std::wstring&) {
            ++folderDialogs;
            // With no answer left the choice counts as cancelled, so a page that asks again
            // unexpectedly comes to an end instead of looping.
            if (answers.empty())
                return std::wstring();
            const std::wstring answer = answers.front();
            answers.pop_front();
            return answer;
        };
        // Collects the text instead of showing a box, which would block the test.
        seams.showError = [this](HWND, const std::wstring& text, const std::wstring&) { boxes.push_back(text); };
        seams.volumeIdentity = IdentityOf;
        seams.freeBytes = [this](const std::wstring& folder) {
            const auto found = freeSpace.find(folder);
            // Folders a test does not mention have 2^40 bytes free. The lookup is by the exact
            // text, so freeSpace and answers must hold the same path.
            return found != freeSpace.end() ? found->second : uint64_t{1} << 40;
        };
        seams.openFolder = [this](const std::wstring& folder) { opened.push_back(folder); };
        return seams;
    }

    void CreatePage()
    {
        parent = std::make_unique<Parent>();
        ASSERT_TRUE(parent->created);
        page = std::make_unique<CFilerescueCtrl>(module, Seams());
        // The host fields are filled before OnHostAssigned, and the window is made and shown only
        // after that. Showing it is what leads to the page's first request for a check.
        page->m_productMachine = &machine;
        page->m_productIndex = kProduct;
        page->m_subModuleIndex = kSubModule;
        page->OnHostAssigned();
        ASSERT_TRUE(page->CreateControl(WS_CHILD, RECT{0, 0, 900, 700}, parent.get(), 5));
        page->ShowWindow(SW_SHOW);
    }

    // What the machine does for the page's check: the module's own, then the end to every host.
    void RunCheck(int subModule = kSubModule)
    {
        module->ExecuteCheck(nullptr, 0, kDefaultRunFlags);
        ASSERT_EQ(module->GetState(), ModuleState::kChecked);
        // A copy, because a host may take itself out of the machine's list during the call.
        for (CNorviProductHost* host : std::vector<CNorviProductHost*>(machine.hosts))
            host->OnCheckEnd(nullptr, subModule);
    }

    void ShowResults()
    {
        CreatePage();
        // The page asks for its check by polling, so messages are pumped until exactly one request
        // has arrived; only then is the check run.
        ASSERT_TRUE(PumpUntil([&] { return machine.checks == 1; }));
        RunCheck();
        ASSERT_TRUE(PumpUntil([&] { return page->ResultsShown(); }));
    }

    // The listed items' names, in order.
    std::vector<std::wstring> Listed()
    {
        // The listed numbers are positions in Items(), not rows, and are looked up there one by
        // one.
        std::vector<std::wstring> names;
        for (const int index : page->ListedIndices())
            names.push_back(page->Items()[static_cast<size_t>(index)]->Name());
        return names;
    }

    // Clicks the check box of the row showing the item of that name (scrolled into view).
    void CheckItem(const std::wstring& name)
    {
        const std::vector<int>& listed = page->ListedIndices();
        const auto found = std::find_if(listed.begin(), listed.end(), [&](int index) {
            return page->Items()[static_cast<size_t>(index)]->Name() == name;
        });
        ASSERT_NE(found, listed.end()) << "not listed";
        const int position = static_cast<int>(found - listed.begin());
        ScrollTo(position);
        // The scroll bar may stop short of the wanted position near the end of the list, so the
        // row is worked out from the first visible item. If 20 is first, position 25 is row 5.
        CFilerescueListItemCtrl* row = page->Row(static_cast<size_t>(position - page->FirstVisible()));
        ASSERT_NE(row, nullptr);
        // Makes sure the row shows the wanted item before it is clicked; otherwise a wrong item
        // would be marked unnoticed.
        ASSERT_EQ(row->BoundIndex(), *found);
        ASSERT_TRUE(ClickControl(row->GetSafeHwnd(), CFilerescueListItemCtrl::kCheckId));
    }

    void ScrollTo(int position)
    {
        ZoScrollInfo info = page->ScrollBar().GetScrollInfo();
        info.position = position;
        page->ScrollBar().SetScrollInfo(info, true);
        // Setting the position alone does not move the rows here, so the scroll handler is called
        // as well.
        page->Rows().OnScroll(&page->ScrollBar());
    }

    // The buttons count from 0: 0 is the other files, 1 the videos, 2 the photos.
    void ChooseCategory(size_t button)
    {
        SendClickCommand(page->GetSafeHwnd(), CFilerescueCtrl::kFirstCategoryId + static_cast<UINT>(button));
    }

    // Runs the restore flow; whileOpen drives the dialog and must end it.
    void Restore(const std::function<void(HWND)>& whileOpen)
    {
        // Set up before the button is pressed, since OnOwnSolveButton does not return until the
        // dialog has closed.
        DialogScript script;
        script.Then(whileOpen);
        page->OnOwnSolveButton();
        // A script step left over means that no dialog appeared, for instance because the target
        // was refused.
        EXPECT_EQ(script.Pending(), 0u) << "the dialog was shown";
    }

    std::unique_ptr<EngineFixture> m_engine;
    CFilerescueCheckModule* module = nullptr;
    RestoringMachine machine;
    std::unique_ptr<Parent> parent;
    std::unique_ptr<CFilerescueCtrl> page;
    std::deque<std::wstring> answers;
    std::vector<std::wstring> boxes;
    std::map<std::wstring, uint64_t> freeSpace;
    std::vector<std::wstring> opened;
    int folderDialogs = 0;
};
} // namespace

TEST_F(FilerescuePage, TheLoadingFaceStaysUntilItsOwnCheckEndsThenTheFoundFilesAreListed)
{
    REQUIRE_DISPLAY();
    CreatePage();
    EXPECT_TRUE(Shown(page->Loading()));
    EXPECT_TRUE(Shown(page->ProgressText()));
    ASSERT_TRUE(PumpUntil([&] { return machine.checks == 1; })) << "the first poll asks for the check";
    // Nothing can be restored before there is a result.
    EXPECT_FALSE(Enabled(page->Head().SolveButton()));

    // The module does have a result now; only the number passed with the check end keeps the page
    // from showing it.
    RunCheck(kSubModule + 1);
    PumpPendingMessages();
    // Leaves time for a wrongly accepted end to take effect; its absence cannot be waited for in
    // any other way.
    Sleep(50);
    PumpPendingMessages();
    EXPECT_FALSE(page->ResultsShown()) << "another sub-module's check end is not the page's";
    EXPECT_TRUE(Shown(page->ProgressText()));

    RunCheck();
    ASSERT_TRUE(PumpUntil([&] { return page->ResultsShown(); }));
    EXPECT_FALSE(Shown(page->ProgressText()));
    EXPECT_FALSE(Shown(page->Loading()));
    EXPECT_TRUE(Enabled(page->Head().SolveButton()));
    EXPECT_FALSE(Enabled(page->Header(CFilerescueCtrl::kPathHeaderId)));
    EXPECT_FALSE(Enabled(page->Header(CFilerescueCtrl::kSizeHeaderId)));
    EXPECT_EQ(page->SearchBox().GetTextInsets().left, 10);
    EXPECT_EQ(page->VolumeDisplayNames(), (std::vector<std::wstring>{L"S:", L"T:"}));

    // Others of S: first; the rows are 35 pixels high, the range one more than listed.
    EXPECT_EQ(page->Category(), FileCategory::Other);
    EXPECT_EQ(Listed(), (std::vector<std::wstring>{L"report.txt"}));
    ChooseCategory(2); // photos
    // beach.jpg, bear.jpg and the 30 camera pictures.
    EXPECT_EQ(page->ListedIndices().size(), 32u);
    ASSERT_GT(page->VisibleRowCount(), 5u);
    EXPECT_LT(page->VisibleRowCount(), 32u);
    const ZoScrollInfo scroll = page->ScrollBar().GetScrollInfo();
    EXPECT_EQ(scroll.range, 33u);
    EXPECT_EQ(scroll.page, page->VisibleRowCount());
    EXPECT_EQ(page->Row(1)->GetTop() - page->Row(0)->GetTop(), CFilerescueListItemCtrl::kItemHeight);
    EXPECT_TRUE(page->Row(0)->ShowsItem());

    // The partition T: has its own photo; the name header reverses and restores the order.
    page->OnPartitionChanged(1);
    // The category stays with the change of partition, so only the photo of T: is listed and not
    // its film.
    EXPECT_EQ(Listed(), (std::vector<std::wstring>{L"cat.png"}));
    EXPECT_FALSE(page->Row(1)->ShowsItem()) << "a row past the list is empty";
    page->OnPartitionChanged(0);
    const std::vector<std::wstring> ascending = Listed();
    SendClickCommand(page->GetSafeHwnd(), CFilerescueCtrl::kNameHeaderId);
    std::vector<std::wstring> reversed = Listed();
    // Turned round again, the descending list must equal the ascending one, which proves a full
    // reversal and not just a different order.
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(reversed, ascending);
    SendClickCommand(page->GetSafeHwnd(), CFilerescueCtrl::kNameHeaderId);
    EXPECT_EQ(Listed(), ascending);

    // The search box: typing filters, clearing lists all again.
    page->SearchBox().SetText(L"bea");
    // Of the 32 photos only these two contain "bea", and they keep their order by name.
    EXPECT_EQ(Listed(), (std::vector<std::wstring>{L"beach.jpg", L"bear.jpg"}));
    page->SearchBox().SetText(L"");
    EXPECT_EQ(Listed(), ascending);
}

TEST_F(FilerescuePage, ACheckEndWithoutResultKeepsTheProgressFaceAndShowingThePageAfterAnAbortAsksAgain)
{
    REQUIRE_DISPLAY();
    CreatePage();
    ASSERT_TRUE(PumpUntil([&] { return machine.checks == 1; }));
    EXPECT_TRUE(page->Loading().IsAnimating());
    // The check ended without running (the module was not checked): the face stays, still.
    for (CNorviProductHost* host : std::vector<CNorviProductHost*>(machine.hosts))
        host->OnCheckEnd(nullptr, kSubModule);
    ASSERT_TRUE(PumpUntil([&] { return !page->Loading().IsAnimating(); }));
    EXPECT_FALSE(page->ResultsShown());
    EXPECT_TRUE(Shown(page->ProgressText()));

    // Shown again while the product is not aborted: nothing; after an abort: a new check.
    page->ShowWindow(SW_HIDE);
    page->ShowWindow(SW_SHOW);
    // Only the scripted state differs between the two rounds of hiding and showing, so the second
    // request can come from the abort alone.
    machine.subModuleState = ModuleState::kCheckAborted;
    page->ShowWindow(SW_HIDE);
    page->ShowWindow(SW_SHOW);
    EXPECT_TRUE(page->Loading().IsAnimating());
    ASSERT_TRUE(PumpUntil([&] { return machine.checks == 2; }));
    // Gives further polls time to come; the count must stay at 2, one request for the first
    // showing and one after the abort.
    Sleep(300);
    PumpPendingMessages();
    EXPECT_EQ(machine.checks, 2);
}

TEST_F(FilerescuePage, ACheckedRowScrolledAwayAndBackStaysCheckedAndTheMarkFollowsTheItem)
{
    REQUIRE_DISPLAY();
    ShowResults();
    ChooseCategory(2);
    // An index into Items(), which stays the same while the rows scroll; row numbers do not.
    const int first = page->ListedIndices()[0];
    CheckItem(page->Items()[static_cast<size_t>(first)]->Name());
    EXPECT_EQ(page->CheckedIndices(), (std::vector<int>{first}));
    EXPECT_TRUE(page->Row(0)->CheckBox().GetCheck());
    ScrollTo(10);
    // The rows are reused: after scrolling by ten, row 0 stands for another item and must not
    // carry the old mark along.
    EXPECT_NE(page->Row(0)->BoundIndex(), first);
    EXPECT_FALSE(page->Row(0)->CheckBox().GetCheck()) << "the row now shows another item";
    ScrollTo(0);
    EXPECT_TRUE(page->Row(0)->CheckBox().GetCheck());
    // Clicked again: unchecked.
    ASSERT_TRUE(ClickControl(page->Row(0)->GetSafeHwnd(), CFilerescueListItemCtrl::kCheckId));
    EXPECT_TRUE(page->CheckedIndices().empty());
}

TEST_F(FilerescuePage, ASecondCheckWithThePageOpenListsTheNewestFilesAndClearsTheMarks)
{
    REQUIRE_DISPLAY();
    ShowResults();
    ChooseCategory(2);
    CheckItem(L"bear.jpg");
    ASSERT_EQ(page->CheckedIndices().size(), 1u);
    // Holding the old tree keeps its memory in use, so the new one cannot get the same address and
    // the comparison below is reliable.
    const std::shared_ptr<FoundTree> shown = module->Found();

    // The old fixture goes first. Assigned directly, the new one would be built before the old
    // one's destructor ran, and both work with the same environment variable.
    m_engine.reset();
    m_engine = std::make_unique<EngineFixture>(L"page2", Fixture("wolf.jpg"));
    RunCheck();
    // The new result reaches the page through its messages, so both the cleared marks and the new
    // names are waited for.
    ASSERT_TRUE(PumpUntil([&] { return module->Found() != shown && page->CheckedIndices().empty(); }));
    ASSERT_TRUE(PumpUntil([&] {
        const std::vector<std::wstring> names = Listed();
        return std::find(names.begin(), names.end(), L"wolf.jpg") != names.end();
    }));
    const std::vector<std::wstring> names = Listed();
    EXPECT_EQ(std::find(names.begin(), names.end(), L"bear.jpg"), names.end()) << "no stale item";
    for (size_t i = 0; i < page->VisibleRowCount(); ++i)
        EXPECT_FALSE(page->Row(i)->CheckBox().GetCheck());
}

TEST_F(FilerescuePage, ItemsCheckedInTwoCategoriesAndPartitionsAreRestoredTogetherAndDoneRemovesOnlyTheRestored)
{
    REQUIRE_DISPLAY();
    ShowResults();
    ChooseCategory(2);
    CheckItem(L"beach.jpg");
    ChooseCategory(1);
    CheckItem(L"clip.mp4");
    page->OnPartitionChanged(1);
    // The category is still the videos, so after the change of partition the film of T: is on
    // view.
    CheckItem(L"movie.mkv"); // its second chunk cannot be read
    // Leaves the view that shows the marked files, so the restore must take them from the marks
    // and not from what is listed.
    ChooseCategory(0);
    page->OnPartitionChanged(0);

    TestSupport::SandboxFolder target;
    answers = {target.Path()};
    bool endedInDialog = false;
    bool doneWasDisabled = false;
    Restore([&](HWND dialog) {
        // These files are small and the restore may be over before this line runs, so an ended
        // restore is accepted in place of a disabled button.
        doneWasDisabled = !IsWindowEnabled(GetDlgItem(dialog, CFilerescueDlg::kDoneId)) || page->Dialog()->HasEnded();
        endedInDialog = PumpUntil([&] { return page->Dialog()->HasEnded(); });
        // An ended restore has nothing left to cancel: Cancel goes, Done and Open stay.
        EXPECT_FALSE(Enabled(page->Dialog()->Button(CFilerescueDlg::kCancelId)));
        EXPECT_FALSE(Shown(page->Dialog()->Button(CFilerescueDlg::kCancelId)));
        EXPECT_TRUE(Enabled(page->Dialog()->Button(CFilerescueDlg::kDoneId)));
        EXPECT_TRUE(Shown(page->Dialog()->Button(CFilerescueDlg::kDoneId)));
        EXPECT_TRUE(Shown(page->Dialog()->Button(CFilerescueDlg::kOpenId)));
        EXPECT_FALSE(Shown(page->Dialog()->ProgressBar()));
        const std::wstring result = page->Dialog()->ResultLabel().GetText().GetString();
        // Only the digit is looked for, since the sentence around it depends on the language.
        EXPECT_NE(result.find(L'2'), std::wstring::npos) << "two of three were restored";
        SendClickCommand(dialog, CFilerescueDlg::kDoneId);
    });
    EXPECT_TRUE(doneWasDisabled);
    EXPECT_TRUE(endedInDialog);
    EXPECT_EQ(machine.resolves, 1);
    EXPECT_EQ(page->Dialog(), nullptr);
    EXPECT_EQ(GetFileAttributesW(target.Path(L"beach.jpg").c_str()) != INVALID_FILE_ATTRIBUTES, true);
    EXPECT_EQ(GetFileAttributesW(target.Path(L"clip.mp4").c_str()) != INVALID_FILE_ATTRIBUTES, true);
    EXPECT_EQ(GetFileAttributesW(target.Path(L"movie.mkv").c_str()), INVALID_FILE_ATTRIBUTES);

    // The two restored ones leave every view; the film stays listed and checked.
    ASSERT_EQ(page->CheckedIndices().size(), 1u);
    EXPECT_EQ(page->Items()[static_cast<size_t>(page->CheckedIndices()[0])]->Name(), L"movie.mkv");
    // Restored items leave a null in their place, so the indices of the others, the film's mark
    // among them, stay valid.
    EXPECT_EQ(std::count(page->Items().begin(), page->Items().end(), nullptr), 2);
    ChooseCategory(2);
    const std::vector<std::wstring> photos = Listed();
    EXPECT_EQ(std::find(photos.begin(), photos.end(), L"beach.jpg"), photos.end());
}

TEST_F(FilerescuePage, ATargetOnASourceVolumeOrWithTooLittleSpaceIsRefusedAndTheFolderAskedAgain)
{
    REQUIRE_DISPLAY();
    ShowResults();
    ChooseCategory(2);
    CheckItem(L"beach.jpg"); // 3000 bytes on S:
    CheckItem(L"bear.jpg");  // 2000 bytes on S:
    TestSupport::SandboxFolder small;
    TestSupport::SandboxFolder roomy;
    // One byte less than the 3000 + 2000 bytes of the two marked photos.
    freeSpace[small.Path()] = 4999;
    // The first answer lies on the source volume, the second is too small, and the empty third
    // stands for a cancelled choice: three questions and two error boxes.
    answers = {L"S:\\Restored", small.Path(), L""};
    page->OnOwnSolveButton();
    EXPECT_EQ(folderDialogs, 3);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], LoadLocalizedString(L"IDS_SAME_DRIVELETTER", true, kIdentifier).GetString());
    // 5000 / 1024 is 4.88, shown as 4.9.
    EXPECT_NE(boxes[1].find(L"4.9 kB"), std::wstring::npos) << "the required size, in steps of 1024";
    EXPECT_EQ(machine.resolves, 0) << "a cancelled folder choice restores nothing";
    EXPECT_EQ(page->CheckedIndices().size(), 2u);

    // Exactly enough room is enough.
    freeSpace[roomy.Path()] = 5000;
    answers = {roomy.Path()};
    Restore([&](HWND dialog) {
        PumpUntil([&] { return page->Dialog()->HasEnded(); });
        SendClickCommand(dialog, CFilerescueDlg::kDoneId);
    });
    EXPECT_EQ(machine.resolves, 1);
    EXPECT_TRUE(page->CheckedIndices().empty());
}

TEST_F(FilerescuePage, TheDialogFollowsTheProgressAndOpenWorksWhileTheRestoreRuns)
{
    REQUIRE_DISPLAY();
    ShowResults();
    CheckItem(L"report.txt");
    TestSupport::SandboxFolder target;
    answers = {target.Path()};
    ResetEvent(machine.gate); // the restore waits
    Restore([&](HWND dialog) {
        // Reports from another thread reach the dialog through the page's thread.
        std::thread([&] { page->OnRestoreProgress(40); }).join();
        // The report came from another thread and arrives through the message queue, so it has to
        // be pumped for.
        EXPECT_TRUE(PumpUntil([&] { return page->Dialog()->Progress() == 40.0; }));
        EXPECT_FALSE(Enabled(page->Dialog()->Button(CFilerescueDlg::kDoneId)));
        SendClickCommand(dialog, CFilerescueDlg::kOpenId);
        // Enter and Escape do nothing.
        SendMessageW(dialog, WM_COMMAND, IDOK, 0);
        SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        EXPECT_TRUE(IsWindow(dialog));
        // Opened from within the dialog's script, so everything above was seen while the restore
        // was still waiting.
        SetEvent(machine.gate);
        EXPECT_TRUE(PumpUntil([&] { return page->Dialog()->HasEnded(); }));
        EXPECT_TRUE(Shown(page->Dialog()->ResultLabel()));
        EXPECT_FALSE(Shown(page->Dialog()->InfoLabel()));
        SendClickCommand(dialog, CFilerescueDlg::kOpenId);
        SendClickCommand(dialog, CFilerescueDlg::kDoneId);
    });
    // One entry from the click during the restore and one from the click after it.
    EXPECT_EQ(opened, (std::vector<std::wstring>{target.Path(), target.Path()}));
    // Neither Enter and Escape nor closing with Done may count as a cancel.
    EXPECT_EQ(machine.cancels, 0);
}

TEST_F(FilerescuePage, CancelAndTheCloseBoxAskTheOwnerKeepTheListAndLateReportsAreHarmless)
{
    REQUIRE_DISPLAY();
    ShowResults();
    CheckItem(L"report.txt");
    // A copy of the pointers, so a removed, replaced or emptied item shows in the comparison
    // below.
    const std::vector<FoundItem*> before = page->Items();
    // The mark from before the loop serves both rounds, as a cancelled restore must leave it in
    // place.
    for (const bool closeBox : {false, true})
    {
        TestSupport::SandboxFolder target;
        answers = {target.Path()};
        ResetEvent(machine.gate);
        Restore([&](HWND dialog) {
            if (closeBox)
                PostMessageW(dialog, WM_CLOSE, 0, 0);
            else
                SendClickCommand(dialog, CFilerescueDlg::kCancelId);
        });
        // The count runs on across both rounds: 1 after the button, 2 after the close box.
        EXPECT_EQ(machine.cancels, closeBox ? 2 : 1);
        EXPECT_EQ(machine.cancelledProduct, kProduct);
        EXPECT_EQ(page->Dialog(), nullptr);
        // The restore goes on after the dialog: its reports find no dialog and are dropped.
        machine.Join();
        // Sends both reports from a foreign thread once the dialog is gone; the pump afterwards
        // delivers whatever they queued. Even a successful finish must not take the item off the
        // list.
        std::thread([&] {
            page->OnRestoreProgress(70);
            page->OnRestoreFinished(true, 1);
        }).join();
        PumpPendingMessages();
        EXPECT_EQ(page->Items(), before);
        EXPECT_EQ(page->CheckedIndices().size(), 1u);
    }
}
