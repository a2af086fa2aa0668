// The default head of a module page under the display, with a scripted
// product machine and the sample module with its own page: its buttons and
// animation for the product's states, product events from another thread,
// its commands, and the page's life in its module.
#include "framework/gui/BaseCheckModuleGUICtrl.h"
#include "framework/gui/DefaultCheckModuleHeadCtrl.h"
#include "framework/gui/HeadIcons.h"
#include "tests/framework/gui_module/HeadTestSupport.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TextBytes.h"
#include "tests/support/WaitFor.h"

#include "foundation/identity/TrackerBinding.h"
#include "platform/MessagePump.h"
#include "toolkit/SharedLibrary.h"

#include <objidl.h>

#include <gdiplus.h>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace
{
constexpr RECT kIconPart{196, 374, 231, 409};

bool HasDisplay()
{
    return GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) > 0;
}

#define REQUIRE_DISPLAY()                                                                                              \
    if (!HasDisplay())                                                                                                 \
    GTEST_SKIP() << "windows need a display"

bool Shown(CWnd& control)
{
    return control.GetSafeHwnd() && (control.GetStyle() & WS_VISIBLE) != 0;
}

bool Enabled(CWnd& control)
{
    return control.GetSafeHwnd() && IsWindowEnabled(control.GetSafeHwnd());
}

// Lets the posted messages of this thread run until the condition holds.
bool PumpUntil(const std::function<bool()>& condition)
{
    return TestSupport::WaitFor([&] {
        PumpPendingMessages();
        return condition();
    });
}

class Parent : public CZoCtrl
{
  public:
    Parent() { created = CreateControl(WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 200}, nullptr, 0); }
    bool created = false;
};

struct OwnSolve : CDefaultCheckModuleHeadCtrl::IOwnSolveButtonHost
{
    void OnOwnSolveButton() override { ++calls; }
    int calls = 0;
};

struct Additional : CDefaultCheckModuleHeadCtrl::IAdditionalButtonHost
{
    void OnAdditionalButton() override { ++calls; }
    int calls = 0;
};

class DefaultHeadTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The recording tracker answers the head's binding while the test lasts.
        m_trackerFolder = TestSupport::ProgramFolder() + L"fixtures\\tracker\\";
        m_trackerLog = m_trackerFolder + L"tracker-calls-" + std::to_wstring(GetCurrentProcessId()) + L".log";
        DeleteFileW(m_trackerLog.c_str());
        SetTrackerLibraryFolder(m_trackerFolder.c_str());
        ASSERT_TRUE(InitSharedLibrary());
        ASSERT_TRUE(m_library.Loaded());
        m_module = m_library.Create();
        ASSERT_NE(m_module, nullptr);
        m_parent = std::make_unique<Parent>();
    }
    void TearDown() override
    {
        m_parent.reset();
        m_library.Destroy(m_module);
        ShutdownSharedLibrary();
        SetTrackerLibraryFolder(L"");
        DeleteFileW(m_trackerLog.c_str());
    }

    // A head for sub-module 2 of product 0 of the scripted machine.
    void CreateHead(CDefaultCheckModuleHeadCtrl& head, bool showSolve, const RECT& icon = kIconPart)
    {
        head.m_productMachine = &m_machine;
        head.m_productIndex = 0;
        head.m_subModuleIndex = 2;
        ASSERT_TRUE(m_parent->created);
        ASSERT_TRUE(head.Create(m_parent.get(), m_module, showSolve, icon));
        head.SetWindowPos(nullptr, 0, 0, 800, head.GetHeight(), SWP_NOZORDER);
    }

    void SetStates(int product, int subModule, double level)
    {
        m_machine.moduleState = product;
        m_machine.subModuleState = subModule;
        m_machine.result.resultLevel = level;
    }

    std::string TrackerCalls() const { return TestSupport::ReadWholeFile(m_trackerLog); }

    std::wstring m_trackerFolder;
    std::wstring m_trackerLog;
    GuiSampleLibrary m_library;
    IModule* m_module = nullptr;
    ScriptedMachine m_machine;
    std::unique_ptr<Parent> m_parent;
};
} // namespace

