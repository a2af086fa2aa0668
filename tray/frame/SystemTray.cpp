/*
 * Keeps one shell notification icon alive, with its tooltip, balloons, popup menu and frame
 * animation. Everything the shell should know sits in m_data: setters write there first and then
 * send a modify, or just store the value while the icon is hidden or removed, so that a later add
 * carries it. m_hidden, m_removed and m_addPending track what the shell last accepted. Create must
 * come first, since it makes the window that receives the animation timer and the taskbar's
 * restart message. Clicks arrive through OnTrayNotification, which opens the menu or posts the
 * balloon link command. DestroyWindow undoes it all and also runs from the destructor.
 */
#include "tray/frame/SystemTray.h"

#include "platform/App.h"
#include "tray/frame/HiddenWindowClass.h"

#include <cwchar>
#include <string>

namespace
{
constexpr const wchar_t* kWindowClass = L"CSystemTray";
constexpr const wchar_t* kParkingClass = L"CSystemTrayParking";
constexpr int kClassNameChars = 256;
constexpr int kTitleGap = 8;
constexpr int kNoTrayWidth = 40;
constexpr int kNoTrayHeight = 20;
constexpr LONGLONG kTicksPerSecond = 10'000'000;

// Copies at most capacity - 1 characters and always terminates.
template <size_t N> void CopyCut(wchar_t (&target)[N], const wchar_t* text)
{
    // Null text leaves an empty string. With _TRUNCATE a long text is cut instead of raising an
    // invalid parameter error: a 128-character target keeps 127 characters of a 200-character
    // text.
    target[0] = L'\0';
    if (text != nullptr)
        wcsncpy_s(target, text, _TRUNCATE);
}

// Tells whether the shell knows hidden state and balloons, which came with Windows 2000 (NT
// version 5.0). If the version cannot be read, support is assumed. Without support, hiding means
// deleting the icon, and balloons are refused.
bool ReadStateSupport()
{
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!GetVersionExW(&version))
        return true;
#pragma GCC diagnostic pop
    return version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion > 4;
}

// Shared by all tray objects of the process; made on first use and made again if the window has
// been destroyed meanwhile.
HWND g_parkingWindow = nullptr;

HWND ParkingWindow()
{
    if (g_parkingWindow == nullptr || !::IsWindow(g_parkingWindow))
    {
        RegisterHiddenWindowClass(kParkingClass);
        g_parkingWindow = CreateWindowExW(0, kParkingClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                          GetModuleHandleW(nullptr), nullptr);
    }
    return g_parkingWindow;
}

// Narrows the rectangle in two steps while the taskbar's children are enumerated. The notification
// area replaces the taskbar's rectangle, then the clock cuts off its right end: an area from 1500
// to 1920 with a clock starting at 1850 becomes 1500 to 1850. The clock ends the search; without
// one, the whole notification area stands.
BOOL CALLBACK FindTrayChild(HWND window, LPARAM context)
{
    auto* area = reinterpret_cast<RECT*>(context);
    wchar_t name[kClassNameChars] = {};
    GetClassNameW(window, name, kClassNameChars - 1);
    if (wcscmp(name, L"TrayNotifyWnd") == 0)
    {
        ::GetWindowRect(window, area);
        return TRUE;
    }
    if (wcscmp(name, L"TrayClockWClass") == 0)
    {
        RECT clock = {};
        ::GetWindowRect(window, &clock);
        area->right = clock.left;
        return FALSE;
    }
    return TRUE;
}
} // namespace

CSystemTray::CSystemTray() : m_stateSupport(ReadStateSupport())
{
    // The record of this build: the fixed 952-byte size fits only one of its layouts.
    m_data.cbSize = sizeof m_data;
}

CSystemTray::~CSystemTray()
{
    // The shell has to let go of the icon before the cached handles are destroyed, as m_data.hIcon
    // may be one of them.
    DestroyWindow();
    for (auto& [id, icon] : m_iconCache)
        DestroyIcon(icon);
}

// Explorer broadcasts this message when it has built a new taskbar, for instance after a restart;
// icons added before are gone by then. Registration gives the same number to every program, so
// asking once is enough.
UINT CSystemTray::TaskbarCreatedMessage()
{
    static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
    return message;
}

