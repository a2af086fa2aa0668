// The tab control's menu column and page stack: creation, filling, layout and paint.
#include "main/controls/tabs/AltivoTabCtrl.h"

#include "main/controls/page/ChildWindows.h"
#include "main/controls/page/NorviProductCtrl.h"
#include "main/controls/tabs/DashboardPage.h"
#include "main/hosting/NorviProduct.h"
#include "main/hosting/NorviProductsMachine.h"
#include "toolkit/controls/ListScrollImages.h"

#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/LocalizedTexts.h"
#include "foundation/paths/Placeholders.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Handles.h"
#include "toolkit/fonts/ToolkitFonts.h"
#include "toolkit/styles/StyleLookup.h"

#include <algorithm>
#include <cmath>

namespace
{
// Children are created at this throwaway size; Layout gives them their real place afterwards, and
// PlaceOwnPage or PlaceDetails does so for product pages.
constexpr RECT kStartRect{0, 0, 10, 10};
constexpr DWORD kShown = WS_CHILD | WS_VISIBLE;
constexpr DWORD kShownDisabled = WS_CHILD | WS_VISIBLE | WS_DISABLED;
// SWP_NOREDRAW keeps the many moves of one layout from painting one by one; Layout makes up for it
// with a single Redraw at its end.
constexpr UINT kPlaceFlags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW;
// RGB leaves the top byte zero, so this value cannot collide with a real colour.
constexpr COLORREF kNone = static_cast<COLORREF>(-1);
constexpr int kBadgeSide = 21;
constexpr int kCommandHeight = 36;
// Both the width of the back button's strip and the left edge of a details page at rest, so the
// two meet without a gap.
constexpr int kDetailsLeft = 70;
constexpr UINT kOwnPageId = 1;

// Works from the inside out: the second key is looked up with the built-in value as its default,
// and that result becomes the default for the first key. The more specific key therefore belongs
// in first.
COLORREF Chain(const wchar_t* first, const wchar_t* second, COLORREF value)
{
    return GetStyleColor(first, GetStyleColor(second, value));
}
COLORREF MenuBackground()
{
    return Chain(L"TABCTRL_COLOR_MENU_DEF", L"TABCTRL_COLOR_BG", RGB(58, 58, 58));
}
COLORREF MenuHover()
{
    return Chain(L"TABCTRL_COLOR_MENU_OVER", L"TABCTRL_COLOR_MENUHILITE", RGB(40, 40, 40));
}
COLORREF MenuPressed()
{
    return Chain(L"TABCTRL_COLOR_MENU_DOWN", L"TABCTRL_COLOR_MENUDOWN", RGB(26, 23, 27));
}
COLORREF Font(const wchar_t* key)
{
    return Chain(key, L"TABCTRL_COLOR_FONT", RGB(240, 240, 240));
}

CString Atlas()
{
    return GetGrafixImagePath().GetPathString().GetString();
}

// Rounds the top gap up: a 17 pixel icon in a 36 pixel row gives 19 / 2.0 = 9.5, so it sits 10
// pixels below top. Dividing by 2.0 matters, since an integer division would cut the half off
// before ceil sees it.
void PlaceIcon(CZoCtrl_Image& icon, int top, int height)
{
    if (!icon.GetSafeHwnd())
        return;
    const int iconHeight = icon.GetImageHeight();
    icon.SetWindowPos(nullptr, 15, top + static_cast<int>(std::ceil((height - iconHeight) / 2.0)), icon.GetImageWidth(),
                      iconHeight, kPlaceFlags);
}
} // namespace

// The worker is started before any window exists and is handed this, so the members it shares with
// the window's thread rely on their in-class initialisers. A failed start is only traced; the
// control itself stays usable.
CAltivoTabCtrl::CAltivoTabCtrl()
{
    RegisterWindowClass(kClassName, nullptr);
    m_detailsThread = std::make_unique<WorkerThread>(&CAltivoTabCtrl::ShowHideDetailsThread, this,
                                                     CrashHandlerThreadFilter, "CAltivoTabCtrl::ShowHideDetailsThread");
    if (!m_detailsThread->Start())
        CrashHandlerTraceW(TraceLevel::kError, L"CTRL ### The details slide thread did not start");
}

// The slide thread may still be running while the pages are released, which is why ReleasePages
// detaches the details page under the slide lock. The thread must have ended before the members it
// reads through this are destroyed.
CAltivoTabCtrl::~CAltivoTabCtrl()
{
    ReleasePages();
    StopSlideThread();
}

