// The tuning page under the display, with a module and an optimizer of this
// process over a data file whose settings live in a registry sandbox: a group
// of clusters optimal, resettable and not optimal (two wrong settings), and a
// browser group the install check empties. Rows by class and state, the head
// buttons, a row's run and the page's busy state, the wheel and hiding.
#include "modules/netboost/module/NetboostGuiModule.h"
#include "modules/netboost/page/InternetTuningGuiCtrl.h"
#include "modules/netboost/page/TuningRows.h"

#include "platform/Handles.h"
#include "platform/MessagePump.h"
#include "tests/modules/netboost/NetboostFixture.h"
#include "tests/support/PumpWait.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace netboost;

namespace
{
constexpr RECT kFrame{0, 0, 760, 560};

// The names serve as setting ids and text elements too, and all clusters share the one key, so a
// name used twice would be one and the same value.
struct ClusterSpec
{
    std::wstring id;
    std::vector<std::wstring> settings; // value names below the sandbox key "Tcp", optimal 1
};

class Frame : public CZoCtrl
{
  public:
    bool Make(const RECT& rect) { return CreateControl(WS_POPUP | WS_VISIBLE, rect, nullptr, 0); }
};

using TestSupport::PumpUntil;

struct ClassSearch
{
    const wchar_t* name;
    int count;
};

// Returning TRUE keeps the enumeration going to the last window. The comparison is exact, and a
// class name of 64 characters or more would arrive cut off and not match.
BOOL CALLBACK CountIfOfClass(HWND window, LPARAM data)
{
    auto* search = reinterpret_cast<ClassSearch*>(data);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (std::wstring(name) == search->name)
        ++search->count;
    return TRUE;
}

// EnumChildWindows goes down through grandchildren as well, so rows inside the page's list are
// counted from the page.
int CountChildrenOfClass(HWND parent, const wchar_t* className)
{
    ClassSearch search{className, 0};
    EnumChildWindows(parent, CountIfOfClass, reinterpret_cast<LPARAM>(&search));
    return search.count;
}

// A test calls Open for data files, module and optimizer, then sets the registry values, then
// calls Show, which creates the page and waits for its first reading. Values set later would miss
// that reading. Close undoes it all, and Open may follow again in the same test.
class TuningPageTest : public ::testing::Test
{
  protected:
    // Close copes with a test that stopped early or has already closed: it skips what is not
    // there.
    void TearDown() override { Close(); }

