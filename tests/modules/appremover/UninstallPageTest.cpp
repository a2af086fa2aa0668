// The uninstall page and its rows under the display, on a database of
// fourteen programs in five categories whose Uninstall keys stand in sandbox
// keys: the groups and ticks on opening, the two questions, the rebuild
// after a run that removed a program, sorting inside the groups, and the
// module's result when the page hides; and over three hundred programs, rows
// only for the visible height whose ticks stay with the programs on scrolls.
#include "modules/appremover/module/AppremoverGuiModule.h"
#include "modules/appremover/page/UninstallManagerCtrl.h"
#include "modules/appremover/page/UninstallQuestions.h"
#include "modules/common/software/SoftwareProducts.h"

#include "framework/gui/SortMarkDrawing.h"

#include "foundation/paths/LocalizedTexts.h"
#include "platform/MessagePump.h"
#include "tests/foundation/WebTestServer.h"
#include "tests/modules/appremover/UninstallFixture.h"
#include "tests/modules/common/HeldAnswer.h"
#include "tests/support/PumpWait.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"
#include "toolkit/controls/ZoMessageBox.h"
#include "toolkit/controls/ZoMessageBoxAnswer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace appremover;
using software::UninstallEntry;
using uninstall_test::AddFixturePrograms;
using uninstall_test::FixtureKey;
using uninstall_test::FixtureProgram;

namespace
{
constexpr int kPageWidth = 800;
constexpr int kPageHeight = 600;

// Fourteen programs: two antivirus among several, three bad, five ordinary,
// two important, two system; two makers share a name prefix.
const std::vector<FixtureProgram> kPrograms = {
    {L"GuardOne", L"Guard One", L"Guard Labs", 5, 40, 300LL << 20, true},
    {L"ShieldPro", L"Shield Pro", L"Shieldworks", 5, 0, 250LL << 20, true},
    {L"CoupBar", L"Coupon Bar", L"Adverto", 3, 37.9, 3LL << 20},
    {L"SpeedUpNow", L"Speed Up Now", L"Adverto Media", 3, 80, 12LL << 20},
    {L"SearchHelp", L"Search Helper", L"Findit", 3, 90, 900},
    {L"PhotoView", L"Photo Viewer", L"Pixel", 2, 10, 40LL << 20},
    {L"ZipTool", L"zip tool", L"Archivers", 2, 0, 5LL << 20},
    {L"MusicBox", L"Music Box", L"Soundhouse", 2, 20, 2LL << 30},
    {L"Atlas", L"Atlas Maps", L"Cartographers", 2, 0, 0},
    {L"Notes", L"Notes", L"Writers", 2, 0, 512},
    {L"Driver", L"Display Driver", L"Chips", 1, 0, 200LL << 20},
    {L"Runtime", L"Runtime Library", L"Langs", 1, 0, 30LL << 20},
    {L"Framework", L"Base Framework", L"Platform", 0, 0, 80LL << 20},
    {L"Codec", L"Codec Pack", L"Platform", 0, 0, 15LL << 20},
};

// The module's queue, with the dialog replaced by what the test does.
class RecordingRun : public IUninstallRun
{
  public:
    RecordingRun(software::CSoftwareProducts* database, std::function<void()> dialog)
        : m_inner(MakeUninstallRun(database)), m_dialog(std::move(dialog))
    {
    }
    bool Enqueue(const UninstallEntry& entry) override { return m_inner->Enqueue(entry); }
    void Dequeue(const std::wstring& productKey) override { m_inner->Dequeue(productKey); }
    int QueueCount() const override { return m_inner->QueueCount(); }
    void ClearQueue() override { m_inner->ClearQueue(); }
    void RunBatchUninstallDialog(HWND owner) override
    {
        ++runs;
        ownerDisabled = owner != nullptr && !IsWindowEnabled(owner);
        if (m_dialog)
            m_dialog();
    }
    int runs = 0;
    bool ownerDisabled = false;