// Raises the flag before waiting, while the thread can still read it. The null check lets a second
// call return at once.
void CAltivoTabCtrl::StopSlideThread()
{
    if (!m_detailsThread)
        return;
    m_stopThread = true;
    m_detailsThread->StopAndWait();
    m_detailsThread.reset();
}

// Needs a live machine as long as the host is registered. It can run twice, for example by an
// explicit call and then from the destructor: the second time m_registered is false, the page
// pointers are null and the lists are empty.
void CAltivoTabCtrl::ReleasePages()
{
    // Products must not call a host that is going: leave them before anything is freed.
    if (m_registered && m_machine)
        m_machine->RemoveProductHost(this);
    m_registered = false;
    m_posting = false;
    CZoCtrl* page = nullptr;
    {
        // Only the pointer and flags change under the lock. DestroyWindow sends its messages
        // synchronously, so it runs on the local copy after the lock is released and does not hold
        // up the slide thread.
        CSingleLock lock(m_slideLock);
        page = m_detailsPage;
        m_detailsPage = nullptr;
        m_slidingIn = false;
        m_slidingOut = false;
    }
    // The pages stay the products'; only their windows go with this control.
    if (page && page->GetSafeHwnd())
        page->DestroyWindow();
    // Null entries belong to the dashboard and to products whose page is a row of the list.
    for (CZoCtrl* own : m_ownPages)
        if (own && own->GetSafeHwnd())
            own->DestroyWindow();
    m_ownPages.clear();
    m_shownOwnPage = nullptr;
    // With the map empty, GetTabRow answers kNoRow for any tab.
    m_tabRows.clear();
    m_pageList.RemoveAllItems();
    // Layout and PaintContent take their count from the buttons and use the same index for badges
    // and logos, so these vectors have to be emptied together.
    m_tabButtons.clear();
    m_badges.clear();
    m_menuLogos.clear();
    m_tabProductKinds.clear();
}

// An existing window is reused; only a failed creation ends the call early. The tabs are filled
// together with the creation of the page list's window, so another call while that window exists
// adds no second set.
void CAltivoTabCtrl::Create(CNorviProductsMachine* machine, CWnd* parent)
{
    if (!GetSafeHwnd() && !CZoCtrl::Create(kClassName, L"", kShown, kStartRect, parent, kControlId))
        return;
    m_machine = machine;
    // Set before FillTabsAndPages registers this control as a host, because product events arrive
    // on other threads and may come as soon as the registration is done.
    m_posting = true;
    if (!ApplyStyle(L"TABCTRL"))
    {
        SetBackgroundColor(GetStyleColor(L"TABCTRL_COLOR_BG", RGB(58, 58, 58)));
        SetTransparent(false);
    }
    m_drawMenuBackground = HasStyleOption(L"draw_menu_bg");
    // Read before the tabs are filled, since LookOfTab passes it to the buttons. Only the value 1
    // turns gradients on; an absent entry counts as 0.
    m_menuGradients = GetPrivateProfileIntW(L"dashboard", L"menugradients", 0,
                                            GetProductConfigPath().GetPathString().GetString()) == 1;
    if (!m_pageList.GetSafeHwnd())
    {
        if (!ApplyStyle(L"MAIN_LISTCTRL"))
        {
            m_pageList.SetTransparent(false);
            m_pageList.SetBackgroundColor(GetStyleColor(L"TABCTRL_COLOR_LIST_BG", RGB(220, 220, 220)));
        }
        if (m_pageList.Create(kShown, kStartRect, this, 1, ListScrollImages()))
        {
            m_pageList.SetDrawOnParent(true, GetDrawTarget());
            m_pageList.SetRowMode(true);
            // With the wheel and the scroll bar off, neither can carry the user away from the
            // selected tab's page; ShowTabPage moves the list with ScrollToItem.
            m_pageList.SetWheelScrolling(false);
            m_pageList.GetScrollBar().SetSuppressed(true);
            FillTabsAndPages();
        }
    }
    CreateMenuChildren();
    // Until this call the children still have the size and place of kStartRect.
    Layout();
}