    // The data files, values and optimizer; the browser group's one cluster is never installed.
    // fileSettings: a text setting on the file of that name in the sandbox folder, added to the cluster of the
    // same index.
    void Open(const std::vector<ClusterSpec>& clusters, const RECT& frame = kFrame,
              const std::vector<std::wstring>& fileSettings = {})
    {
        std::wstring xml = L"<?xml version=\"1.0\"?>\r\n<netboost><group id=\"group_network\">";
        std::wstring texts = L"<?xml version=\"1.0\"?>\r\n<texts><group_network><Name>Network</Name></group_network>";
        for (size_t index = 0; index < clusters.size(); ++index)
        {
            const ClusterSpec& cluster = clusters[index];
            xml += L"<cluster id=\"" + cluster.id + L"\">";
            // fileSettings may be shorter than clusters, and an empty name stands for no file
            // setting.
            if (index < fileSettings.size() && !fileSettings[index].empty())
                xml += L"<setting type=\"file_regex\" id=\"file_" + cluster.id +
                       L"\"><searchPattern>max_connections=(\\d+)</searchPattern><replacePattern>max_connections=16"
                       L"</replacePattern><currentValuePattern>$1</currentValuePattern><optimalValue>16</optimalValue>"
                       L"<path folder=\"" +
                       m_folder.Path() + L"\" fileName=\"" + fileSettings[index] + L"\"></path></setting>";
            for (const std::wstring& name : cluster.settings)
            {
                xml += L"<setting type=\"reg\" id=\"" + name + L"\"><rootkey>HKEY_CURRENT_USER</rootkey><key>" +
                       m_registry.Below(L"Tcp") + L"</key><valuename>" + name +
                       L"</valuename><value type=\"DWORD\">1</value></setting>";
                texts += L"<" + name + L"><Name>Setting " + name + L"</Name></" + name + L">";
            }
            xml += L"</cluster>";
            texts += L"<" + cluster.id + L"><Name>Cluster " + cluster.id + L"</Name></" + cluster.id + L">";
        }
        // The path below "absent" is never created, so the install check fails and the group ends
        // up without a cluster.
        xml += L"</group><group id=\"group_browser\"><cluster id=\"absent_browser\"><installcheck><path>" +
               m_folder.Path(L"absent\\browser.exe") +
               L"</path></installcheck><setting type=\"reg\" id=\"browser_setting\"><rootkey>HKEY_CURRENT_USER"
               L"</rootkey><key>" +
               m_registry.Below(L"Tcp") +
               L"</key><valuename>browser_setting</valuename><value type=\"DWORD\">1</value></setting></cluster>"
               L"</group></netboost>\r\n";
        texts += L"</texts>\r\n";
        OptimizerFiles files;
        files.settingsFile = m_folder.Create(L"IntOptSettings.dat", Utf8(xml)).c_str();
        files.textsFile = m_folder.Create(L"IntOpt_texts.dat", Utf8(texts)).c_str();
        files.storeFile = m_folder.Path(L"InternetOptimizer\\Int_Old_v1.dat").c_str();
        files.windowsBit = 8;
        ModuleSeams seams;
        // The lambda reads m_optimizer at each call, so the module can be made before the
        // optimizer; until the assignment below it would hand out null.
        seams.optimizer = [this] { return m_optimizer.get(); };
        m_module = new CNetboostGuiModule(seams);
        // The test's own reference, given back by Release in Close.
        m_module->AddRef();
        m_optimizer = std::make_unique<CInternetOptimizer>(files);
        m_frameRect = frame;
    }
    void Show()
    {
        ASSERT_TRUE(m_frame.Make(m_frameRect));
        // The page comes from the module and goes back through ReleaseGUICtrl in Close; the test
        // does not delete it.
        m_page = dynamic_cast<CInternetTuningGuiCtrl*>(m_module->GetGUICtrl());
        ASSERT_NE(m_page, nullptr);
        ASSERT_TRUE(m_page->CreateControl(
            WS_CHILD | WS_VISIBLE,
            RECT{0, 0, m_frameRect.right - m_frameRect.left, m_frameRect.bottom - m_frameRect.top}, &m_frame, 5));
        // The reading goes on after CreateControl has returned and needs messages pumped to end,
        // so the rows and buttons are ready to be tested only after this wait.
        ASSERT_TRUE(PumpUntil([&] { return !m_page->IsBusy(); })) << "the first reading ends";
    }
    void Close()
    {
        if (m_module != nullptr)
        {
            // The page goes first, then the module, then the optimizer: the module is handed a
            // plain pointer to the optimizer, which must not be used after the reset. The frame
            // follows last, after its child.
            m_module->ReleaseGUICtrl();
            m_page = nullptr;
            m_module->Release();
            m_module = nullptr;
        }
        m_optimizer.reset();
        if (m_frame.GetSafeHwnd())
            m_frame.DestroyWindow();
    }
    void SetValue(const std::wstring& name, DWORD value)
    {
        ASSERT_TRUE(m_registry.SetValue(L"Tcp", name.c_str(), REG_DWORD, &value, sizeof(value)));
    }
    DWORD Value(const std::wstring& name) const
    {
        const NetboostTest::RawValue raw = NetboostTest::ReadRaw(m_registry, L"Tcp", name.c_str());
        // Stays 0xFFFFFFFF for a value that is missing, of another type or of another size, so a
        // test must not store that number itself.
        DWORD value = 0xFFFFFFFF;
        if (raw.type == REG_DWORD && raw.bytes.size() == sizeof(value))
            memcpy(&value, raw.bytes.data(), sizeof(value));
        return value;
    }
    // The pointer belongs to the optimizer and is good until Close at the latest; null when no
    // group has the id.
    CSettingCluster* Cluster(const wchar_t* id) const
    {
        for (const auto& group : m_optimizer->GetGroups())
            for (const auto& cluster : group.clusters)
                if (cluster->GetId() == id)
                    return cluster.get();
        return nullptr;
    }
    // The row of the cluster, by its id.
    CListItemCtrl* Row(const wchar_t* id) const
    {
        for (CListItemCtrl* row : m_page->ClusterRows())
            if (row->Cluster()->GetId() == id)
                return row;
        return nullptr;
    }
    // The row of the cluster, checked against its cluster's state, the text key and state of its
    // button and whether its details box shows; null when there is none.
    CListItemCtrl* ExpectRow(const wchar_t* id, int state, const wchar_t* key, bool enabled, bool boxShown) const
    {
        CListItemCtrl* row = Row(id);
        // ASSERT needs a void function, so a missing row is recorded here and returned as null for
        // the caller to stop on.
        EXPECT_NE(row, nullptr) << id;
        if (row == nullptr)
            return nullptr;
        EXPECT_EQ(row->Cluster()->GetState(), state) << id;
        EXPECT_EQ(std::wstring(row->ButtonTextKey()), key) << id;
        // IsWindowEnabled looks at the button's own state, not its parents', so a row disabled as
        // a whole has to be tested on the row's window.
        EXPECT_EQ(IsWindowEnabled(row->Button().GetSafeHwnd()) != FALSE, enabled) << id;
        // The style bit is read because IsWindowVisible would also depend on the windows above the
        // box.
        EXPECT_EQ((row->DetailsBox().GetStyle() & WS_VISIBLE) != 0, boxShown) << id;
        return row;
    }
    // True picks the reset-all button, false the optimise-all one; the result is whether it can be
    // pressed.
    bool HeadButton(bool reset)
    {
        CZoCtrl_Button& button = reset ? m_page->Head().AdditionalButton() : m_page->Head().SolveButton();
        return IsWindowEnabled(button.GetSafeHwnd()) != FALSE;
    }
    // Sends the row the click notification in its button's name. SendMessage returns when the row
    // has handled it, and the message gets through for a disabled button too, which the click on
    // the optimal row relies on.
    static void Click(CListItemCtrl* row)
    {
        SendMessageW(row->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(CListItemCtrl::kButtonId, CZoCtrl_Button::kNotifyClick),
                     reinterpret_cast<LPARAM>(row->Button().GetSafeHwnd()));
    }
    static std::string Utf8(const std::wstring& text)
    {
        // The first call measures, the second fills. The explicit length keeps a terminating null
        // out of the count; an empty text gives 0 and an empty string.
        const int length =
            WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
        std::string bytes(length, '\0');
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), length, nullptr,
                            nullptr);
        return bytes;
    }

    // Optimal before (state 1), optimised earlier (2) and two settings wrong (3).
    void OpenThreeStates(const RECT& frame = kFrame)
    {
        // w2 and w3 stay missing, so they are the two wrong settings beside the optimal w1.
        Open({{L"optimal", {L"o1"}}, {L"resettable", {L"r1"}}, {L"wrong", {L"w1", L"w2", L"w3"}}}, frame);
        SetValue(L"o1", 1);
        SetValue(L"r1", 5);
        SetValue(L"w1", 1);
        (void)m_optimizer->CheckSettings(nullptr);
        // The optimizer itself takes r1 from 5 to 1, which leaves something to put back; a plain
        // write of 1 would make the cluster optimal like the first.
        ASSERT_TRUE(Cluster(L"resettable")->Optimize());
    }

    // Declared first and so destroyed last: the registry key and the folder outlive the optimizer
    // that works on them.
    const TestSupport::RegistrySandbox m_registry;
    const TestSupport::SandboxFolder m_folder;
    // Counted by reference and let go in Close, unlike the members around it.
    CNetboostGuiModule* m_module = nullptr;
    std::unique_ptr<CInternetOptimizer> m_optimizer;
    Frame m_frame;
    RECT m_frameRect{};
    CInternetTuningGuiCtrl* m_page = nullptr;
};
} // namespace