  private:
    std::unique_ptr<IUninstallRun> m_inner;
    std::function<void()> m_dialog;
};

struct Questions
{
    std::vector<std::wstring> asked;
    bool answer = false;
    std::function<void()> meanwhile; // what happens while the question waits for its answer
};
Questions* g_questions = nullptr;

bool Visible(const CZoCtrl& control)
{
    return control.GetSafeHwnd() && (::GetWindowLongW(control.GetSafeHwnd(), GWL_STYLE) & WS_VISIBLE) != 0;
}

bool RecordQuestion(const UninstallQuestionText& question)
{
    g_questions->asked.push_back(question.text);
    if (g_questions->meanwhile)
        g_questions->meanwhile();
    return g_questions->answer;
}

class TopWindow : public CZoCtrl
{
  public:
    TopWindow() { created = CreateControl(WS_POPUP | WS_VISIBLE, RECT{0, 0, kPageWidth, kPageHeight}, nullptr, 0); }
    bool created = false;
};

class UninstallPageTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        g_questions = &questions;
        SetUninstallQuestion(&RecordQuestion);
        products = std::make_unique<software::CSoftwareProducts>(store.Path().c_str());
        products->SetUninstallKeyMap(keys.Map());
    }
    void TearDown() override
    {
        page.reset();
        module.reset();
        products.reset();
        SetUninstallQuestion(nullptr);
        g_questions = nullptr;
    }
    void Plant(bool withRatios = true, bool withAntivirus = true)
    {
        std::vector<FixtureProgram> programs;
        for (FixtureProgram program : kPrograms)
        {
            if (!withRatios)
                program.ratio = 0;
            if (withAntivirus || !program.antivirus)
                programs.push_back(program);
        }
        AddFixturePrograms(*products, keys, programs);
    }
    void OpenPage(std::function<void()> dialog = {}, const wchar_t* className = nullptr)
    {
        module = std::make_unique<CAppremoverGuiModule>();
        module->LendDatabase(products.get());
        auto recording = std::make_unique<RecordingRun>(products.get(), std::move(dialog));
        run = recording.get();
        ASSERT_TRUE(top.created);
        page = std::make_unique<CUninstallManagerCtrl>(module.get(), std::move(recording));
        const RECT place{0, 0, kPageWidth, kPageHeight};
        ASSERT_TRUE(className != nullptr ? page->Create(className, L"", WS_CHILD | WS_VISIBLE, place, &top, 1)
                                         : page->CreateControl(WS_CHILD | WS_VISIBLE, place, &top, 1));
        Repaint();
    }
    void Repaint()
    {
        PumpPendingMessages();
        page->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        PumpPendingMessages();
    }
    int LineOf(const std::wstring& name) const
    {
        const std::vector<UninstallLine>& lines = page->Lines();
        for (size_t index = 0; index < lines.size(); ++index)
            if (!lines[index].separator && lines[index].entry.DisplayName == name)
                return static_cast<int>(index);
        return -1;
    }
    // The row of the program's line, scrolled into view.
    CUninstallManagerListItem* RowOf(const std::wstring& name) const
    {
        const int line = LineOf(name);
        if (line < 0)
            return nullptr;
        page->ScrollToLine(static_cast<size_t>(line));
        CUninstallManagerListItem* row = page->RowOfLine(static_cast<size_t>(line));
        EXPECT_NE(row, nullptr) << Utf8(name) << " is not shown after scrolling to it";
        if (row != nullptr)
        {
            EXPECT_EQ(std::wstring(row->NameLabel().GetText().GetString()), name);
        }
        return row;
    }
    // The user's click on a row's box: the box toggles, then its row hears of it.
    void Click(const wchar_t* name)
    {
        CUninstallManagerListItem* row = RowOf(name);
        ASSERT_NE(row, nullptr) << Utf8(name);
        row->CheckBox().SetCheckAndNotify(!row->CheckBox().GetCheck());
        Repaint();
    }
    std::vector<std::wstring> TickedNames() const
    {
        std::vector<std::wstring> names;
        for (const UninstallLine& line : page->Lines())
            if (line.ticked)
                names.push_back(line.entry.DisplayName);
        return names;
    }
    // Categories of the rows in list order, a separator as a negative number.
    std::vector<int> Shape() const
    {
        std::vector<int> shape;
        for (const UninstallLine& line : page->Lines())
            shape.push_back(line.separator ? -1 - line.category : line.category);
        return shape;
    }
    std::wstring ButtonText(int count) const
    {
        const auto text = [](const wchar_t* key) {
            return std::wstring(LoadLocalizedString(key, true, L"Appremover").GetString());
        };
        CString expected = UninstallButtonFor(count, text(L"IDS_BUTTON_UNINSTALL_NONE"),
                                              text(L"IDS_BUTTON_UNINSTALL_ONE"), text(L"IDS_BUTTON_UNINSTALL"))
                               .text.c_str();
        expected.MakeUpper();
        return expected.GetString();
    }
    std::wstring ShownButtonText() const { return page->Head().SolveButton().GetLabelText(0).GetString(); }

    ScanTest::PlantedUninstallKeys keys;
    TestSupport::SandboxFolder store;
    Questions questions;
    TopWindow top;
    std::unique_ptr<software::CSoftwareProducts> products;
    std::unique_ptr<CAppremoverGuiModule> module;
    std::unique_ptr<CUninstallManagerCtrl> page;
    RecordingRun* run = nullptr;
};
} // namespace