// A named style decides a child's look; where ApplyStyle returns false, the colours and fonts are
// set here from single style keys with built-in defaults. The children draw on the same target as
// this control, which lets PaintContent fix their stacking order.
void CAltivoTabCtrl::CreateMenuChildren()
{
    if (MakeChildWindow(m_companyLogo, kShown, this, 1))
    {
        m_companyLogo.SetDrawOnParent(true, GetDrawTarget());
        if (!m_companyLogo.ApplyStyle(L"IMAGE_MENU_LOGO_COMPANY"))
        {
            m_companyLogo.SetDrawMode(2);
            m_companyLogo.SetBackgroundColor(GetStyleColor(L"TABCTRL_COMPANYIMG_COLOR_BG", RGB(58, 58, 58)));
            m_companyLogo.SetTransparent(false);
        }
        (void)m_companyLogo.SetImage(
            Atlas(),
            GetStyleRect(L"TABCTRL_RECT_LOGO_AVO", GetStyleRect(L"TABCTRL_RECT_LOGO_COMPANY", {0, 0, 105, 33})));
    }
    // Without a style of its own this logo stays hidden, and Layout then reserves a fixed 72
    // pixels at the bottom instead of room for the image. It is created disabled, so it takes no
    // mouse input.
    if (MakeChildWindow(m_bottomLogo, kShownDisabled, this, 1))
    {
        m_bottomLogo.SetDrawOnParent(true, GetDrawTarget());
        if (!m_bottomLogo.ApplyStyle(L"IMAGE_MENU_LOGO_BOTTOM"))
            m_bottomLogo.ShowWindow(SW_HIDE);
    }
    // Created without WS_VISIBLE, because it belongs to a details page and not to the normal menu
    // column.
    if (MakeChildWindow(m_backButton, WS_CHILD, this, kBackCommand))
    {
        m_backButton.SetDrawOnParent(true, GetDrawTarget());
        if (!m_backButton.ApplyStyle(L"BTN_DETAILS_BACK"))
        {
            m_backButton.SetTransparent(false);
            // The back button's own keys fall back to the menu colours, so a style that sets only
            // the menu still gets a matching button.
            const COLORREF normal = GetStyleColor(L"BTNBACK_COLOR_DEF", MenuBackground());
            m_backButton.SetBackgroundColor(normal);
            m_backButton.SetBackgroundColors(normal, GetStyleColor(L"BTNBACK_COLOR_OVER", MenuHover()),
                                             GetStyleColor(L"BTNBACK_COLOR_DOWN", MenuPressed()),
                                             GetStyleColor(L"BTNBACK_COLOR_DISABLED", MenuBackground()), 0, false,
                                             kNone);
            m_backButton.SetImageCentered(true);
            (void)m_backButton.SetStateImages(Atlas(), GetStyleRect(L"TABCTRL_RECT_BTN_BACK", {154, 375, 176, 503}));
            m_backButton.SetLabelColors(Font(L"TABCTRL_COLOR_MENU_FONT"), Font(L"TABCTRL_COLOR_MENU_FONT_OVER"),
                                        Font(L"TABCTRL_COLOR_MENU_FONT_DOWN"), Font(L"TABCTRL_COLOR_MENU_FONT"), 0);
        }
    }
    // The members are held by reference, so the loop below creates the control's own buttons and
    // icons, not copies. A new command also needs an entry in Layout's table and in the two lists
    // at the end of PaintContent.
    const struct
    {
        CZoCtrl_Button& button;
        UINT id;
        const wchar_t* text;
        CZoCtrl_Image& icon;
        const wchar_t* iconKey;
        // Default source area in the image, as left, top, right, bottom: {0, 161, 24, 178} is 24
        // wide and 17 high.
        RECT iconPart;
    } commands[] = {
        {m_helpButton, kHelpCommand, L"IDS_HELP", m_helpIcon, L"TABCTRL_RECT_BTN_HELP", {0, 161, 24, 178}},
        {m_infoButton, kAboutCommand, L"IDS_INFO", m_infoIcon, L"TABCTRL_RECT_BTN_INFO", {0, 181, 24, 198}},
        {m_resetButton, kResetCommand, L"IDS_RESET", m_resetIcon, L"TABCTRL_RECT_BTN_RESET", {23, 181, 47, 198}},
        {m_settingsButton,
         kSettingsCommand,
         L"IDS_SETTINGS",
         m_settingsIcon,
         L"TABCTRL_RECT_BTN_SETTINGS",
         {23, 161, 47, 178}},
    };
    for (const auto& command : commands)
    {
        if (MakeChildWindow(command.button, kShown, this, command.id))
        {
            CZoCtrl_Button& button = command.button;
            button.SetDrawOnParent(true, GetDrawTarget());
            if (!button.ApplyStyle(L"BTN_MENU_SMALL"))
            {
                button.SetFont(GetStyleFontFace(1), Font(L"TABCTRL_COLOR_FONT"), 14, true, false, false);
                button.SetLabelColors(Font(L"TABCTRL_COLOR_MENU_FONT"), Font(L"TABCTRL_COLOR_MENU_FONT_OVER"),
                                      Font(L"TABCTRL_COLOR_MENU_FONT_DOWN"), Font(L"TABCTRL_COLOR_MENU_FONT"), 0);
                // Leaves room for the icon: PlaceIcon puts it at x 15, and with the default width
                // of 24 it ends at 39, 3 pixels before the text.
                button.SetContentInset(42, 0, 0, 0);
                button.SetTextFormat(0x824);
                button.SetBackgroundColors(MenuBackground(), MenuHover(), MenuPressed(), MenuBackground(), 0,
                                           m_menuGradients, kNone);
                button.SetBackgroundColor(MenuBackground());
            }
            if (command.id == kSettingsCommand)
                button.SetLabelTextById(command.text, 0);
            else
                button.SetLabelText(LoadLocalizedString(command.text, true), 0);
        }
        if (MakeChildWindow(command.icon, kShown, this, 1))
        {
            command.icon.SetDrawOnParent(true, GetDrawTarget());
            command.icon.SetDrawMode(2);
            (void)command.icon.SetImage(Atlas(), GetStyleRect(command.iconKey, command.iconPart));
        }
    }
}