TEST_F(TuningPageTest, RowsFollowTheGroupsAndTheClustersStates)
{
    OpenThreeStates();
    Show();
    const HWND page = m_page->GetSafeHwnd();
    EXPECT_EQ(CountChildrenOfClass(page, CListItemCtrl_Seperator::kClassName), 1) << "the emptied group has none";
    EXPECT_EQ(CountChildrenOfClass(page, CListItemCtrl_ColoumnHeader::kClassName), 1);
    EXPECT_EQ(CountChildrenOfClass(page, CListItemCtrl::kClassName), 3);

    const struct
    {
        const wchar_t* id;
        int state;
        const wchar_t* key;
        bool enabled;
        bool boxShown;
    } rows[] = {
        {L"optimal", 1, L"IDS_INTOPT_RESULT_OPTIMAL", false, false},
        {L"resettable", 2, L"IDS_INTOPT_RESET_BTN_TITLE", true, false},
        {L"wrong", 3, L"IDS_INTOPT_RESOLVE_BTN_TITLE", true, true},
    };
    for (const auto& r : rows)
    {
        CListItemCtrl* row = ExpectRow(r.id, r.state, r.key, r.enabled, r.boxShown);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->GetItemHeight(), 48) << r.id << " starts collapsed";
        EXPECT_TRUE(IsWindowEnabled(row->GetSafeHwnd())) << r.id;
    }
    EXPECT_TRUE(HeadButton(true)) << "a cluster can be put back";
    EXPECT_TRUE(HeadButton(false)) << "two settings are not optimal";

    // Expanded: a caption and the two wrong settings, the row 5 below its details.
    CListItemCtrl* wrong = Row(L"wrong");
    EXPECT_EQ(wrong->GetDetailsCount(), 2);
    // A checked box means collapsed, so clearing it expands the row. Item 0 is the caption, items
    // 1 and 2 are w2 and w3; the row is 48 + 3 * 20 + 5 = 113 high.
    wrong->DetailsBox().SetCheckAndNotify(false);
    EXPECT_EQ(wrong->DetailsList().GetItemCount(), 3u);
    EXPECT_EQ(wrong->GetItemHeight(), wrong->DetailsList().GetBottom() + 5);
    EXPECT_EQ(wrong->DetailsList().GetBottom(), 48 + 3 * 20);
    auto* line = dynamic_cast<CListItemCtrl_Details*>(wrong->DetailsList().GetItem(2));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(std::wstring(line->NameLabel().GetText().GetString()), L"Setting w3");
    EXPECT_EQ(line->CurrentLabel().GetTextColor(), CListItemCtrl_Details::kCurrentColor);
    EXPECT_EQ(line->OptimalLabel().GetTextColor(), CListItemCtrl_Details::kOptimalColor);
    EXPECT_EQ(std::wstring(line->OptimalLabel().GetText().GetString()), L"1");
}