// Used when the caller passes 0 as callback message. A registered number cannot collide with a
// WM_USER or WM_APP message of the window that receives it.
UINT CSystemTray::DefaultCallbackMessage()
{
    static const UINT message = RegisterWindowMessageW(L"CSystemTray::TrayNotify");
    return message;
}

BOOL CSystemTray::NotifyShell(DWORD message, NOTIFYICONDATAW* data)
{
    return Shell_NotifyIconW(message, data);
}

// Local wall-clock time in whole seconds; FILETIME counts in units of 100 ns, hence the division
// by ten million. StartAnimation and OnAnimationTimer use just the difference of two readings.
LONGLONG CSystemTray::NowSeconds() const
{
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    FILETIME time = {};
    SystemTimeToFileTime(&now, &time);
    return static_cast<LONGLONG>((static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime) /
           kTicksPerSecond;
}

// Makes the window once and reuses it afterwards. It is a top-level popup that is never shown
// here, not a message-only window, because broadcasts such as "TaskbarCreated" reach top-level
// windows only.
bool CSystemTray::EnsureWindow()
{
    if (GetSafeHwnd() != nullptr)
        return true;
    RegisterHiddenWindowClass(kWindowClass);
    return CreateEx(0, kWindowClass, L"", WS_POPUP, RECT{}, nullptr);
}

bool CSystemTray::Create(CWnd* parent, UINT callbackMessage, const wchar_t* tooltip, HICON icon, UINT id,
                         bool startHidden, const wchar_t* balloonText, const wchar_t* balloonTitle,
                         DWORD balloonIconFlags, UINT balloonTimeoutSeconds)
{
    if (!EnsureWindow())
        return false;
    // The shell sends its notices to this window. With a usable parent they go to the parent, not
    // to this object's WindowProc; the timer and the taskbar message still come to the own window.
    m_data.hWnd = parent != nullptr && parent->GetSafeHwnd() != nullptr ? parent->GetSafeHwnd() : GetSafeHwnd();
    m_data.uID = id;
    m_data.uCallbackMessage = callbackMessage != 0 ? callbackMessage : DefaultCallbackMessage();
    m_data.hIcon = icon;
    m_data.uFlags = NIF_ICON | NIF_MESSAGE;
    if (tooltip != nullptr && *tooltip != L'\0')
    {
        CopyCut(m_data.szTip, tooltip);
        m_data.uFlags |= NIF_TIP;
    }
    // Null balloon text means no balloon; an unsupported one is left out without failing the call.
    const bool balloon = m_stateSupport && balloonText != nullptr;
    if (balloon)
    {
        m_data.uFlags |= NIF_INFO;
        CopyCut(m_data.szInfo, balloonText);
        CopyCut(m_data.szInfoTitle, balloonTitle);
        // The shell takes milliseconds: 5 seconds become 5000.
        m_data.uTimeout = balloonTimeoutSeconds * 1000;
        m_data.dwInfoFlags = balloonIconFlags;
    }
    m_hidden = startHidden;
    if (m_stateSupport && startHidden)
    {
        m_data.uFlags |= NIF_STATE;
        m_data.dwState = NIS_HIDDEN;
        m_data.dwStateMask = NIS_HIDDEN;
    }
    // An icon that starts hidden on a shell without hidden state is not added at all. That counts
    // as success, and ShowIcon brings it up later.
    bool added = true;
    if (!startHidden || m_stateSupport)
    {
        added = NotifyShell(NIM_ADD, &m_data) != FALSE;
        m_removed = !added;
        // A refused icon counts as hidden too, so the setters store their values without calling
        // the shell. m_addPending sets it apart from an icon hidden on purpose.
        m_hidden = !added || startHidden;
        m_addPending = !added;
    }
    if (balloon)
    {
        // Later modifies must not show it again.
        m_data.szInfo[0] = L'\0';
        m_data.uFlags &= ~NIF_INFO;
    }
    // Also when the shell refused the icon: the add it retries later, at
    // "TaskbarCreated", must find a menu to open.
    if (m_menu == nullptr)
        m_menu = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id));
    return added;
}