// Builds the page rows, the tabs and the tab-to-row map in one pass. Tab 0 is the dashboard; each
// non-null product then adds one tab, one m_ownPages entry and one ownPage flag, but a list row
// only if it has no page of its own. A null product adds to none of them, which keeps the vectors
// parallel.
void CAltivoTabCtrl::FillTabsAndPages()
{
    // Kept so that ReleasePages removes the host only if it was really added.
    if (m_machine)
        m_registered = m_machine->AddProductHost(this, -1) > 0;
    // Must be the first item added, as row 0 is the dashboard's. After release the unique_ptr no
    // longer deletes the page, so nothing in this method frees it.
    std::unique_ptr<CZoCtrl_ListItemCtrl> dashboard = CreateDashboardPage(m_machine, this);
    (void)m_pageList.AddItem(dashboard.release(), L"CDashBoardCtrl", true);
    AddTab(LoadLocalizedString(L"IDS_DASHBOARD", true), true,
           GetStyleRect(L"PRODUCT_MENULOGO_DASHBOARD", {0, 64, 24, 84}), -1, false);
    // Holds the dashboard's place, so that m_ownPages can be indexed by tab number.
    m_ownPages.push_back(nullptr);
    // Has no entry for the dashboard, unlike m_ownPages: element 0 is the first product.
    std::vector<bool> ownPage;

    const KvOSAL::KvPath config = GetProductConfigPath();
    // Despite its key, the setting decides here whether product titles are put in capitals; it is
    // passed to AddTab as upperCase. The dashboard passes false.
    const bool useLogo = GetPrivateProfileIntW(L"install", L"uselogo", 1, config.GetPathString().GetString()) == 1;
    // Without a machine the count is 0 and the control shows the dashboard alone.
    const int count = m_machine ? m_machine->GetProductCount() : 0;
    for (int index = 0; index < count; ++index)
    {
        CNorviProduct* product = m_machine->GetProduct(index);
        if (product == nullptr)
            continue;
        CZoCtrl* own = product->GetGUICtrl();
        // The page refers to its product by the machine's index, not by tab or row number, which
        // can differ from it.
        if (own == nullptr)
            (void)m_pageList.AddItem(new CNorviProductCtrl(this, m_machine, index), CNorviProductCtrl::kClassName,
                                     true);
        const NorviModuleInfo* info = product->GetInfo();
        // The title rules get the ini lookup and the placeholder expansion as callbacks. A product
        // without info starts from an empty title. The first callback holds config by reference,
        // so it may be used only while this method runs.
        CString text = TabRules::TabTitle(
            info ? CString(info->title.GetString()) : CString(),
            [&config](const CString& key, const CString& fallback) {
                return CString(
                    ReadIniString(L"dashboard", key.GetString(), fallback.GetString(), config.GetPathString())
                        .GetString());
            },
            [](CString& value) { ExpandPlaceholders(value); });
        AddTab(text, false, info ? info->menuIconRect : RECT{}, product->GetProductKind(), useLogo);
        m_ownPages.push_back(own);
        ownPage.push_back(own != nullptr);
    }
    // Example: of three products only the second has its own page. The list then holds the
    // dashboard at row 0, the first product at 1 and the third at 2, so the tabs map to 0, 1,
    // kNoRow, 2.
    m_tabRows = TabRules::TabRows(ownPage);
}

