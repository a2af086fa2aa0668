/*
 * Shows a dashboard tile with a picture, a news item, a stored reminder or a fixed text. Create
 * starts the store query and shows provisional content; the posted answer comes through
 * OnNewsAnswer to ShowContent, which chooses the content again, fills the child controls and lays
 * them out. The mode set by ChooseContent decides what follows: which children show, where they go
 * and what a click does. Events of a hosted product enter at OnSolveEnd and are posted on to
 * OnResolved, which ends the reminder and runs Create again.
 */
#include "main/controls/widgets/NewsfeedCtrl.h"

#include "main/controls/widgets/WidgetLooks.h"

#include "main/controls/tabs/AltivoTabCtrl.h"
#include "main/hosting/NorviProduct.h"
#include "main/hosting/NorviProductsMachine.h"

#include "foundation/identity/TrackerBinding.h"
#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/KvPath.h"
#include "foundation/paths/LocalizedTexts.h"
#include "foundation/registry/RegistrySettings.h"
#include "framework/services/NewsfeedStore.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "toolkit/styles/StyleLookup.h"

#include <shellapi.h>

#include <algorithm>
#include <ctime>

namespace
{
using WidgetLooks::kChildStart;
using WidgetLooks::kPartId;
using WidgetLooks::kWidgetId;
using WidgetLooks::kWindowStart;
// A COLORREF has red in the low byte, so this is red 0, green 125, blue 189.
constexpr COLORREF kBackground = 0xBD7D00;
constexpr COLORREF kTextColor = 0xFFFFFF;
constexpr COLORREF kButtonNormal = 0xF0F0F0;
constexpr COLORREF kButtonHover = 0xFFFFFF;
constexpr COLORREF kButtonPressed = 0xDCDCDC;
constexpr COLORREF kButtonDisabled = 0x464646;
constexpr int kTitleSize = 14;
constexpr int kTextSize = 12;
constexpr int kButtonSize = 12;
constexpr int kTitleTop = 17;
constexpr int kIconMargin = 10;
// Stands for no reminder: it is the default when the stored time is missing and the value
// ClearReminder writes.
constexpr INT64 kNoCheck = -1;
constexpr wchar_t kSection[] = L"newsfeed";

CString ProductText(const wchar_t* key, const wchar_t* defaultTextId)
{
    // A missing entry and a blank one are treated alike: both read as empty and get the localized
    // text.
    const KvString value = ReadIniString(kSection, key, L"", GetProductConfigPath().GetPath());
    if (!value.IsEmpty())
        return value.GetString();
    return LoadLocalizedString(defaultTextId, true);
}

// The picture named by [newsfeed] img, beside the atlas; empty when there is
// none. Only a plain file name is taken: the setting never reaches outside grafix.
CString PicturePath()
{
    const KvString name = ReadIniString(kSection, L"img", L"", GetProductConfigPath().GetPath());
    if (name.IsEmpty())
        return CString();
    const std::wstring text(name.GetString());
    // A slash, backslash or colon would make it a path or a drive, and the two dot names are
    // directories without containing any of these. "news.png" passes, "..\news.png" is logged and
    // counts as no picture.
    if (text.find_first_of(L"\\/:") != std::wstring::npos || text == L"." || text == L"..")
    {
        CrashHandlerTraceW(TraceLevel::kError, L"EXE ### NEWSFEED - the picture %ls is no plain file name",
                           text.c_str());
        return CString();
    }
    KvOSAL::KvPath path = GetGrafixImagePath();
    path.SetFileName(name);
    const DWORD attributes = GetFileAttributesW(path.GetPath());
    // A missing file or a directory of that name also counts as no picture, so the mode is chosen
    // without one.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return CString();
    return CString(path.GetPath());
}

bool CurrentItemOfStore(NewsfeedItem& item)
{
    // The store object lives only for this call, and the last use date is updated whether or not
    // an item was found.
    CNewsfeedStore store;
    const bool found = store.GetCurrentItem(item, kNewsfeedKindLinkOnly);
    store.UpdateLastUseDate();
    return found;
}

bool SameIdentifier(const CString& left, const CString& right)
{
    // Case is ignored. An empty left side matches nothing, not even another empty identifier, so a
    // reminder that names no module is not ended by an event.
    return !left.IsEmpty() && _wcsicmp(left.GetString(), right.GetString()) == 0;
}
} // namespace