TEST_F(UninstallPageTest, OpensWithGroupsRatiosAndTheBadProgramsQueued)
{
    Plant();
    OpenPage();
    // Five groups; the first has no separator row, its name is the page's label.
    EXPECT_EQ(Shape(), (std::vector<int>{5, 5, -4, 3, 3, 3, -3, 2, 2, 2, 2, 2, -2, 1, 1, -1, 0, 0}));
    EXPECT_EQ(page->ShownCategory(), 5);
    EXPECT_EQ(TickedNames(), (std::vector<std::wstring>{L"Coupon Bar", L"Search Helper", L"Speed Up Now"}));
    EXPECT_EQ(run->QueueCount(), 3);
    EXPECT_EQ(ShownButtonText(), ButtonText(3));
    EXPECT_TRUE(page->Head().SolveButton().IsWindowEnabled());

    ASSERT_TRUE(page->ShowsRatio());
    CUninstallManagerListItem* coupon = RowOf(L"Coupon Bar");
    ASSERT_NE(coupon, nullptr);
    EXPECT_EQ(std::wstring(coupon->RatioLabel().GetText().GetString()), L"37%");
    EXPECT_TRUE(coupon->RatioBar().IsWindowVisible());
    CUninstallManagerListItem* zip = RowOf(L"zip tool");
    ASSERT_NE(zip, nullptr);
    EXPECT_FALSE(Visible(zip->RatioLabel())) << "a program without a ratio has none";
    EXPECT_FALSE(Visible(zip->RatioBar()));
    CUninstallManagerListItem* atlas = RowOf(L"Atlas Maps");
    ASSERT_NE(atlas, nullptr);
    EXPECT_FALSE(Visible(atlas->SizeLabel())) << "a size of 0 is not shown";
    EXPECT_GE(atlas->GetHeight(), 48);
    EXPECT_EQ(atlas->GetHeight(), page->Lines()[static_cast<size_t>(LineOf(L"Atlas Maps"))].height);
    coupon = RowOf(L"Coupon Bar");
    ASSERT_NE(coupon, nullptr);
    // The shipped styles give a program's name the face and colour of its maker beside it, not a faint one.
    EXPECT_EQ(CString(coupon->NameLabel().GetFontFace()), CString(coupon->ManufacturerLabel().GetFontFace()));
    EXPECT_EQ(coupon->NameLabel().GetTextColor(), coupon->ManufacturerLabel().GetTextColor());

    // Row columns under the headers: the size header over the size labels.
    RECT sizeLabel{};
    RECT sizeHeader{};
    coupon->SizeLabel().GetWindowRect(&sizeLabel);
    page->ColumnButton(UninstallColumn::Size).GetWindowRect(&sizeHeader);
    EXPECT_EQ(sizeLabel.left, sizeHeader.left);
}