TEST_F(DefaultHeadTest, HeightsAndTheIcon)
{
    REQUIRE_DISPLAY();
    CDefaultCheckModuleHeadCtrl head;
    CreateHead(head, true);
    EXPECT_EQ(head.GetHeight(), 70);
    head.m_additionalRow = true;
    EXPECT_EQ(head.GetHeight(), 120);
    EXPECT_TRUE(Shown(head.Icon()));
    EXPECT_STREQ(head.GetModuleIdentifier().GetString(), L"GuiSample");
    // It registered with the machine for its product.
    ASSERT_EQ(m_machine.hosts.size(), 1u);

    CDefaultCheckModuleHeadCtrl withoutIcon;
    CreateHead(withoutIcon, true, RECT{});
    EXPECT_FALSE(Shown(withoutIcon.Icon()));
    // A head without a module is refused.
    CDefaultCheckModuleHeadCtrl noModule;
    EXPECT_FALSE(noModule.Create(m_parent.get(), nullptr, true, kIconPart));
}

// Under the shipped styles, the solve button of a head that gets its title from
// the module reads like one a page sets itself: in capitals.
TEST_F(DefaultHeadTest, TheSolveButtonsTitleReadsAlikeWhoeverSetsIt)
{
    REQUIRE_DISPLAY();
    CDefaultCheckModuleHeadCtrl fromModule;
    CreateHead(fromModule, true);
    EXPECT_EQ(Ascii(fromModule.SolveButton().GetLabelText(0).GetString()), "SOLVE");
    OwnSolve page;
    CDefaultCheckModuleHeadCtrl own;
    CreateHead(own, true);
    own.SetOwnSolveButton(L"Restore", &page);
    EXPECT_EQ(Ascii(own.SolveButton().GetLabelText(0).GetString()), "RESTORE");
}

// Every module page's head icon is drawn in the shipped atlas where the page
// falls back to it, so no head stands without its icon.
TEST_F(DefaultHeadTest, EveryPagesIconIsDrawnInTheAtlas)
{
    const std::wstring file = TestSupport::ProgramFolder() + L"grafix\\all.png";
    auto atlas = std::make_unique<Gdiplus::Bitmap>(file.c_str());
    ASSERT_EQ(atlas->GetLastStatus(), Gdiplus::Ok);
    for (const HeadIcons::Part& part : HeadIcons::kAll)
    {
        const RECT& r = part.fallback;
        ASSERT_LE(static_cast<UINT>(r.right), atlas->GetWidth()) << Ascii(part.key);
        ASSERT_LE(static_cast<UINT>(r.bottom), atlas->GetHeight()) << Ascii(part.key);
        // Most of an icon is drawn: a stray stroke of a neighbour is not one.
        int drawn = 0;
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x)
            {
                Gdiplus::Color pixel;
                drawn += atlas->GetPixel(x, y, &pixel) == Gdiplus::Ok && pixel.GetA() > 0 ? 1 : 0;
            }
        EXPECT_GT(drawn, (r.right - r.left) * (r.bottom - r.top) / 3) << Ascii(part.key);
    }
}

TEST_F(DefaultHeadTest, ButtonsFollowTheProductEventsFromAnotherThread)
{
    REQUIRE_DISPLAY();
    CDefaultCheckModuleHeadCtrl head;
    CreateHead(head, true);
    CNorviProductHost* host = &head;

    // A check starts on an action thread: the head only posts, its thread changes the buttons.
    SetStates(5, 5, 0.0);
    std::thread([host] {
        host->OnCheckBegin(nullptr, 2);
        (void)host->OnProgress(nullptr, 2);
    }).join();
    ASSERT_TRUE(PumpUntil([&] { return head.IsAnimating(); }));
    EXPECT_TRUE(Shown(head.CancelButton()));
    EXPECT_FALSE(Shown(head.SolveButton()));
    EXPECT_TRUE(Shown(head.LoadingAnimation()));

    // It ends with findings: solve shown and enabled.
    SetStates(1, 1, 12.0);
    std::thread([host] { host->OnCheckEnd(nullptr, 2); }).join();
    ASSERT_TRUE(PumpUntil([&] { return !head.IsAnimating(); }));
    EXPECT_FALSE(Shown(head.CancelButton()));
    EXPECT_FALSE(Shown(head.LoadingAnimation()));
    EXPECT_TRUE(Shown(head.SolveButton()));
    EXPECT_TRUE(Enabled(head.SolveButton()));

    // Nothing found: shown but disabled, unless solving is always allowed and allow is given.
    SetStates(1, 1, 0.0);
    head.UpdateButtons(true);
    EXPECT_TRUE(Shown(head.SolveButton()));
    EXPECT_FALSE(Enabled(head.SolveButton()));
    head.m_solveAlwaysAllowed = true;
    head.UpdateButtons(true);
    EXPECT_TRUE(Enabled(head.SolveButton()));
    head.UpdateButtons(false);
    EXPECT_FALSE(Enabled(head.SolveButton()));
}