CNewsfeedCtrl::CNewsfeedCtrl() : CNewsfeedCtrl(Options{}) {}

// m_query is built from m_options, not from the parameter, which has been moved from by then. This
// needs m_options declared ahead of m_query, as members are initialised in declaration order. A
// lookup given in the options takes the place of the store.
CNewsfeedCtrl::CNewsfeedCtrl(Options options)
    : m_options(std::move(options)),
      m_query(m_options.currentItem ? m_options.currentItem : CNewsfeedQuery::Lookup(CurrentItemOfStore))
{
    RegisterWindowClass(kClassName, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
}

// An index of 0 or more in m_hostedProduct means this object is registered with the machine and
// has to be removed before it is gone.
CNewsfeedCtrl::~CNewsfeedCtrl()
{
    // An event in delivery to this host has returned once the removal returns.
    if (m_machine && m_hostedProduct >= 0)
        m_machine->RemoveProductHost(this);
}

CWnd* CNewsfeedCtrl::PartDrawTarget()
{
    return IsDrawnOnParent() ? GetDrawTarget() : this;
}

void CNewsfeedCtrl::SetDrawOnParent(bool on, CWnd* target)
{
    CZoCtrl::SetDrawOnParent(on, target);
    // The children are set to draw on another window in either case; only the window changes. It
    // is asked for after the base call, which updates the state it depends on.
    for (CZoCtrl* part : std::initializer_list<CZoCtrl*>{&m_title, &m_text, &m_button, &m_icon})
        part->SetDrawOnParent(true, PartDrawTarget());
}

bool CNewsfeedCtrl::Create(CWnd* parent, CAltivoTabCtrl* tabs, CNorviProductsMachine* machine)
{
    // OnResolved calls Create again on a living window, which is then kept: only the query and the
    // content are renewed.
    if (!m_hWnd)
        (void)CZoCtrl::Create(kClassName, L"", WS_CHILD | WS_VISIBLE, kWindowStart, parent, kWidgetId);
    if (!m_hWnd)
        return false;
    // Kept so that OnResolved can pass the same three pointers back in.
    m_parent = parent;
    m_tabs = tabs;
    m_machine = machine;
    // The fixed text shows until the store answers; a store that cannot be
    // asked leaves the choice to the rest at once.
    const bool waiting = m_query.Start(*this, kNewsAnswerMessage);
    ShowContent(nullptr, waiting);
    return true;
}

void CNewsfeedCtrl::ShowContent(const NewsfeedItem* item, bool waiting)
{
    // Lets OnNewsAnswer ignore a message that arrives when no answer is expected.
    m_waitingForNews = waiting;
    // Goes back to the style's colour first, because ChooseContent may put an item's own
    // background over it and that must not stay for the next content.
    SetBackgroundColor(GetStyleColor(L"DASHBOARDCTRL_COLOR_NEWSFEED_BG", kBackground));
    COLORREF textColor = GetStyleColor(L"DASHBOARDCTRL_COLOR_NEWSFEED_FONT", kTextColor);
    // The order matters: the text colour may come back changed to the item's, the children need
    // that final colour, and the layout measures the texts they were given.
    ChooseContent(textColor, item, waiting);
    CreateChildren(textColor);
    Layout();
}

void CNewsfeedCtrl::OnNewsAnswer()
{
    NewsfeedItem item;
    bool found = false;
    // The waiting flag is tested first, so an unexpected message does not take an answer.
    // ShowContent below clears the flag, and a second message for the same query changes nothing.
    if (!m_waitingForNews || !m_query.TakeAnswer(item, found))
        return;
    ShowContent(found ? &item : nullptr, false);
}

void CNewsfeedCtrl::ChooseContent(COLORREF& textColor, const NewsfeedItem* item, bool waiting)
{
    // Every pass starts from the configured or localized texts with link and ids empty. The
    // branches below then overwrite only what their mode needs, and nothing of an earlier item
    // remains.
    m_picture = PicturePath();
    m_titleText = ProductText(L"title", L"IDS_DASHBOARD_NEWS_FALLBACK_TITLE");
    m_bodyText = ProductText(L"text", L"IDS_DASHBOARD_NEWS_FALLBACK_TEXT");
    m_buttonText = ProductText(L"button", L"IDS_DASHBOARD_NEWS_FALLBACK_BUTTON");
    m_link = CString();
    m_newsId = CString();
    m_newsNid = CString();

    CRegistrySettings settings;
    const INT64 lastCheck = settings.ReadInt64(kLastCheckTimeValue, kNoCheck);
    const auto now = static_cast<LONGLONG>(_time64(nullptr));

    const bool hasItem = item != nullptr;
    // The reminder shows once: it is not used up while the store may still answer with an item.
    const bool reminderDue = !hasItem && !waiting && NewsfeedRule::IsReminderDue(lastCheck, now, GetTickCount64());
    const int mode = NewsfeedRule::ChooseMode(!m_picture.IsEmpty(), hasItem, reminderDue);
    // Both tests are needed: the item may be there while another mode was chosen, and the pointer
    // is followed only when there is one.
    if (hasItem && mode == NewsfeedRule::kModeNewsItem)
    {
        m_titleText = item->title;
        m_bodyText = item->text;
        m_link = item->link;
        m_newsId = item->id;
        m_newsNid = item->nid;
        // An item without a caption gets the localized news caption, not the configured button
        // text read above.
        m_buttonText = item->buttonText.IsEmpty() ? LoadLocalizedString(L"IDS_DASHBOARD_NEWS_FEED_BUTTON", true)
                                                  : item->buttonText;
        // The item keeps red in the low byte, as a COLORREF does.
        if (item->backgroundSet)
            SetBackgroundColor(item->background);
        if (item->foregroundSet)
            textColor = item->foreground;
    }
    else if (mode == NewsfeedRule::kModeReminder)
    {
        m_titleText = settings.ReadString(kLastCheckTitleValue, L"").GetString();
        m_bodyText = settings.ReadString(kLastCheckTextValue, L"").GetString();
        // For a reminder the link is a module identifier, not a web address: CreateChildren finds
        // the product by it and OnButton opens that module's page.
        m_link = settings.ReadString(kLastCheckModuleValue, L"").GetString();
        m_buttonText = LoadLocalizedString(L"IDS_DASHBOARD_NEWS_TRAY_BUTTON", true);
        // Only the time is reset; title, text and module stay in the registry. From here on the
        // reminder is held by this object's members, and a later pass reads -1 as the last check.
        ClearReminder();
    }
    m_mode = mode;
}

void CNewsfeedCtrl::ClearReminder()
{
    CRegistrySettings settings;
    if (!settings.WriteInt64(kLastCheckTimeValue, kNoCheck))
        CrashHandlerTraceW(TraceLevel::kError,
                           L"EXE ### NEWSFEED - ERROR could not clear %ls: the reminder may show again",
                           kLastCheckTimeValue);
}

void CNewsfeedCtrl::CreateChildren(COLORREF textColor)
{
    CWnd* parts = PartDrawTarget();
    const bool picture = m_mode == NewsfeedRule::kModePicture;

    // Each child gets its draw target before its window is made. The window is made once and
    // reused on later passes, so everything that depends on the mode has to be set again below.
    m_title.SetDrawOnParent(true, parts);
    if (!m_title.GetSafeHwnd())
        (void)m_title.Create(L"", WS_CHILD, kChildStart, this, kPartId);
    m_text.SetDrawOnParent(true, parts);
    if (!m_text.GetSafeHwnd())
        (void)m_text.Create(L"", WS_CHILD, kChildStart, this, kPartId);
    // In picture mode the button carries the picture, so the two labels are hidden but keep their
    // windows for a later change of mode.
    m_title.ShowWindow(picture ? SW_HIDE : SW_SHOW);
    m_text.ShowWindow(picture ? SW_HIDE : SW_SHOW);
    if (!picture)
    {
        m_title.SetTextFormat(DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        m_title.SetBold(true);
        m_title.SetTextColor(textColor);
        m_title.SetFontSize(kTitleSize);
        m_title.SetText(m_titleText);
        m_text.SetTextFormat(DT_CENTER | DT_NOPREFIX);
        m_text.SetFontSize(kTextSize);
        m_text.SetTextColor(textColor);
        m_text.SetTextTrimming(Gdiplus::StringTrimmingEllipsisCharacter);
        m_text.SetText(m_bodyText);
        // Layout starts fitting from this size rather than from the label's current one, which its
        // own earlier passes have changed.
        m_textFontSize = m_text.GetFontSize();
    }

    m_icon.SetDrawOnParent(true, parts);
    if (!m_icon.GetSafeHwnd())
        (void)m_icon.Create(L"", WS_CHILD, kChildStart, this, kPartId);
    // Hidden until proven useful: only a reminder whose module belongs to a known product, and
    // whose image can be set, shows it again.
    m_icon.ShowWindow(SW_HIDE);
    if (m_mode == NewsfeedRule::kModeReminder && m_machine)
    {
        const int product = m_machine->FindProductOfSubModule(KvString(m_link.GetString()));
        if (product >= 0)
        {
            // The registration changes only when the product does. The old one is removed first,
            // and repeated passes for the same product do not register twice.
            if (m_hostedProduct != product)
            {
                if (m_hostedProduct >= 0)
                    m_machine->RemoveProductHost(this);
                (void)m_machine->AddProductHost(this, product);
                m_hostedProduct = product;
            }
            CNorviProduct* owner = m_machine->GetProduct(product);
            const NorviModuleInfo* info = owner ? owner->GetInfo() : nullptr;
            // The product's icon is a rectangle within the shared atlas. Without product
            // information or with an image that fails, the icon stays hidden.
            if (info && m_icon.SetImage(GetGrafixImagePath().GetPath(), info->iconRect))
                m_icon.ShowWindow(SW_SHOW);
        }
    }

    m_button.SetDrawOnParent(true, parts);
    if (!m_button.GetSafeHwnd())
        (void)m_button.Create(L"", WS_CHILD | WS_VISIBLE, kChildStart, this, kButtonId);
    if (picture)
    {
        (void)m_button.SetImage(m_picture, RECT{});
        m_button.SetMouseCursor(true, IDC_HAND);
        // Empties the label so that a caption from an earlier mode does not lie over the picture.
        m_button.SetLabelText(L"", 0);
    }
    else
    {
        StyleButton();
    }
    m_button.ShowWindow(NewsfeedRule::IsButtonShown(m_mode, m_link) ? SW_SHOW : SW_HIDE);
}

void CNewsfeedCtrl::StyleButton()
{
    // A copy, because the capitals below belong to the fallback look only and m_buttonText keeps
    // its spelling.
    CString caption = m_buttonText;
    if (!m_button.ApplyStyle(L"BTN_DASHBOARD_NEWSFEED"))
    {
        // The caption takes the button's own text colour, else the configured news background,
        // else the built-in background. One colour serves all four button states.
        const COLORREF text = GetStyleColor(L"NEWSFEEDCTRL_COLOR_BTNSOLVE_TEXT",
                                            GetStyleColor(L"DASHBOARDCTRL_COLOR_NEWSFEED_BG", kBackground));
        m_button.SetBackgroundColors(GetStyleColor(L"NEWSFEEDCTRL_COLOR_BTNSOLVE", kButtonNormal),
                                     GetStyleColor(L"NEWSFEEDCTRL_COLOR_BTNSOLVE_OVER", kButtonHover),
                                     GetStyleColor(L"NEWSFEEDCTRL_COLOR_BTNSOLVE_DOWN", kButtonPressed),
                                     GetStyleColor(L"NEWSFEEDCTRL_COLOR_BTNSOLVE_DISABLED", kButtonDisabled), 0, false,
                                     CZoCtrl_Button::kGradientFromNormal);
        m_button.SetLabelColors(text, text, text, text, 0);
        caption.MakeUpper();
        m_button.SetBold(true);
        m_button.SetFontSize(kButtonSize);
    }
    m_button.SetLabelText(caption, 0);
}

void CNewsfeedCtrl::Layout()
{
    if (!m_hWnd)
        return;
    RECT client{};
    GetClientRect(&client);
    const int width = client.right;
    const int height = client.bottom;
    if (m_mode == NewsfeedRule::kModePicture)
    {
        if (m_button.GetSafeHwnd())
        {
            // A negative image size is treated as 0, which gives the button an empty rectangle.
            const int buttonWidth = std::max(m_button.GetStateImageWidth(), 0);
            const int buttonHeight = std::max(m_button.GetStateImageHeight(), 0);
            // Centres the picture at its own size: 200 by 100 in a tile of 300 by 180 goes to 50,
            // 40. A picture 400 wide would start at -50 and lose the same amount on both sides.
            m_button.SetWindowPos(nullptr, (width - buttonWidth) / 2, (height - buttonHeight) / 2, buttonWidth,
                                  buttonHeight, SWP_NOREDRAW);
        }
        Redraw(false);
        return;
    }
    if (m_title.GetSafeHwnd())
    {
        const int size =
            NewsfeedRule::FitFontSize(m_title.GetFontSize(), NewsfeedRule::TitleWidthLimit(width), [&](int candidate) {
                m_title.SetFontSize(candidate);
                return m_title.GetTextWidth(-1, nullptr);
            });
        // Set once more, because measuring changes the label itself and leaves it at the last size
        // tried, which need not be the chosen one.
        m_title.SetFontSize(size);
        // The children move without redrawing; the one Redraw at the end covers them all.
        m_title.SetWindowPos(nullptr, 0, kTitleTop, width, m_title.GetLineHeight(), SWP_NOREDRAW);
    }
    if (m_text.GetSafeHwnd() && m_title.GetSafeHwnd())
    {
        // Read only after the title was placed, since its bottom edge depends on the line height
        // at the fitted size.
        const int titleBottom = m_title.GetBottom();
        // A tile 220 wide and 150 high whose title ends at 35 leaves 75 for the height of the text
        // and 200 for its lines.
        const int available = height - titleBottom - 40;
        const int textWidth = width - 20;
        // In a tile of 20 or narrower the text is not measured: its font stays as it is and its
        // height counts as 0 below.
        if (textWidth > 0)
        {
            const int size = NewsfeedRule::FitFontSize(m_textFontSize, available, [&](int candidate) {
                m_text.SetFontSize(candidate);
                return m_text.GetTextHeight(textWidth);
            });
            m_text.SetFontSize(size);
        }
        const RECT place =
            NewsfeedRule::TextRect(width, height, titleBottom, textWidth > 0 ? m_text.GetTextHeight(textWidth) : 0);
        m_text.SetWindowPos(nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
                            SWP_NOREDRAW);
    }
    if (m_icon.GetSafeHwnd())
        m_icon.SetWindowPos(nullptr, kIconMargin, kIconMargin, m_icon.GetImageWidth(), m_icon.GetImageHeight(),
                            SWP_NOREDRAW);
    if (m_button.GetSafeHwnd())
    {
        const RECT place = NewsfeedRule::ButtonRect(width, height, m_button.GetPreferredWidth());
        m_button.SetWindowPos(nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
                              SWP_NOREDRAW);
    }
    Redraw(false);
}

void CNewsfeedCtrl::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    // The background goes first because it would cover the parts; the button goes last and so lies
    // over anything it overlaps.
    FillBackground(dc, rect, alpha);
    m_icon.DrawTo(dc, alpha);
    m_title.DrawTo(dc, alpha);
    m_text.DrawTo(dc, alpha);
    m_button.DrawTo(dc, alpha);
}

BOOL CNewsfeedCtrl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The low word is the control's id and the high word the notification. Other notifications of
    // the button go to the base like any other command.
    if (LOWORD(wParam) == kButtonId && HIWORD(wParam) == CZoCtrl_Button::kNotifyClick)
    {
        OnButton();
        return TRUE;
    }
    return CZoCtrl::OnCommand(wParam, lParam);
}