TEST_F(TuningPageTest, HeadButtonsFollowOptimiseAllAndResetAll)
{
    // All optimal and nothing to put back: neither may be pressed.
    Open({{L"first", {L"a"}}, {L"second", {L"b"}}});
    SetValue(L"a", 1);
    SetValue(L"b", 1);
    Show();
    EXPECT_FALSE(HeadButton(true));
    EXPECT_FALSE(HeadButton(false));
    Close();

    Open({{L"first", {L"a"}}, {L"second", {L"b"}}});
    SetValue(L"a", 1);
    // The registry keeps its values across Close, so "b" is overwritten here. 7 gives the reset an
    // old value to return to.
    SetValue(L"b", 7);
    Show();
    EXPECT_FALSE(HeadButton(true));
    EXPECT_TRUE(HeadButton(false));
    // The run goes on after the call returns, so the busy state is checked before messages are
    // pumped.
    m_page->OnOptimizeAll();
    EXPECT_TRUE(m_page->IsBusy());
    EXPECT_FALSE(HeadButton(false)) << "not twice at once";
    ASSERT_TRUE(PumpUntil([&] { return !m_page->IsBusy(); }));
    EXPECT_EQ(Value(L"b"), 1u);
    EXPECT_TRUE(HeadButton(true)) << "what optimise-all changed can be put back";
    EXPECT_FALSE(HeadButton(false));
    EXPECT_EQ(std::wstring(Row(L"second")->ButtonTextKey()), L"IDS_INTOPT_RESET_BTN_TITLE");

    m_page->OnResetAll();
    ASSERT_TRUE(PumpUntil([&] { return !m_page->IsBusy(); }));
    EXPECT_EQ(Value(L"b"), 7u);
    EXPECT_FALSE(HeadButton(true));
    EXPECT_TRUE(HeadButton(false));
    EXPECT_EQ(std::wstring(Row(L"second")->ButtonTextKey()), L"IDS_INTOPT_RESOLVE_BTN_TITLE");
}