TEST_F(UninstallPageTest, RowsActOnlyForProgramsStillListedAndTheLabelFollowsScrolling)
{
    FixtureProgram longName = kPrograms[9];
    longName.name = L"Notes with a name far too long for its column, so that the label has to cut it short";
    std::vector<FixtureProgram> programs(kPrograms.begin(), kPrograms.end());
    programs[9] = longName;
    AddFixturePrograms(*products, keys, programs);
    OpenPage();
    EXPECT_TRUE(RowOf(longName.name)->IsNameToolTipOn());
    EXPECT_FALSE(RowOf(L"zip tool")->IsNameToolTipOn());

    // The program left the list after the page was built: its row queues nothing.
    HKEY root = nullptr;
    const std::wstring path = keys.Map().MappedPath(HKEY_LOCAL_MACHINE, software::kUninstallKeyPath);
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &root),
              ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyExW(root, L"Notes", KEY_WOW64_64KEY, 0), ERROR_SUCCESS);
    RegCloseKey(root);
    ASSERT_TRUE(products->RefreshAfterUninstall());
    Click(longName.name);
    EXPECT_FALSE(RowOf(longName.name)->IsTicked());
    EXPECT_EQ(run->QueueCount(), 3);

    // Scrolling: the label names the group of the top row.
    size_t ordinary = 0;
    while (ordinary < page->Lines().size() && page->Lines()[ordinary].category != 2)
        ++ordinary;
    ASSERT_LT(ordinary, page->Lines().size());
    page->ScrollToLine(ordinary + 1);
    EXPECT_EQ(page->ShownCategory(), 2);
    page->ScrollToLine(0);
    EXPECT_EQ(page->ShownCategory(), 5);
}

TEST_F(UninstallPageTest, ListWithoutRatiosHasNoRatioColumn)
{
    Plant(false);
    OpenPage({}, L"Static");
    wchar_t className[64] = {};
    GetClassNameW(page->GetSafeHwnd(), className, 64);
    EXPECT_STREQ(className, L"CUninstallManagerCtrl") << "the page's own class whatever class is named";
    EXPECT_FALSE(page->ShowsRatio());
    for (size_t index = 0; index < page->Lines().size(); ++index)
    {
        page->ScrollToLine(index);
        CUninstallManagerListItem* row = page->RowOfLine(index);
        ASSERT_NE(row, nullptr) << index;
        EXPECT_FALSE(Visible(row->RatioLabel())) << index;
    }
}

TEST_F(UninstallPageTest, QuestionsForImportantAndBadPrograms)
{
    Plant();
    OpenPage();
    const double levelBefore = [&] {
        module->UpdateResultFor(-1);
        return module->GetResultLevel(-1);
    }();
    EXPECT_EQ(levelBefore, 100) << "antivirus among several";

    // An important program answered No stays out.
    questions.answer = false;
    Click(L"Display Driver");
    EXPECT_EQ(questions.asked.size(), 1u);
    EXPECT_FALSE(RowOf(L"Display Driver")->IsTicked());
    EXPECT_EQ(run->QueueCount(), 3);
    // An ordinary one is queued without a question.
    Click(L"Notes");
    EXPECT_EQ(questions.asked.size(), 1u);
    EXPECT_EQ(run->QueueCount(), 4);
    EXPECT_EQ(ShownButtonText(), ButtonText(4));

    // A bad program unticked and kept: ordinary after the rebuild, unticked, and no question again.
    questions.answer = true;
    Click(L"Speed Up Now");
    ASSERT_EQ(questions.asked.size(), 2u);
    EXPECT_TRUE(products->IsUserUninstallIgnored(FixtureKey(3)));
    Repaint(); // the posted rebuild
    CUninstallManagerListItem* kept = RowOf(L"Speed Up Now");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->Category(), 2);
    EXPECT_FALSE(kept->IsTicked());
    EXPECT_EQ(TickedNames(), (std::vector<std::wstring>{L"Coupon Bar", L"Search Helper", L"Notes"}))
        << "the rebuild keeps the other ticks";
    EXPECT_EQ(run->QueueCount(), 3);
    Click(L"Speed Up Now");
    Click(L"Speed Up Now");
    EXPECT_EQ(questions.asked.size(), 2u);

    // Unticking a bad program and answering No asks again next time.
    questions.answer = false;
    Click(L"Coupon Bar");
    EXPECT_EQ(questions.asked.size(), 3u);
    EXPECT_EQ(RowOf(L"Coupon Bar")->Category(), 3);
}