void CNewsfeedCtrl::OnButton()
{
    switch (m_mode)
    {
    case NewsfeedRule::kModeNewsItem:
        // An item without an id is counted only as a general click. With the id "N7" the action is
        // "N7_URL_OPENED_DASHBOARD".
        if (!m_newsId.IsEmpty())
        {
            CString action = m_newsId;
            action += L"_URL_OPENED_DASHBOARD";
            (void)TrackEvent(L"NEWSFEED", action.GetString(), m_newsNid.GetString(), L"", L"", 0);
            (void)TrackKpiEvent(L"NEWSFEED", action.GetString(), m_newsNid.GetString(), L"", L"", 0);
        }
        (void)TrackEvent(L"CLICKS", L"DASHBOARD", L"BTN_NEWSFEED", L"", L"", 0);
        Open(m_link, L"news link");
        return;
    case NewsfeedRule::kModeReminder:
        (void)TrackEvent(L"CLICKS", L"DASHBOARD", L"BTN_TRAYMSG", L"", L"", 0);
        // The callback from the options goes before the tab control; with neither, the click is
        // tracked and nothing opens.
        if (m_options.openModulePage)
            m_options.openModulePage(m_link);
        else if (m_tabs)
            m_tabs->SelectTabOfModule(KvString(m_link.GetString()));
        return;
    default: {
        (void)TrackEvent(L"CLICKS", L"DASHBOARD", L"BTN_TUTORIAL", L"", L"", 0);
        // Each read takes the next choice as its default: the product's url entry, then the
        // installation's TutorialURL, then the built-in address.
        const KvString fallback = ReadInstallCfgString(L"web", L"TutorialURL", kDefaultTutorialUrl);
        const KvString address = ReadIniString(kSection, L"url", fallback, GetProductConfigPath().GetPath());
        Open(address.GetString(), L"tutorial address");
        return;
    }
    }
}