// The number of buttons on entry is the new tab's index, from which the command id and the badge
// id are derived; the vectors therefore grow only at the end. All four get an entry even if a
// window could not be made, and Layout checks the handles before it moves anything.
void CAltivoTabCtrl::AddTab(CString text, bool dashboard, const RECT& menuLogo, int kind, bool upperCase)
{
    auto button = std::make_unique<CZoCtrl_Button>();
    const UINT id = kFirstTabCommand + static_cast<UINT>(m_tabButtons.size());
    if (button->Create(L"", kShown, kStartRect, this, id))
    {
        button->SetDrawOnParent(true, GetDrawTarget());
        if (!button->ApplyStyle(dashboard ? L"BTN_MENU_DOWN" : L"BTN_MENU"))
        {
            LookOfTab(*button, dashboard);
            button->SetFontSize(14);
            // Keeps the title clear of its neighbours: the menu logo starts at x 15, and in a
            // column of 210 the text ends at 170, 5 pixels before the badge at 175.
            button->SetContentInset(45, 0, 40, 0);
            button->SetTextFormat(dashboard ? 0x804 : 0x814);
            button->SetBold(true);
            // Part of the built-in look only: a button that took a style keeps its title as given.
            // The text is a by-value copy, so the caller's string is unchanged.
            if (upperCase)
                text.MakeUpper();
        }
        button->SetLabelText(text, 0);
    }
    auto logo = std::make_unique<CZoCtrl_Image>();
    // The logo lies over the tab button; being disabled, it takes no mouse input from it.
    if (logo->Create(L"", kShownDisabled, kStartRect, this, 1))
    {
        logo->SetDrawOnParent(true, GetDrawTarget());
        (void)logo->SetImage(Atlas(), menuLogo);
    }
    // The dashboard gets a badge object too, but no window for it, so that m_badges keeps the same
    // indexes as the buttons.
    auto badge = std::make_unique<CResultCtrl>(true);
    if (!dashboard)
    {
        const RECT offset = GetStyleRect(L"RESULTCTRL_TABMENU_RECT_INNERTEXT_OFFSET", {0, 2, 0, 0});
        badge->SetInnerTextOffset(offset.left, offset.top, offset.right, offset.bottom);
        const UINT badgeId = static_cast<UINT>(TabRules::BadgeId(static_cast<int>(m_tabButtons.size())));
        // Before the window: the badge's label takes the target when it is made.
        badge->SetDrawOnParent(true, GetDrawTarget());
        if (badge->CreateControl(kShown, kStartRect, this, badgeId))
        {
            badge->SetFontSize(12);
            badge->SetBackgroundColor(GetBackgroundColor());
        }
    }
    m_tabButtons.push_back(std::move(button));
    m_menuLogos.push_back(std::move(logo));
    m_badges.push_back(std::move(badge));
    m_tabProductKinds.push_back(kind);
}

// Sets only colours, so it can be applied again when a tab changes state. The fourth colour is the
// disabled one and repeats the normal colour in both branches.
void CAltivoTabCtrl::LookOfTab(CZoCtrl_Button& button, bool active)
{
    const COLORREF background = MenuBackground();
    if (active)
    {
        // All three active backgrounds fall back to TABCTRL_COLOR_MENUDOWN; a style with that key
        // alone gives an active tab that does not change under the mouse.
        const COLORREF normal = Chain(L"TABCTRL_COLOR_MENUACTIVE_DEF", L"TABCTRL_COLOR_MENUDOWN", RGB(26, 23, 27));
        button.SetBackgroundColors(normal,
                                   Chain(L"TABCTRL_COLOR_MENUACTIVE_OVER", L"TABCTRL_COLOR_MENUDOWN", RGB(26, 23, 27)),
                                   Chain(L"TABCTRL_COLOR_MENUACTIVE_DOWN", L"TABCTRL_COLOR_MENUDOWN", RGB(26, 23, 27)),
                                   normal, 0, m_menuGradients, background);
        button.SetLabelColors(Font(L"TABCTRL_COLOR_MENUACTIVE_FONT"), Font(L"TABCTRL_COLOR_MENUACTIVE_FONT_OVER"),
                              Font(L"TABCTRL_COLOR_MENUACTIVE_FONT_DOWN"), Font(L"TABCTRL_COLOR_MENUACTIVE_FONT"), 0);
        return;
    }
    button.SetBackgroundColors(background, MenuHover(), MenuPressed(), background, 0, m_menuGradients, kNone);
    button.SetLabelColors(Font(L"TABCTRL_COLOR_MENU_FONT"), Font(L"TABCTRL_COLOR_MENU_FONT_OVER"),
                          Font(L"TABCTRL_COLOR_MENU_FONT_DOWN"), Font(L"TABCTRL_COLOR_MENU_FONT"), 0);
}