// Adds the icon afresh and visible. The flags are rebuilt from the stored icon and callback, so a
// hidden state or balloon from Create is not repeated. An icon still present is deleted first,
// because the shell refuses a second add with the same window and id.
bool CSystemTray::AddIcon()
{
    if (!m_removed)
        RemoveIcon();
    m_data.uFlags = NIF_TIP;
    if (m_data.hIcon != nullptr)
        m_data.uFlags |= NIF_ICON;
    if (m_data.uCallbackMessage != 0)
        m_data.uFlags |= NIF_MESSAGE;
    if (!NotifyShell(NIM_ADD, &m_data))
    {
        m_addPending = true;
        return false;
    }
    m_removed = false;
    m_hidden = false;
    m_addPending = false;
    return true;
}

bool CSystemTray::RemoveIcon()
{
    // Removing also cancels an outstanding retry; otherwise the next taskbar restart would bring
    // the icon back.
    m_addPending = false;
    if (m_removed)
        return true;
    // The shell finds the icon by window and id, so the delete needs no flags. They are put back
    // for the next add. If the delete is refused, m_removed stays false and the caller gets false.
    const UINT flags = m_data.uFlags;
    m_data.uFlags = 0;
    if (NotifyShell(NIM_DELETE, &m_data))
    {
        m_hidden = true;
        m_removed = true;
    }
    m_data.uFlags = flags;
    return m_removed;
}

bool CSystemTray::HideIcon()
{
    if (m_removed || m_hidden)
        return true;
    // Without hidden state the icon is deleted instead; m_hidden then tells whether that worked.
    if (!m_stateSupport)
    {
        RemoveIcon();
        return m_hidden;
    }
    m_data.dwState = NIS_HIDDEN;
    m_data.dwStateMask = NIS_HIDDEN;
    m_hidden = Modify(NIF_STATE);
    return m_hidden;
}

bool CSystemTray::ShowIcon()
{
    // A removed icon has to be added again, as a modify cannot reach it. When the add succeeds it
    // clears m_hidden and the next test returns.
    if (m_removed)
        AddIcon();
    if (!m_hidden)
        return true;
    if (!m_stateSupport)
    {
        AddIcon();
        return !m_hidden;
    }
    // The mask names the bit to change and the zero state clears it, which makes the icon visible.
    m_data.dwState = 0;
    m_data.dwStateMask = NIS_HIDDEN;
    if (Modify(NIF_STATE))
        m_hidden = false;
    return !m_hidden;
}

void CSystemTray::ReaddIconIfNeeded()
{
    // An icon hidden or removed on purpose stays away when the taskbar returns. A refused add is
    // hidden as well, but its pending mark lets it through.
    if (!m_addPending && m_hidden)
        return;
    if (NotifyShell(NIM_ADD, &m_data))
    {
        m_addPending = false;
        m_removed = false;
        m_hidden = false;
    }
    else
    {
        m_addPending = true;
    }
}

// Sends one change under the given flag alone, then restores the standing flags. Icon and tip
// flags are merged in, so that a later add includes them; state and message flags are not.
// Standing flags 3 (message and icon) with a tip change (4) become 7, while a state change (8)
// leaves them at 3.
bool CSystemTray::Modify(UINT flag)
{
    const UINT flags = m_data.uFlags;
    m_data.uFlags = flag;
    const bool accepted = NotifyShell(NIM_MODIFY, &m_data) != FALSE;
    m_data.uFlags = flags | (flag & (NIF_ICON | NIF_TIP));
    return accepted;
}

bool CSystemTray::SetIcon(UINT resourceId)
{
    if (resourceId == 0)
        return false;
    HICON icon = nullptr;
    // Each resource is loaded once and kept, so switching back and forth creates no new handles.
    // The cache owns these icons and the destructor frees them.
    if (const auto cached = m_iconCache.find(resourceId); cached != m_iconCache.end())
    {
        icon = cached->second;
    }
    else
    {
        icon = static_cast<HICON>(
            LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resourceId), IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR));
        if (icon == nullptr)
            return false;
        m_iconCache[resourceId] = icon;
    }
    return SetIcon(icon);
}

// Stores the handle without taking ownership: no code here destroys an icon passed in this way, so
// it must stay valid while it is in use.
bool CSystemTray::SetIcon(HICON icon)
{
    m_data.hIcon = icon;
    m_data.uFlags |= NIF_ICON;
    // A hidden or removed icon keeps the picture for when it is shown.
    if (m_hidden || m_removed)
        return true;
    return Modify(NIF_ICON);
}

