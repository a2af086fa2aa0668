// The notification-area icon on a real window under the test display, with
// the shell's calls recorded instead of made: its states, the re-add when the
// taskbar comes back, the text limits, the routing of the icon's notifications
// and the menu it opens, and the animation's end.
#include "tests/tray/RecordingTray.h"
#include "tray/resources/resource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
constexpr UINT kCloseMenuMessage = WM_APP + 1;

// The target of the menu and the refresh window at once: it records what
// reaches it, and closes the menu by a posted message as soon as it opens.
class MenuTarget : public CWnd
{
  public:
    std::vector<UINT> seen;
    std::vector<WPARAM> commands;

    bool Make()
    {
        WNDCLASSEXW description{};
        description.cbSize = sizeof description;
        description.lpfnWndProc = ::DefWindowProcW;
        description.hInstance = GetModuleHandleW(nullptr);
        description.lpszClassName = L"TrayTestTarget";
        RegisterClassExW(&description);
        return CreateEx(0, L"TrayTestTarget", L"", WS_POPUP, RECT{}, nullptr);
    }

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == CSystemTray::kMenuRefreshMessage || message == WM_INITMENUPOPUP)
            seen.push_back(message);
        if (message == WM_INITMENUPOPUP)
            PostMessage(kCloseMenuMessage);
        if (message == kCloseMenuMessage)
            EndMenu();
        if (message == WM_COMMAND)
            commands.push_back(wParam);
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

void Pump()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
}

HICON Icon()
{
    return LoadIconW(nullptr, IDI_APPLICATION);
}
} // namespace

TEST(SystemTray, IconStatesFollowTheShellsAnswers)
{
    RecordingTray tray;
    ASSERT_TRUE(tray.Create(nullptr, kCallback, L"tip", Icon(), kIconId, false));
    EXPECT_FALSE(tray.IsRemoved());
    EXPECT_FALSE(tray.IsHidden());
    EXPECT_TRUE(tray.HasMenu());

    EXPECT_TRUE(tray.HideIcon());
    EXPECT_TRUE(tray.IsHidden());
    EXPECT_EQ(tray.calls.back().flags, static_cast<UINT>(NIF_STATE));
    EXPECT_EQ(tray.calls.back().state, static_cast<DWORD>(NIS_HIDDEN));
    // A hidden icon takes a new tooltip without telling the shell.
    const size_t before = tray.calls.size();
    EXPECT_TRUE(tray.SetTooltipText(L"new tip"));
    EXPECT_EQ(tray.calls.size(), before);

    EXPECT_TRUE(tray.ShowIcon());
    EXPECT_FALSE(tray.IsHidden());
    EXPECT_EQ(tray.calls.back().stateMask, static_cast<DWORD>(NIS_HIDDEN));
    EXPECT_EQ(tray.calls.back().state, 0u);

    EXPECT_TRUE(tray.RemoveIcon());
    EXPECT_TRUE(tray.IsRemoved());
    EXPECT_EQ(tray.Messages(), (std::vector<DWORD>{NIM_ADD, NIM_MODIFY, NIM_MODIFY, NIM_DELETE}));
    // The add takes the tooltip the hidden icon was given.
    EXPECT_TRUE(tray.ShowIcon());
    EXPECT_EQ(tray.calls.back().message, static_cast<DWORD>(NIM_ADD));
    EXPECT_EQ(tray.calls.back().tip, L"new tip");
    EXPECT_FALSE(tray.IsRemoved());

    // Without a hidden state in the shell, hiding removes the icon and balloons are refused.
    RecordingTray old;
    old.WithoutStateSupport();
    ASSERT_TRUE(old.Create(nullptr, kCallback, L"tip", Icon(), kIconId, false));
    EXPECT_TRUE(old.HideIcon());
    EXPECT_TRUE(old.IsRemoved());
    EXPECT_FALSE(old.ShowBalloon(L"text", L"title", NIIF_INFO, 3, false));
}