void CAltivoTabCtrl::OnSize(UINT type, int cx, int cy)
{
    CZoCtrl::OnSize(type, cx, cy);
    Layout();
}

// Places the logo and tabs from the top down and the commands from the bottom up. It can be called
// by a WM_SIZE before the children exist, hence the handle checks throughout.
void CAltivoTabCtrl::Layout()
{
    if (!GetSafeHwnd())
        return;
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    const int w = client.right;
    const int h = client.bottom;
    int y = 0;
    if (m_companyLogo.GetSafeHwnd())
    {
        // The header is at least as high as the style asks, and grows with a taller image. A 33
        // pixel image leaves the default 73, so with tabs of 70 the first ones start at 73, 143
        // and 213.
        const int logoHeight = std::max(GetStyleInt(L"MAIN_HEADER_HEIGHT", 73), m_companyLogo.GetImageHeight());
        m_companyLogo.SetWindowPos(nullptr, 0, 0, kMenuWidth, logoHeight, kPlaceFlags);
        y = logoHeight;
    }
    const int tabHeight = GetStyleInt(L"TABCTRL_MENU_HEIGHT", 70);
    for (size_t tab = 0; tab < m_tabButtons.size(); ++tab)
    {
        if (m_tabButtons[tab]->GetSafeHwnd())
            m_tabButtons[tab]->SetWindowPos(nullptr, 0, y, kMenuWidth, tabHeight, kPlaceFlags);
        // Rounded up like the command icons: (70 - 21) / 2.0 = 24.5 puts the badge 25 pixels below
        // the tab's top.
        if (m_badges[tab]->GetSafeHwnd())
            m_badges[tab]->SetWindowPos(nullptr, 175, y + static_cast<int>(std::ceil((tabHeight - kBadgeSide) / 2.0)),
                                        kBadgeSide, kBadgeSide, kPlaceFlags);
        CZoCtrl_Image& logo = *m_menuLogos[tab];
        if (logo.GetSafeHwnd())
            logo.SetWindowPos(nullptr, 15, y + (tabHeight - logo.GetImageHeight()) / 2, logo.GetImageWidth(),
                              logo.GetImageHeight(), kPlaceFlags);
        y += tabHeight;
    }
    // The limits at 0 matter for small windows: at the starting width of 10, w - kMenuWidth would
    // be -200. Unlike the menu children, the list is moved without SWP_NOREDRAW.
    if (m_pageList.GetSafeHwnd())
        m_pageList.SetWindowPos(nullptr, kMenuWidth, 0, std::max(0, w - kMenuWidth),
                                std::max(0, h - GetStyleInt(L"TABCTRL_CONTENT_BOTTOM_OFFSET", 10)),
                                SWP_NOZORDER | SWP_NOACTIVATE);
    PlaceOwnPage();
    const bool bottomLogo = m_bottomLogo.GetSafeHwnd() && m_bottomLogo.IsWindowVisible();
    // Distance from the bottom edge to the top of the info button, itself 36 high. With a logo the
    // button ends where the image begins. Without one, a height of 600 gives info 528, help 492,
    // reset 456 and settings 420, with 36 pixels free below.
    const int b = bottomLogo ? m_bottomLogo.GetImageHeight() + 36 : 72;
    const struct
    {
        CZoCtrl_Button& button;
        CZoCtrl_Image& icon;
        int top;
        bool shrinks;
    } commands[] = {{m_infoButton, m_infoIcon, h - b, false},
                    {m_helpButton, m_helpIcon, h - b - kCommandHeight, false},
                    {m_resetButton, m_resetIcon, h - b - 2 * kCommandHeight, true},
                    {m_settingsButton, m_settingsIcon, h - b - 3 * kCommandHeight, true}};
    // The shrinking stops at font size 1, so a label that cannot fit does not loop forever. Sizes
    // are only lowered here, not raised again when there is more room.
    for (const auto& command : commands)
    {
        // Passes over the icon as well, so an icon is not placed without its button.
        if (!command.button.GetSafeHwnd())
            continue;
        // Long labels of these two lose a point at a time until they fit the column.
        while (command.shrinks && command.button.GetFontSize() > 1 && command.button.GetPreferredWidth() > kMenuWidth)
            command.button.SetFontSize(command.button.GetFontSize() - 1);
        command.button.SetWindowPos(nullptr, 0, command.top, kMenuWidth, kCommandHeight, kPlaceFlags);
        PlaceIcon(command.icon, command.top, kCommandHeight);
    }
    if (bottomLogo)
    {
        CWnd* target = GetDrawTarget();
        RECT targetClient{};
        ::GetClientRect(target && target->GetSafeHwnd() ? target->GetSafeHwnd() : m_hWnd, &targetClient);
        const int imageHeight = m_bottomLogo.GetImageHeight();
        m_bottomLogo.SetWindowPos(nullptr, 0, targetClient.bottom - imageHeight, kMenuWidth, imageHeight, kPlaceFlags);
    }
    int offset = 0;
    {
        // Copies the offset and lets go of the lock before PlaceDetails, which moves windows and
        // so sends messages synchronously.
        CSingleLock lock(m_slideLock);
        offset = m_slideOffset;
    }
    PlaceDetails(offset);
    Redraw(false);
}