// The question's own message loop lets the posted rebuild run: the answer
// still goes to the program asked about, and its line and the queue agree.
TEST_F(UninstallPageTest, AnAnswerAfterTheListWasRebuiltMeanwhileReachesItsProgram)
{
    Plant();
    OpenPage();
    questions.meanwhile = [this] { page->OnRefreshList(); };
    for (const bool answer : {false, true})
    {
        questions.answer = answer;
        Click(L"Display Driver");
        const int line = LineOf(L"Display Driver");
        ASSERT_GE(line, 0);
        EXPECT_EQ(page->Lines()[static_cast<size_t>(line)].ticked, answer);
        EXPECT_EQ(run->QueueCount(), answer ? 4 : 3);
        EXPECT_EQ(TickedNames().size(), static_cast<size_t>(run->QueueCount()));
    }
}

TEST_F(UninstallPageTest, TheMessageBoxAsksByDefault)
{
    SetUninstallQuestion(nullptr);
    Plant();
    OpenPage();
    CZoMessageBoxAnswer no(CZoMessageBox::kResultButton2);
    Click(L"Display Driver");
    EXPECT_EQ(no.Count(), 1);
    EXPECT_FALSE(RowOf(L"Display Driver")->IsTicked());
    EXPECT_EQ(run->QueueCount(), 3);
    EXPECT_TRUE(top.IsWindowEnabled()) << "the window is enabled again once answered";
}

TEST_F(UninstallPageTest, HidingThePageLowersTheLevelAfterABadProgramWasKept)
{
    Plant(true, false);
    OpenPage();
    module->UpdateResultFor(-1);
    EXPECT_EQ(module->GetResultLevel(-1), 75) << "three bad programs";
    questions.answer = true;
    Click(L"Search Helper");
    Repaint();
    page->ShowWindow(SW_HIDE);
    EXPECT_EQ(module->GetResultLevel(-1), 50);
}

TEST_F(UninstallPageTest, AfterARunRemovedProgramsGoAndTheOthersStayQueued)
{
    Plant();
    OpenPage([this] {
        // The run removed one of the ticked programs and left the others.
        HKEY root = nullptr;
        const std::wstring path = keys.Map().MappedPath(HKEY_LOCAL_MACHINE, software::kUninstallKeyPath);
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &root),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegDeleteKeyExW(root, L"CoupBar", KEY_WOW64_64KEY, 0), ERROR_SUCCESS);
        RegCloseKey(root);
    });
    Click(L"Photo Viewer");
    ASSERT_EQ(run->QueueCount(), 4);
    page->OnOwnSolveButton();
    Repaint();
    EXPECT_EQ(run->runs, 1);
    EXPECT_TRUE(run->ownerDisabled) << "the window is disabled while the dialog runs";
    EXPECT_TRUE(top.IsWindowEnabled());
    EXPECT_EQ(RowOf(L"Coupon Bar"), nullptr);
    EXPECT_EQ(TickedNames(), (std::vector<std::wstring>{L"Search Helper", L"Speed Up Now", L"Photo Viewer"}));
    EXPECT_EQ(run->QueueCount(), 3);
    EXPECT_EQ(ShownButtonText(), ButtonText(3));
}