TEST_F(DefaultHeadTest, WithoutShowSolveTheSolveButtonNeverShows)
{
    REQUIRE_DISPLAY();
    CDefaultCheckModuleHeadCtrl head;
    CreateHead(head, false);
    for (const int state : {0, 1, 2, 5})
    {
        SetStates(state, state, 12.0);
        head.m_solveAlwaysAllowed = true;
        head.UpdateButtons(true);
        EXPECT_FALSE(Shown(head.SolveButton())) << state;
    }
}

TEST_F(DefaultHeadTest, CommandsGoToTheHostsOrTheMachineAndAreTracked)
{
    REQUIRE_DISPLAY();
    CDefaultCheckModuleHeadCtrl head;
    CreateHead(head, true);
    const HWND window = head.GetSafeHwnd();
    const auto click = [&](UINT id) { SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, 0), 0); };

    click(CDefaultCheckModuleHeadCtrl::kSolveId);
    EXPECT_EQ(m_machine.resolves, 1);
    EXPECT_EQ(m_machine.resolvedProduct, 0);
    EXPECT_EQ(m_machine.resolvedSubModule, 2);

    // An own-solve host takes the button: no resolve through the machine.
    OwnSolve own;
    head.m_ownSolveHost = &own;
    click(CDefaultCheckModuleHeadCtrl::kSolveId);
    EXPECT_EQ(own.calls, 1);
    EXPECT_EQ(m_machine.resolves, 1);

    Additional additional;
    click(CDefaultCheckModuleHeadCtrl::kAdditionalId);
    head.m_additionalButtonHost = &additional;
    click(CDefaultCheckModuleHeadCtrl::kAdditionalId);
    EXPECT_EQ(additional.calls, 1);

    click(CDefaultCheckModuleHeadCtrl::kCancelId);
    EXPECT_EQ(m_machine.cancels, 1);
    EXPECT_EQ(m_machine.cancelledProduct, 0);

    const std::string calls = TrackerCalls();
    EXPECT_NE(calls.find("T TrackEvent CLICKS|DETAILS|BTN_SOLVE_GuiSample|||0\n"), std::string::npos) << calls;
    EXPECT_NE(calls.find("T TrackEvent CLICKS|DETAILS|BTN_ADDITIONAL_GuiSample|||0\n"), std::string::npos) << calls;
}

TEST_F(DefaultHeadTest, APageIsMadeOnceReleasedAndMadeAnew)
{
    REQUIRE_DISPLAY();
    auto* gui = dynamic_cast<IGuiModule*>(m_module);
    ASSERT_NE(gui, nullptr);
    EXPECT_EQ(m_module->GetModuleType(), 0x21F);
    CZoCtrl* page = gui->GetGUICtrl();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(gui->GetGUICtrl(), page);
    // Cast here, across the module's border, as the host does.
    auto* modulePage = dynamic_cast<CBaseCheckModuleGUICtrl*>(page);
    ASSERT_NE(modulePage, nullptr);
    modulePage->m_productMachine = &m_machine;
    modulePage->m_productIndex = 0;
    modulePage->m_subModuleIndex = 2;
    ASSERT_TRUE(page->CreateControl(WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10}, m_parent.get(), 1));
    const HWND pageWindow = page->GetSafeHwnd();
    int created = 0, deleted = 0;
    m_library.PageCounts(created, deleted);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(deleted, 0);

    gui->ReleaseGUICtrl();
    EXPECT_FALSE(IsWindow(pageWindow));
    m_library.PageCounts(created, deleted);
    EXPECT_EQ(deleted, 1);

    ASSERT_NE(gui->GetGUICtrl(), nullptr);
    m_library.PageCounts(created, deleted);
    EXPECT_EQ(created, 2);
    // The module's end deletes the page it still holds.
    m_library.Destroy(m_module);
    m_module = nullptr;
    m_library.PageCounts(created, deleted);
    EXPECT_EQ(deleted, 2);
}