// An offset of 0 is the resting place. The page keeps its width while it slides: in a client area
// 1000 wide it is 930 wide, at x 70 for offset 0 and at x 1000, just out of view, for offset 930.
// Without a details page the call does nothing.
void CAltivoTabCtrl::PlaceDetails(int offset)
{
    CZoCtrl* page = CurrentDetailsPage();
    if (page == nullptr || !page->GetSafeHwnd() || !m_hWnd)
        return;
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    // The page paints itself as a window: the slide moves it; the back button is drawn with an offset.
    page->SetWindowPos(nullptr, kDetailsLeft + offset, 0, std::max(0, static_cast<int>(client.right) - kDetailsLeft),
                       client.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
    page->SetDrawOffset(offset, 0, offset, 0);
    if (m_backButton.GetSafeHwnd())
    {
        // The button's window stays at the left edge during the slide; only its drawing is
        // shifted.
        m_backButton.SetWindowPos(nullptr, 0, 0, kDetailsLeft, client.bottom, kPlaceFlags);
        m_backButton.SetDrawOffset(offset, 0, offset, 0);
    }
}

void CAltivoTabCtrl::PlaceOwnPage()
{
    // Where the page stack stands, which it stands in for.
    if (m_shownOwnPage == nullptr || !m_shownOwnPage->GetSafeHwnd() || !m_hWnd)
        return;
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    // Repeats the page list's rectangle from Layout, so a change to one has to be made in the
    // other.
    m_shownOwnPage->SetWindowPos(
        nullptr, kMenuWidth, 0, std::max(0, static_cast<int>(client.right) - kMenuWidth),
        std::max(0, static_cast<int>(client.bottom) - GetStyleInt(L"TABCTRL_CONTENT_BOTTOM_OFFSET", 10)), kPlaceFlags);
}

// Shows either the page list, scrolled to the tab's row, or the product's own page in the same
// area, and hides the other. An index out of range, or an own page whose window cannot be made,
// ends at the list without a new own page.
void CAltivoTabCtrl::ShowTabPage(size_t tab)
{
    const int row = GetTabRow(tab);
    CZoCtrl* own = row == TabRules::kNoRow && tab < m_ownPages.size() ? m_ownPages[tab] : nullptr;
    // Reselecting the same tab leaves its page visible, which avoids a flicker.
    if (m_shownOwnPage != nullptr && m_shownOwnPage != own && m_shownOwnPage->GetSafeHwnd())
        m_shownOwnPage->ShowWindow(SW_HIDE);
    m_shownOwnPage = nullptr;
    // An own page gets its window when its tab is first shown and keeps it for later visits. It is
    // created hidden, so it does not appear at kStartRect before it is placed.
    if (own != nullptr && !own->GetSafeHwnd())
    {
        // Drawn with the other children, so the report window and the menu column paint over and beside it.
        own->SetDrawOnParent(true, GetDrawTarget());
        if (!own->CreateControl(WS_CHILD, kStartRect, this, kOwnPageId))
        {
            CrashHandlerTraceW(TraceLevel::kError, L"CTRL ### The own page of tab %d has no window",
                               static_cast<int>(tab));
            own = nullptr;
        }
    }
    if (own == nullptr)
    {
        if (m_pageList.GetSafeHwnd())
        {
            m_pageList.ShowWindow(SW_SHOW);
            if (row >= 0)
                m_pageList.ScrollToItem(static_cast<size_t>(row));
        }
        return;
    }
    // Set before PlaceOwnPage, which works on this member and returns at once while it is null.
    m_shownOwnPage = own;
    if (m_pageList.GetSafeHwnd())
        m_pageList.ShowWindow(SW_HIDE);
    PlaceOwnPage();
    // Under a module's details page it waits until the page has slid out.
    if (!IsDetailsShown())
        own->ShowWindow(SW_SHOW);
}

// Drawing order is stacking order here: what is drawn later covers what came before. While a
// details page is open, only it and the back button are drawn, and the menu column and page stack
// are left out.
void CAltivoTabCtrl::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    CZoCtrl* page = CurrentDetailsPage();
    if (page != nullptr && page->GetSafeHwnd())
    {
        // A page that is not drawn on its parent paints through its own window and must not be
        // painted a second time here.
        if (page->IsDrawnOnParent())
            page->DrawTo(dc, 1.0f);
        m_backButton.DrawTo(dc, 1.0f);
        return;
    }
    const UniqueBrush dark(CreateSolidBrush(GetStyleColor(L"TABCTRL_COLOR_SEPARATORLINE_DARK", RGB(41, 41, 43))));
    const COLORREF brightColour = GetStyleColor(L"TABCTRL_COLOR_SEPARATORLINE_BRIGHT", RGB(88, 88, 90));
    const UniqueBrush bright(CreateSolidBrush(brightColour));
    const UniqueBrush first(CreateSolidBrush(GetStyleColor(L"TABCTRL_COLOR_SEPARATORLINE_FIRST", brightColour)));
    m_companyLogo.DrawTo(dc, alpha);
    // Where the tabs begin, in the coordinates of rect; without a logo window that is the top of
    // rect.
    const int logoBottom = rect.top + (m_companyLogo.GetSafeHwnd() ? m_companyLogo.GetHeight() : 0);
    if (m_drawMenuBackground)
    {
        const UniqueBrush menu(CreateSolidBrush(GetStyleColor(L"TABCTRL_COLOR_BG", RGB(58, 58, 58))));
        FillRect(dc, &rect, menu.Get());
    }
    const int borders = GetStyleInt(L"MENU_ITEMBORDERS", 2);
    // The bright fill lies one row lower and covers all but the first dark row. With borders 2 and
    // bottom 143, dark fills rows 141 and 142, then bright fills 142 and 143, leaving one dark row
    // above two bright ones.
    const auto band = [&](int bottom) {
        RECT line{rect.left, bottom - borders, rect.left + kMenuWidth, bottom};
        FillRect(dc, &line, dark.Get());
        OffsetRect(&line, 0, 1);
        FillRect(dc, &line, bright.Get());
    };
    for (size_t tab = 0; tab < m_tabButtons.size(); ++tab)
    {
        m_tabButtons[tab]->DrawTo(dc, 1.0f);
        m_badges[tab]->DrawTo(dc, 1.0f);
        m_menuLogos[tab]->DrawTo(dc, 1.0f);
        if (borders > 0 && m_tabButtons[tab]->GetSafeHwnd())
            band(rect.top + m_tabButtons[tab]->GetBottom());
    }
    // Drawn after the tabs, as it lies on the first tab's top rows and would be covered by its
    // button. It is borders - 1 high: one row for 2, nothing for 1.
    if (borders > 0)
    {
        RECT line{rect.left, logoBottom, rect.left + kMenuWidth, logoBottom + borders - 1};
        FillRect(dc, &line, first.Get());
    }
    // The buttons come before the icons in this list, because the icons lie on top of them.
    for (CZoCtrl* child :
         std::initializer_list<CZoCtrl*>{&m_settingsButton, &m_resetButton, &m_helpButton, &m_infoButton,
                                         &m_settingsIcon, &m_helpIcon, &m_infoIcon, &m_resetIcon, &m_bottomLogo})
        child->DrawTo(dc, alpha);
    // A separate pass after the buttons, since a band reaches one row into the button below it and
    // would be overdrawn there.
    if (borders > 0)
        for (CZoCtrl_Button* button : {&m_settingsButton, &m_resetButton, &m_helpButton, &m_infoButton})
            if (button->GetSafeHwnd())
                band(rect.top + button->GetTop());
    m_pageList.DrawTo(dc, alpha);
    // Tests only the pointer and the drawing mode, so m_shownOwnPage has to be cleared before its
    // page goes away, as ReleasePages does.
    if (m_shownOwnPage != nullptr && m_shownOwnPage->IsDrawnOnParent())
        m_shownOwnPage->DrawTo(dc, alpha);
}