// A database request still runs when the dialog closes: the page rebuilds
// only once it ended, and the UI thread does not wait for it.
TEST_F(UninstallPageTest, TheRebuildWaitsForABusyDatabase)
{
    ASSERT_NE(WebTest::ServerPort(), 0) << "the local server is not running";
    ASSERT_TRUE(WebTest::TrustTestAuthority());
    Plant();
    software::ServiceEndpoints endpoints;
    // The service holds its answer until the page has been looked at.
    const TestSupport::HeldAnswer held;
    endpoints.uninstallInfoUrl = WebTest::Url((L"/softdb/uninstall-page-busy?" + held.Query()).c_str()).GetString();
    endpoints.port = WebTest::ServerPort();
    products->SetServiceEndpoints(endpoints);
    OpenPage([this] {
        HKEY root = nullptr;
        const std::wstring path = keys.Map().MappedPath(HKEY_LOCAL_MACHINE, software::kUninstallKeyPath);
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &root),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegDeleteKeyExW(root, L"CoupBar", KEY_WOW64_64KEY, 0), ERROR_SUCCESS);
        RegCloseKey(root);
        EXPECT_TRUE(products->StartUninstallInformation());
    });
    page->OnOwnSolveButton();
    EXPECT_FALSE(products->AreWorkersIdle()) << "the UI thread waited for the request";
    EXPECT_NE(RowOf(L"Coupon Bar"), nullptr) << "rebuilt during the request";
    held.Release();
    EXPECT_TRUE(TestSupport::PumpUntil([&] { return RowOf(L"Coupon Bar") == nullptr; }));
    EXPECT_TRUE(products->AreWorkersIdle());
    // The request rescanned the keys: whatever stays ticked is what is queued.
    EXPECT_EQ(static_cast<size_t>(run->QueueCount()), TickedNames().size());
}

TEST_F(UninstallPageTest, SortingKeepsEveryRowInItsGroup)
{
    Plant();
    OpenPage();
    const std::vector<int> shape = Shape();
    const auto names = [this](int category) {
        std::vector<std::wstring> result;
        for (const UninstallLine& line : page->Lines())
            if (!line.separator && line.category == category)
                result.push_back(line.entry.DisplayName);
        return result;
    };
    const auto header = [this](UninstallColumn column) { return page->HeaderMark(column); };
    EXPECT_EQ(header(UninstallColumn::Name), SortMark::kUp) << "the list opens by name";
    // The marks are art before the names: the product's fonts would show them as empty boxes.
    for (const UninstallColumn column : {UninstallColumn::Name, UninstallColumn::Manufacturer, UninstallColumn::Size})
    {
        CZoCtrl_Button& button = page->ColumnButton(column);
        EXPECT_EQ(std::wstring(button.GetLabelText(0).GetString()).find_first_of(L"\u25BC\u25B2\u25C7"),
                  std::wstring::npos);
        const RECT place = SortMarkRect(button, SortMarkPlace::kBeforeText);
        EXPECT_EQ(place.right - place.left, kSortMarkWidth);
        EXPECT_GE(place.left, button.GetLeft()) << static_cast<int>(column);
        EXPECT_LE(place.right, button.GetRight()) << static_cast<int>(column);
    }

    page->OnSortByName();
    EXPECT_EQ(Shape(), shape);
    EXPECT_EQ(names(2),
              (std::vector<std::wstring>{L"zip tool", L"Photo Viewer", L"Notes", L"Music Box", L"Atlas Maps"}));
    EXPECT_EQ(header(UninstallColumn::Name), SortMark::kDown);
    EXPECT_EQ(header(UninstallColumn::Manufacturer), SortMark::kNone);
    EXPECT_EQ(header(UninstallColumn::Size), SortMark::kNone);

    page->OnSortByName();
    EXPECT_EQ(Shape(), shape);
    EXPECT_EQ(names(2),
              (std::vector<std::wstring>{L"Atlas Maps", L"Music Box", L"Notes", L"Photo Viewer", L"zip tool"}));
    EXPECT_EQ(header(UninstallColumn::Name), SortMark::kUp);

    page->OnSortBySize(); // the toggle is back to false: ascending
    EXPECT_EQ(Shape(), shape);
    EXPECT_EQ(names(3), (std::vector<std::wstring>{L"Search Helper", L"Coupon Bar", L"Speed Up Now"}));
    EXPECT_EQ(header(UninstallColumn::Size), SortMark::kDown);
    EXPECT_EQ(header(UninstallColumn::Name), SortMark::kNone);
}