bool CSystemTray::SetStandardIcon(const wchar_t* systemIcon)
{
    const HICON icon = LoadIconW(nullptr, systemIcon);
    return icon != nullptr && SetIcon(icon);
}

bool CSystemTray::SetTooltipText(const wchar_t* text)
{
    if (text == nullptr)
        return false;
    // The text is stored even when the icon is away, and true then means kept, not shown. Empty
    // text is accepted and clears the tip; null is refused.
    CopyCut(m_data.szTip, text);
    m_data.uFlags |= NIF_TIP;
    if (m_hidden || m_removed)
        return true;
    return Modify(NIF_TIP);
}

bool CSystemTray::SetTooltipText(UINT stringId)
{
    wchar_t text[kTooltipChars] = {};
    if (LoadStringW(GetModuleHandleW(nullptr), stringId, text, static_cast<int>(kTooltipChars)) <= 0)
        return false;
    return SetTooltipText(text);
}

bool CSystemTray::ShowBalloon(const wchar_t* text, const wchar_t* title, DWORD iconFlags, UINT timeoutSeconds,
                              bool link)
{
    if (!m_stateSupport)
        return false;
    const UINT flags = m_data.uFlags;
    // Sends the balloon alone, then restores the flags and empties the text so that later calls do
    // not show it again.
    m_data.uFlags = NIF_INFO;
    CopyCut(m_data.szInfo, text);
    CopyCut(m_data.szInfoTitle, title);
    m_data.dwInfoFlags = iconFlags;
    m_data.uTimeout = timeoutSeconds * 1000;
    const bool shown = NotifyShell(NIM_MODIFY, &m_data) != FALSE;
    m_data.szInfo[0] = L'\0';
    m_data.uFlags = flags;
    // Set anew by every call that gets this far, so a click follows the choice made for the latest
    // balloon.
    m_linkPending = link;
    return shown;
}

bool CSystemTray::SetCallbackMessage(UINT message)
{
    m_data.uCallbackMessage = message != 0 ? message : DefaultCallbackMessage();
    m_data.uFlags |= NIF_MESSAGE;
    if (m_hidden || m_removed)
        return true;
    return Modify(NIF_MESSAGE);
}

bool CSystemTray::SetNotificationWnd(HWND window)
{
    if (window == nullptr || !::IsWindow(window))
        return false;
    m_data.hWnd = window;
    return Modify(0);
}

HMENU CSystemTray::GetPopupMenu() const
{
    // The menu resource is a bar whose first submenu is the popup. Null when no menu was loaded,
    // or after DestroyWindow; the menu methods then report failure.
    return m_menu != nullptr ? GetSubMenu(m_menu, 0) : nullptr;
}

bool CSystemTray::HasMenu() const
{
    return GetPopupMenu() != nullptr;
}

bool CSystemTray::SetMenuDefaultItem(UINT item, bool byPosition)
{
    const HMENU menu = GetPopupMenu();
    if (menu == nullptr)
        return false;
    // The choice is remembered because OnTrayNotification applies it again each time the menu
    // opens.
    if (item == m_defaultItem && byPosition == m_defaultByPosition)
        return true;
    m_defaultItem = item;
    m_defaultByPosition = byPosition;
    return ::SetMenuDefaultItem(menu, item, byPosition ? TRUE : FALSE) != FALSE;
}

void CSystemTray::GetMenuDefaultItem(UINT& item, bool& byPosition) const
{
    item = m_defaultItem;
    byPosition = m_defaultByPosition;
}

bool CSystemTray::SetMenuItemText(UINT position, const wchar_t* text)
{
    const HMENU menu = GetPopupMenu();
    if (menu == nullptr || text == nullptr)
        return false;
    MENUITEMINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING;
    info.dwTypeData = const_cast<wchar_t*>(text);
    return SetMenuItemInfoW(menu, position, TRUE, &info) != FALSE;
}

bool CSystemTray::SetMenuItemText(UINT position, UINT stringId)
{
    // With a buffer size of 0, LoadStringW returns a pointer into the resource itself. That text
    // has a length but no guaranteed terminator, so it is copied into a string first.
    const wchar_t* text = nullptr;
    const int length = LoadStringW(GetModuleHandleW(nullptr), stringId, reinterpret_cast<wchar_t*>(&text), 0);
    if (length <= 0 || text == nullptr)
        return false;
    return SetMenuItemText(position, std::wstring(text, static_cast<size_t>(length)).c_str());
}