TEST(SystemTray, TaskbarCreatedAndWorkAreaAddTheIconAgainUnlessHidden)
{
    RecordingTray tray;
    tray.accept = false;
    EXPECT_FALSE(tray.Create(nullptr, kCallback, L"tip", Icon(), kIconId, false));
    EXPECT_TRUE(tray.IsAddPending());
    EXPECT_TRUE(tray.IsRemoved());
    // The menu is there for the icon a later add brings.
    EXPECT_TRUE(tray.HasMenu());

    // The shell is back: the pending add goes through.
    tray.accept = true;
    tray.calls.clear();
    ::SendMessageW(tray.GetSafeHwnd(), CSystemTray::TaskbarCreatedMessage(), 0, 0);
    EXPECT_EQ(tray.Messages(), std::vector<DWORD>{NIM_ADD});
    EXPECT_FALSE(tray.IsAddPending());
    EXPECT_FALSE(tray.IsRemoved());

    // A visible icon comes back after each restart and work-area change.
    tray.calls.clear();
    ::SendMessageW(tray.GetSafeHwnd(), CSystemTray::TaskbarCreatedMessage(), 0, 0);
    ::SendMessageW(tray.GetSafeHwnd(), WM_SETTINGCHANGE, SPI_SETWORKAREA, 0);
    ::SendMessageW(tray.GetSafeHwnd(), WM_SETTINGCHANGE, SPI_SETDESKWALLPAPER, 0);
    EXPECT_EQ(tray.Messages(), (std::vector<DWORD>{NIM_ADD, NIM_ADD}));

    // A hidden one stays away.
    ASSERT_TRUE(tray.HideIcon());
    tray.calls.clear();
    ::SendMessageW(tray.GetSafeHwnd(), CSystemTray::TaskbarCreatedMessage(), 0, 0);
    EXPECT_TRUE(tray.calls.empty());
    EXPECT_TRUE(tray.IsHidden());
}

TEST(SystemTray, TextsAreCutToTheRecordsLimits)
{
    const std::wstring tip(200, L't');
    const std::wstring text(300, L'x');
    const std::wstring title(100, L'y');
    RecordingTray tray;
    ASSERT_TRUE(tray.Create(nullptr, kCallback, tip.c_str(), Icon(), kIconId, false, text.c_str(), title.c_str(),
                            NIIF_INFO, 5));
    const ShellCall added = tray.calls.back();
    EXPECT_EQ(added.tip, tip.substr(0, 127));
    EXPECT_EQ(added.info, text.substr(0, 255));
    EXPECT_EQ(added.infoTitle, title.substr(0, 63));
    EXPECT_TRUE(added.flags & NIF_INFO);

    // Later changes do not show the balloon again.
    ASSERT_TRUE(tray.SetTooltipText(tip.c_str()));
    EXPECT_EQ(tray.calls.back().flags, static_cast<UINT>(NIF_TIP));
    EXPECT_EQ(tray.calls.back().info, L"");

    ASSERT_TRUE(tray.ShowBalloon(text.c_str(), nullptr, NIIF_INFO, 30, false));
    EXPECT_EQ(tray.calls.back().flags, static_cast<UINT>(NIF_INFO));
    EXPECT_EQ(tray.calls.back().info, text.substr(0, 255));
    EXPECT_EQ(tray.calls.back().infoTitle, L"");
    EXPECT_EQ(std::wstring(tray.GetTooltipText()), tip.substr(0, 127));
}

TEST(SystemTray, NotificationsOpenTheMenuAfterItsRefreshOrPostTheBalloonLink)
{
    MenuTarget target;
    ASSERT_TRUE(target.Make());
    RecordingTray tray;
    ASSERT_TRUE(tray.Create(nullptr, kCallback, L"tip", Icon(), kIconId, false));
    tray.SetTargetWnd(target.GetSafeHwnd());
    tray.SetMenuRefreshWindow(target.GetSafeHwnd());

    struct Route
    {
        WPARAM id;
        UINT event;
        bool linkBalloon;
        LRESULT result;
        bool menuOpens;
        bool linkPosted;
    };
    const Route routes[] = {
        {kIconId + 1, WM_LBUTTONUP, false, 0, false, false},   {kIconId, WM_LBUTTONUP, false, 1, true, false},
        {kIconId, WM_LBUTTONDBLCLK, false, 1, true, false},    {kIconId, WM_RBUTTONUP, false, 1, true, false},
        {kIconId, WM_MOUSEMOVE, false, 1, false, false},       {kIconId, NIN_BALLOONUSERCLICK, false, 1, true, false},
        {kIconId, NIN_BALLOONUSERCLICK, true, 1, false, true},
    };
    for (const Route& route : routes)
    {
        target.seen.clear();
        target.commands.clear();
        ASSERT_TRUE(tray.ShowBalloon(L"text", L"title", NIIF_INFO, 3, route.linkBalloon));
        EXPECT_EQ(tray.Notify(route.id, route.event), route.result) << route.event;
        Pump();
        const std::vector<UINT> opened = {CSystemTray::kMenuRefreshMessage, WM_INITMENUPOPUP};
        EXPECT_EQ(target.seen, route.menuOpens ? opened : std::vector<UINT>{}) << route.event;
        EXPECT_EQ(target.commands,
                  route.linkPosted ? std::vector<WPARAM>{CSystemTray::kBalloonLinkCommand} : std::vector<WPARAM>{})
            << route.event;
    }

    // The default item is applied as the menu opens.
    ASSERT_TRUE(tray.SetMenuDefaultItem(3, true));
    EXPECT_EQ(tray.Notify(kIconId, WM_LBUTTONUP), 1);
    EXPECT_EQ(GetMenuDefaultItem(tray.GetPopupMenu(), TRUE, 0), 3u);
    target.DestroyWindow();
}