TEST_F(TuningPageTest, ARowsRunKeepsThePageBusyUntilItsEndReport)
{
    OpenThreeStates();
    Show();
    CListItemCtrl* wrong = Row(L"wrong");
    wrong->DetailsBox().SetCheckAndNotify(false);
    Click(wrong);
    // Nothing is pumped between the click and these checks, so they see the page in mid-run. The
    // clicked row has its button disabled, the others their whole row.
    EXPECT_TRUE(m_page->IsBusy());
    EXPECT_TRUE(wrong->DetailsBox().GetCheck()) << "collapsed at the click";
    EXPECT_FALSE(IsWindowEnabled(wrong->Button().GetSafeHwnd()));
    for (const wchar_t* other : {L"optimal", L"resettable"})
        EXPECT_FALSE(IsWindowEnabled(Row(other)->GetSafeHwnd())) << other;
    EXPECT_FALSE(HeadButton(true));
    EXPECT_FALSE(HeadButton(false));

    // The page's busy count and the row's own running flag are separate, so both are awaited; the
    // count must then be back at 0, with each begin matched by an end.
    ASSERT_TRUE(PumpUntil([&] { return !m_page->IsBusy() && !wrong->IsRunning(); }));
    EXPECT_EQ(m_page->GetBusyCount(), 0);
    EXPECT_EQ(Value(L"w2"), 1u);
    EXPECT_EQ(Value(L"w3"), 1u);
    for (CListItemCtrl* row : m_page->ClusterRows())
        EXPECT_TRUE(IsWindowEnabled(row->GetSafeHwnd()));
    EXPECT_EQ(wrong->Cluster()->GetState(), CSettingCluster::kResettable);
    EXPECT_EQ(std::wstring(wrong->ButtonTextKey()), L"IDS_INTOPT_RESET_BTN_TITLE");
    EXPECT_TRUE(IsWindowEnabled(wrong->Button().GetSafeHwnd()));
    EXPECT_TRUE(wrong->DetailsBox().GetCheck());
    EXPECT_EQ(wrong->GetItemHeight(), 48);
    EXPECT_TRUE(HeadButton(true));
    EXPECT_FALSE(HeadButton(false));

    // A row whose cluster is optimal starts nothing: the page is idle again at once.
    Click(Row(L"optimal"));
    EXPECT_FALSE(m_page->IsBusy() && Row(L"optimal")->IsRunning());
    ASSERT_TRUE(PumpUntil([&] { return !m_page->IsBusy(); }));
    EXPECT_FALSE(Row(L"optimal")->IsRunning());
}

TEST_F(TuningPageTest, TheWheelOverTheHeadOrTheAdviceScrollsTheList)
{
    // Even collapsed, 12 rows of 48 need 576, more than the whole frame's 420.
    std::vector<ClusterSpec> many;
    for (int i = 0; i < 12; ++i)
        many.push_back({L"c" + std::to_wstring(i), {L"s" + std::to_wstring(i)}});
    Open(many, RECT{0, 0, 700, 420});
    Show();
    CZoCtrl_ListCtrl& list = m_page->List();
    ASSERT_GT(list.GetContentHeight(), list.GetHeight()) << "the rows do not fit";
    for (HWND target : {m_page->Head().GetSafeHwnd(), m_page->Advice().GetSafeHwnd()})
    {
        // Back to the top for each target, or the second would pass on the first one's scrolling.
        list.ScrollToItem(0);
        ASSERT_EQ(list.GetScrollPos(), 0);
        // WM_MOUSEWHEEL carries screen coordinates, hence the window rectangle. A negative delta
        // in the high word scrolls down, and the message is posted so that it passes through the
        // pump.
        RECT place{};
        GetWindowRect(target, &place);
        PostMessageW(target, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), MAKELPARAM(place.left + 5, place.top + 5));
        EXPECT_TRUE(PumpUntil([&] { return list.GetScrollPos() > 0; }));
    }
}

TEST_F(TuningPageTest, HidingThePageUpdatesTheModulesResult)
{
    Open({{L"first", {L"a", L"b"}}});
    Show();
    // The page's own reading does not touch the module's result. Hiding does: "a" and "b" are
    // missing, so the level goes from 0 to 2.
    EXPECT_EQ(m_module->GetResultLevel(-1), 0.0) << "no check ran";
    m_page->ShowWindow(SW_HIDE);
    EXPECT_EQ(m_module->GetResultLevel(-1), 2.0);
    wchar_t text[16] = {};
    m_module->GetResultText(text, 16, -1);
    EXPECT_EQ(std::wstring(text), L"2");
}