bool CSystemTray::EnableMenuItem(UINT command, bool enable)
{
    const HMENU menu = GetPopupMenu();
    if (menu == nullptr)
        return false;
    // The call returns the item's previous state, or -1 when there is no such command. An item
    // that was already grey therefore counts as success.
    return ::EnableMenuItem(menu, command, MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED)) != -1;
}

bool CSystemTray::DeleteMenuItem(UINT command)
{
    const HMENU menu = GetPopupMenu();
    return menu != nullptr && ::DeleteMenu(menu, command, MF_BYCOMMAND) != FALSE;
}

bool CSystemTray::CheckMenuItem(UINT command, bool checked)
{
    const HMENU menu = GetPopupMenu();
    return menu != nullptr && ::CheckMenuItem(menu, command, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED)) !=
                                  static_cast<DWORD>(-1);
}

// Both ends are included: 128 to 130 gives three frames. A reversed range leaves the list empty,
// and the animation then shows nothing new. LoadIconW returns shared icons, which need no
// destroying.
bool CSystemTray::SetIconList(UINT firstId, UINT lastId)
{
    m_animationIcons.clear();
    if (lastId < firstId)
        return false;
    try
    {
        for (UINT id = firstId; id <= lastId; ++id)
            m_animationIcons.push_back(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id)));
    }
    catch (const std::bad_alloc&)
    {
        m_animationIcons.clear();
        return false;
    }
    return true;
}

// Takes the index of the last icon, not a count: 2 copies three handles. The handles themselves
// stay the caller's.
bool CSystemTray::SetIconList(const HICON* icons, int lastIndex)
{
    m_animationIcons.clear();
    if (icons == nullptr || lastIndex < 0)
        return false;
    try
    {
        m_animationIcons.assign(icons, icons + lastIndex + 1);
    }
    catch (const std::bad_alloc&)
    {
        m_animationIcons.clear();
        return false;
    }
    return true;
}

bool CSystemTray::StartAnimation(UINT stepMs, int periodSeconds)
{
    // Comes before the current icon is saved; a restart would otherwise save an animation frame as
    // the picture to return to.
    StopAnimation();
    m_animationIndex = 0;
    m_animationStart = NowSeconds();
    m_animationPeriod = periodSeconds;
    m_iconBeforeAnimation = m_data.hIcon;
    m_animationTimer = ::SetTimer(GetSafeHwnd(), kAnimationTimer, stepMs, nullptr);
    return m_animationTimer != 0;
}

bool CSystemTray::StepAnimation()
{
    if (m_animationIcons.empty())
        return false;
    // The index moves before the icon is set, so three frames appear as 1, 2, 0, 1 and so on.
    if (++m_animationIndex >= m_animationIcons.size())
        m_animationIndex = 0;
    return SetIcon(m_animationIcons[m_animationIndex]);
}

void CSystemTray::StopAnimation()
{
    if (m_animationTimer != 0 && GetSafeHwnd() != nullptr)
        ::KillTimer(GetSafeHwnd(), m_animationTimer);
    m_animationTimer = 0;
    // The saved picture goes back into m_data even when the icon is hidden or removed, so the next
    // showing does not start with an animation frame. Clearing the saved handle makes a second
    // stop harmless.
    if (m_iconBeforeAnimation != nullptr)
    {
        m_data.hIcon = m_iconBeforeAnimation;
        if (!m_hidden && !m_removed)
            Modify(NIF_ICON);
        m_iconBeforeAnimation = nullptr;
    }
}

void CSystemTray::OnAnimationTimer()
{
    const LONGLONG elapsed = NowSeconds() - m_animationStart;
    // A period of 0 or less runs until StopAnimation is called. Otherwise the elapsed whole
    // seconds must exceed the period: with 5, a tick at 5 still steps and one at 6 stops.
    if (m_animationPeriod > 0 && elapsed > m_animationPeriod)
        StopAnimation();
    else
        StepAnimation();
}