TEST(SystemTray, AnimationStopsOnTheFirstTickPastItsPeriodWithTheIconBack)
{
    RecordingTray tray;
    const HICON saved = Icon();
    ASSERT_TRUE(tray.Create(nullptr, kCallback, L"tip", saved, kIconId, false));
    const HICON frames[] = {LoadIconW(nullptr, IDI_WARNING), LoadIconW(nullptr, IDI_ERROR)};
    ASSERT_TRUE(tray.SetIconList(frames, 1));
    ASSERT_TRUE(tray.StartAnimation(60'000, 3));
    ASSERT_TRUE(tray.IsAnimating());

    const auto tick = [&](LONGLONG now) {
        tray.now = now;
        ::SendMessageW(tray.GetSafeHwnd(), WM_TIMER, CSystemTray::kAnimationTimer, 0);
        return tray.GetIcon();
    };
    EXPECT_EQ(tick(1001), frames[1]);
    EXPECT_EQ(tick(1003), frames[0]);
    EXPECT_TRUE(tray.IsAnimating());
    EXPECT_EQ(tick(1004), saved);
    EXPECT_FALSE(tray.IsAnimating());
    EXPECT_EQ(tray.calls.back().icon, saved);
    // Another timer of the window is not the animation's.
    ::SendMessageW(tray.GetSafeHwnd(), WM_TIMER, CSystemTray::kAnimationTimer + 1, 0);
    EXPECT_EQ(tray.GetIcon(), saved);
}

TEST(SystemTray, MenuItemsKeepTheirCommandAndStateWhenTheirTextChanges)
{
    RecordingTray tray;
    ASSERT_TRUE(tray.Create(nullptr, kCallback, L"tip", Icon(), kIconId, false));
    ASSERT_TRUE(tray.EnableMenuItem(ID_TRAY_LASTNOTIFICATION, false));
    ASSERT_TRUE(tray.SetMenuItemText(2, L"Changed"));
    const HMENU menu = tray.GetPopupMenu();
    EXPECT_EQ(GetMenuItemID(menu, 2), static_cast<UINT>(ID_TRAY_LASTNOTIFICATION));
    EXPECT_TRUE(GetMenuState(menu, ID_TRAY_LASTNOTIFICATION, MF_BYCOMMAND) & MF_GRAYED);
    wchar_t text[64] = {};
    GetMenuStringW(menu, 2, text, 64, MF_BYPOSITION);
    EXPECT_STREQ(text, L"Changed");

    // A title heads the menu, drawn by its owner, with a separator below it.
    ASSERT_TRUE(CSystemTray::InsertMenuTitle(menu, L"Title"));
    EXPECT_TRUE(GetMenuState(menu, 0, MF_BYPOSITION) & MF_OWNERDRAW);
    EXPECT_TRUE(GetMenuState(menu, 0, MF_BYPOSITION) & MF_DISABLED);
    EXPECT_TRUE(GetMenuState(menu, 1, MF_BYPOSITION) & MF_SEPARATOR);
    MEASUREITEMSTRUCT measure = {};
    measure.itemData = reinterpret_cast<ULONG_PTR>(L"Title");
    CSystemTray::MeasureMenuTitle(&measure);
    EXPECT_GT(measure.itemWidth, static_cast<UINT>(GetSystemMetrics(SM_CXMENUCHECK) + 8));
    EXPECT_GT(measure.itemHeight, 0u);
}