TEST_F(TuningPageTest, ARowWhoseSettingIsInAReadOnlyFileSaysItCannotBeChanged)
{
    const std::wstring file = m_folder.Create(L"net.cfg", "max_connections=4\n");
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY);
    // Only the read-only file; a registry setting not optimal beside one; the read-only file beside one optimal.
    Open({{L"locked", {}}, {L"mixed", {L"m1"}}, {L"optimal", {L"o1"}}}, kFrame, {L"net.cfg", L"net.cfg", L""});
    SetValue(L"o1", 1);
    Show();
    const struct
    {
        const wchar_t* id;
        int state;
        const wchar_t* key;
        bool enabled;
        // In "mixed" the registry setting comes under the first caption and the file under a
        // second one, which makes four lines; "locked" has one caption and one file.
        std::vector<bool> details; // per line: a caption, or a setting that may not be changed
    } rows[] = {
        {L"locked", CSettingCluster::kLocked, L"IDS_INTOPT_RESULT_READONLY", false, {false, true}},
        {L"mixed", CSettingCluster::kNotOptimal, L"IDS_INTOPT_RESOLVE_BTN_TITLE", true, {false, false, false, true}},
    };
    for (const auto& r : rows)
    {
        // Its details can be shown.
        CListItemCtrl* row = ExpectRow(r.id, r.state, r.key, r.enabled, true);
        ASSERT_NE(row, nullptr);
        row->DetailsBox().SetCheckAndNotify(false);
        ASSERT_EQ(row->DetailsList().GetItemCount(), r.details.size()) << r.id;
        for (size_t i = 0; i < r.details.size(); ++i)
        {
            auto* line = dynamic_cast<CListItemCtrl_Details*>(row->DetailsList().GetItem(i));
            ASSERT_NE(line, nullptr);
            EXPECT_EQ(line->IsLockedSetting(), r.details[i]) << r.id << " line " << i;
        }
        // Two lines give 48 + 40 + 5 = 93, four give 133.
        EXPECT_EQ(row->GetItemHeight(), 48 + static_cast<int>(r.details.size()) * 20 + 5) << r.id;
    }
    auto* locked = dynamic_cast<CListItemCtrl_Details*>(Row(L"locked")->DetailsList().GetItem(1));
    EXPECT_EQ(std::wstring(locked->CurrentLabel().GetText().GetString()), L"4");
    EXPECT_EQ(std::wstring(locked->OptimalLabel().GetText().GetString()), L"16");

    // Optimise-all changes the registry setting; the read-only file stays, and its row says so.
    m_page->OnOptimizeAll();
    ASSERT_TRUE(PumpUntil([&] { return !m_page->IsBusy(); }));
    EXPECT_EQ(Value(L"m1"), 1u);
    EXPECT_EQ(TestSupport::ReadWholeFile(file), "max_connections=4\n");
    // Resettable, although the file beside it is still not optimal: the change to m1 can be put
    // back.
    EXPECT_EQ(Row(L"mixed")->Cluster()->GetState(), CSettingCluster::kResettable);
    EXPECT_FALSE(HeadButton(false)) << "nothing left an optimise could change";
    EXPECT_EQ(std::wstring(Row(L"locked")->ButtonTextKey()), L"IDS_INTOPT_RESULT_READONLY");
    m_page->OnResetAll();
    ASSERT_TRUE(PumpUntil([&] { return !m_page->IsBusy(); }));
    // m1 was missing before, so the reset deletes it instead of writing a number.
    EXPECT_EQ(Value(L"m1"), 0xFFFFFFFFu) << "the reset still reaches the cluster beside the read-only file";
    // Windows does not delete a file while it is read-only, so the attribute is cleared before the
    // folder is cleaned up.
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A file that is there but could not be read (held by another program without sharing): the row says the
// setting's state is not known, never optimal, lists it apart, and offers nothing to press.
TEST_F(TuningPageTest, ARowWhoseSettingCouldNotBeCheckedSaysItIsNotKnown)
{
    const std::wstring file = m_folder.Create(L"net.cfg", "max_connections=4\n");
    // Share mode 0 makes other attempts to read the file fail; the handle lives to the end of the
    // test, so this covers the page's reading.
    const UniqueFileHandle held(CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    Open({{L"unknown", {}}, {L"optimal", {L"o1"}}}, kFrame, {L"net.cfg"});
    SetValue(L"o1", 1);
    Show();
    CListItemCtrl* row = ExpectRow(L"unknown", CSettingCluster::kUnknown, L"IDS_INTOPT_RESULT_UNKNOWN", false, true);
    ASSERT_NE(row, nullptr);
    row->DetailsBox().SetCheckAndNotify(false);
    // The caption and the file's line; unknown and locked are separate marks, and a file that
    // could not be read gets just the first.
    ASSERT_EQ(row->DetailsList().GetItemCount(), 2u);
    auto* line = dynamic_cast<CListItemCtrl_Details*>(row->DetailsList().GetItem(1));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->IsUnknownSetting());
    EXPECT_FALSE(line->IsLockedSetting());
    EXPECT_FALSE(HeadButton(false)) << "nothing an optimise could change";
}