RECT CSystemTray::FindTrayArea()
{
    RECT area = {};
    const HWND taskbar = FindWindowW(L"Shell_TrayWnd", nullptr);
    if (taskbar == nullptr)
    {
        const int width = GetSystemMetrics(SM_CXSCREEN);
        const int height = GetSystemMetrics(SM_CYSCREEN);
        // On a 1920 by 1080 screen this is 1880, 1060 to 1920, 1080.
        return RECT{width - kNoTrayWidth, height - kNoTrayHeight, width, height};
    }
    ::GetWindowRect(taskbar, &area);
    // The taskbar's own rectangle is the starting value and remains the answer if neither child
    // window is found.
    EnumChildWindows(taskbar, &FindTrayChild, reinterpret_cast<LPARAM>(&area));
    return area;
}

void CSystemTray::AnimateWindowToTray(HWND window)
{
    RECT from = {};
    ::GetWindowRect(window, &from);
    const RECT to = FindTrayArea();
    DrawAnimatedRects(window, IDANI_CAPTION, &from, &to);
    // The parking window is never shown here, so a window placed under it is not displayed either.
    // The start rectangle was read above, before this move.
    if (const HWND parking = ParkingWindow())
        SetParent(window, parking);
    SetWindowLongPtrW(window, GWL_STYLE, GetWindowLongPtrW(window, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_VISIBLE));
}

void CSystemTray::AnimateWindowFromTray(HWND window)
{
    // Back to the desktop first, so that the window is top-level again when its rectangle is read
    // and when it is activated.
    SetParent(window, nullptr);
    const RECT from = FindTrayArea();
    RECT to = {};
    ::GetWindowRect(window, &to);
    DrawAnimatedRects(window, IDANI_CAPTION, &from, &to);
    // Setting the style bit directly paints nothing, which is why the full redraw with frame and
    // children follows.
    SetWindowLongPtrW(window, GWL_STYLE, GetWindowLongPtrW(window, GWL_STYLE) | WS_VISIBLE);
    ::RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
    if (g_parkingWindow != nullptr && ::IsWindow(g_parkingWindow))
        SetActiveWindow(g_parkingWindow);
    SetActiveWindow(window);
    SetForegroundWindow(window);
}

// Normally returns a new font that the caller must delete. If the stock font cannot be described,
// the stock font itself comes back, so callers compare with it before deleting.
HFONT CSystemTray::CreateBoldMenuFont()
{
    const auto stock = static_cast<HFONT>(GetStockObject(ANSI_VAR_FONT));
    LOGFONTW description = {};
    if (GetObjectW(stock, sizeof description, &description) == 0)
        return stock;
    description.lfWeight = FW_BOLD;
    return CreateFontIndirectW(&description);
}

bool CSystemTray::InsertMenuTitle(HMENU menu, const wchar_t* text)
{
    if (menu == nullptr || text == nullptr)
        return false;
    // Both go in at position 0, the separator first, so the title ends up above it. Existing items
    // move down by two, which matters to callers that address items by position. An owner-drawn
    // item keeps the pointer, not a copy: the text must live as long as the item.
    return InsertMenuW(menu, 0, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr) != FALSE &&
           InsertMenuW(menu, 0, MF_BYPOSITION | MF_OWNERDRAW | MF_DISABLED, 0, text) != FALSE;
}

void CSystemTray::MeasureMenuTitle(MEASUREITEMSTRUCT* item)
{
    const auto* text = reinterpret_cast<const wchar_t*>(item->itemData);
    if (text == nullptr)
        return;
    const HFONT font = CreateBoldMenuFont();
    const HDC screen = ::GetDC(nullptr);
    const HGDIOBJ old = SelectObject(screen, font);
    SIZE size = {};
    GetTextExtentPoint32W(screen, text, static_cast<int>(wcslen(text)), &size);
    // The font has to be out of the device context before it can be deleted.
    SelectObject(screen, old);
    ::ReleaseDC(nullptr, screen);
    if (font != GetStockObject(ANSI_VAR_FONT))
        DeleteObject(font);
    // Leaves room for the check mark column and a gap, the same offset DrawMenuTitle applies: a
    // 15-pixel check mark and 60 pixels of text give 83.
    item->itemWidth = static_cast<UINT>(GetSystemMetrics(SM_CXMENUCHECK) + size.cx + kTitleGap);
    item->itemHeight = static_cast<UINT>(size.cy);
}