void CNewsfeedCtrl::Open(const CString& address, const wchar_t* what)
{
    // The test stands ahead of both ways of opening, so the callback from the options also gets
    // only addresses that passed.
    if (!NewsfeedRule::IsOpenableAddress(address))
    {
        CrashHandlerTraceW(TraceLevel::kError,
                           L"EXE ### NEWSFEED - the %ls is no web address the shell takes, not opened: %ls", what,
                           address.GetString());
        return;
    }
    if (m_options.openAddress)
        m_options.openAddress(address);
    else
        ShellExecuteW(nullptr, L"open", address.GetString(), nullptr, nullptr, SW_SHOWNORMAL);
}

// Does no more than filter and post: the index travels in wParam and the product pointer in
// lParam, and the content changes only when the window handles the message. The mode is tested
// because the host registration stays in place after a reminder has given way to other content.
void CNewsfeedCtrl::OnSolveEnd(CNorviProduct* product, int index)
{
    if (m_mode != NewsfeedRule::kModeReminder || !product || index < 0)
        return;
    (void)PostFromAnyThread(kReminderDoneMessage, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(product));
}

void CNewsfeedCtrl::OnResolved(CNorviProduct* product, int index)
{
    // Tested again, as the content may have changed between the posting and the arrival of the
    // message.
    if (m_mode != NewsfeedRule::kModeReminder || !product)
        return;
    // The product came from the machine's list, which lives as long as the machine.
    const NorviModuleInfo* info = product->GetSubModuleInfo(index);
    // The product may have several sub-modules; only the one named by the reminder ends it.
    if (!info || !SameIdentifier(m_link, info->identifier.GetString()))
        return;
    // Has to come before Create, which chooses the content anew and would show a reminder that is
    // still stored as due.
    ClearReminder();
    (void)Create(m_parent, m_tabs, m_machine);
}

bool CNewsfeedCtrl::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == kNewsAnswerMessage)
    {
        OnNewsAnswer();
        *result = 0;
        return true;
    }
    if (message == kReminderDoneMessage)
    {
        // Reverses the packing of OnSolveEnd: the index from wParam, the product from lParam.
        OnResolved(reinterpret_cast<CNorviProduct*>(lParam), static_cast<int>(wParam));
        *result = 0;
        return true;
    }
    return CZoCtrl::OnWndMsg(message, wParam, lParam, result);
}