namespace
{
size_t CountChildWindows(HWND parent)
{
    size_t count = 0;
    EnumChildWindows(
        parent,
        [](HWND, LPARAM counter) {
            ++*reinterpret_cast<size_t*>(counter);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count;
}
} // namespace

// Three hundred programs: rows only for what the list's height shows, the bad
// programs queued once however often their rows are bound, and every tick
// staying with its program while the rows are bound to other lines.
TEST_F(UninstallPageTest, ManyProgramsGetRowsForTheVisibleHeightOnly)
{
    constexpr size_t kCount = 300;
    std::vector<std::wstring> texts;
    texts.reserve(2 * kCount);
    std::vector<FixtureProgram> programs;
    size_t bad = 0;
    for (size_t i = 0; i < kCount; ++i)
    {
        texts.push_back(L"Key" + std::to_wstring(i));
        wchar_t name[32] = {};
        swprintf(name, std::size(name), L"Program %03zu", i);
        texts.push_back(name);
        const int category = i % 50 == 7 ? 3 : 2;
        bad += category == 3 ? 1 : 0;
        programs.push_back(
            {texts[2 * i].c_str(), texts[2 * i + 1].c_str(), L"Maker", category, 0, static_cast<int64_t>(i + 1) << 20});
    }
    AddFixturePrograms(*products, keys, programs);
    OpenPage();
    ASSERT_EQ(page->Lines().size(), kCount + 1) << "two groups, one separator";

    const size_t listHeight = static_cast<size_t>(kPageHeight); // more than the list itself has
    const size_t mostRows = listHeight / 48 + 1;
    const auto bounded = [&](const char* when) {
        EXPECT_LE(page->Rows().RowCount(), mostRows) << when;
        // Each row has eight parts; the page's own windows are a few dozen at most.
        EXPECT_LT(CountChildWindows(page->GetSafeHwnd()), mostRows * 9 + 40) << when;
    };
    bounded("opened");
    EXPECT_EQ(static_cast<size_t>(run->QueueCount()), bad);

    // Tick a program, scroll it away and back: the ticks are the lines', never the rows'.
    questions.answer = false;
    Click(L"Program 150");
    for (const size_t line : {size_t{0}, size_t{160}, kCount, size_t{120}, size_t{40}})
    {
        page->ScrollToLine(line);
        Repaint();
        bounded("scrolled");
        for (size_t i = 0; i < page->Rows().ShownRows(); ++i)
        {
            auto* row = page->Rows().RowAs<CUninstallManagerListItem>(i);
            ASSERT_GE(row->BoundLine(), 0);
            const UninstallLine& shown = page->Lines()[static_cast<size_t>(row->BoundLine())];
            EXPECT_EQ(row->IsTicked(), shown.ticked) << Utf8(shown.entry.DisplayName);
            if (!shown.separator)
            {
                EXPECT_EQ(std::wstring(row->NameLabel().GetText().GetString()), shown.entry.DisplayName);
            }
        }
    }
    EXPECT_TRUE(page->Lines()[static_cast<size_t>(LineOf(L"Program 150"))].ticked);
    EXPECT_EQ(static_cast<size_t>(run->QueueCount()), bad + 1) << "no bind queued a bad program again";
    EXPECT_TRUE(questions.asked.empty());
}