void CSystemTray::DrawMenuTitle(const DRAWITEMSTRUCT* item)
{
    const auto* text = reinterpret_cast<const wchar_t*>(item->itemData);
    if (text == nullptr)
        return;
    RECT area = item->rcItem;
    FillRect(item->hDC, &area, GetSysColorBrush(COLOR_MENU));
    // Mode, colour and font are put back at the end, since the device context belongs to the menu
    // and is used for its other items too.
    const int oldMode = SetBkMode(item->hDC, TRANSPARENT);
    const COLORREF oldColour = SetTextColor(item->hDC, GetSysColor(COLOR_MENUTEXT));
    const HFONT font = CreateBoldMenuFont();
    const HGDIOBJ oldFont = SelectObject(item->hDC, font);
    area.left += GetSystemMetrics(SM_CXMENUCHECK) + kTitleGap;
    DrawTextW(item->hDC, text, -1, &area, DT_SINGLELINE | DT_VCENTER);
    SelectObject(item->hDC, oldFont);
    SetBkMode(item->hDC, oldMode);
    SetTextColor(item->hDC, oldColour);
    if (font != GetStockObject(ANSI_VAR_FONT))
        DeleteObject(font);
}

LRESULT CSystemTray::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The callback number varies at run time, so it cannot be a switch case. The test against 0
    // keeps WM_NULL from being taken for a notice while no callback is set.
    if (message == m_data.uCallbackMessage && message != 0)
        return OnTrayNotification(wParam, lParam);
    if (message == TaskbarCreatedMessage())
    {
        ReaddIconIfNeeded();
        return 0;
    }
    if (message == WM_SETTINGCHANGE)
    {
        const LRESULT result = CWnd::WindowProc(message, wParam, lParam);
        // A changed work area can mean that the taskbar moved or was rebuilt, so the icon is
        // checked here as well.
        if (wParam == SPI_SETWORKAREA)
            ReaddIconIfNeeded();
        return result;
    }
    if (message == WM_TIMER && wParam == kAnimationTimer)
    {
        OnAnimationTimer();
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

LRESULT CSystemTray::OnTrayNotification(WPARAM wParam, LPARAM lParam)
{
    // wParam carries the icon's id and the low word of lParam the mouse or balloon event. The
    // result is 0 when the id is not ours, or when there is no target window or no menu to open;
    // otherwise 1.
    if (wParam != m_data.uID)
        return 0;
    HWND target = m_target;
    if (target == nullptr)
    {
        const CWnd* main = GetMainWindow();
        target = main != nullptr ? main->GetSafeHwnd() : nullptr;
    }
    if (target == nullptr)
        return 0;
    switch (LOWORD(lParam))
    {
    // A click on a balloon with a link posts the link command to the target. On any other balloon
    // it opens the menu, like a click on the icon.
    case NIN_BALLOONUSERCLICK:
        if (m_linkPending)
        {
            ::PostMessageW(target, WM_COMMAND, kBalloonLinkCommand, 0);
            return 1;
        }
        [[fallthrough]];
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONUP: {
        const HMENU menu = GetPopupMenu();
        if (menu == nullptr)
            return 0;
        ::SetMenuDefaultItem(menu, m_defaultItem, m_defaultByPosition ? TRUE : FALSE);
        // Sent, not posted, so the receiver has finished updating the items before the menu opens.
        if (m_menuRefreshWindow != nullptr && ::IsWindow(m_menuRefreshWindow))
            ::SendMessageW(m_menuRefreshWindow, kMenuRefreshMessage, 0, 0);
        POINT cursor = {};
        GetCursorPos(&cursor);
        // The target must be in the foreground, or the menu would stay open when the user clicks
        // elsewhere. The empty message posted after the menu closes completes this known Win32
        // arrangement. The chosen command reaches the target as WM_COMMAND.
        SetForegroundWindow(target);
        TrackPopupMenu(menu, 0, cursor.x, cursor.y, 0, target, nullptr);
        ::PostMessageW(target, WM_NULL, 0, 0);
        return 1;
    }
    default:
        return 1;
    }
}

bool CSystemTray::DestroyWindow()
{
    // The timer and the icon go while their window still exists. Menu and timer fields are reset
    // on the way, so the destructor can run this again after an explicit call.
    StopAnimation();
    RemoveIcon();
    m_animationIcons.clear();
    if (m_menu != nullptr)
    {
        DestroyMenu(m_menu);
        m_menu = nullptr;
    }
    return GetSafeHwnd() != nullptr ? CWnd::DestroyWindow() : true;
}
