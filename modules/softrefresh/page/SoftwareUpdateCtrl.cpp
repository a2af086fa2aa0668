/*
 * Builds the update page in one of two shapes, chosen once in CreateControl(): a centred line with
 * a program count, or a sortable list of updates and ignored programs. For the list, FillList()
 * turns the products' entries into items, SortItems() orders them, and Layout() hands their number
 * to the recycled rows, which come back through BindRow() for the item of a line. A timer advances
 * the items and rebinds the rows when one of them changed. For the line, the count comes at once
 * or from a worker thread, which passes it through an atomic and a posted message.
 */
#include "modules/softrefresh/page/SoftwareUpdateCtrl.h"

#include "modules/common/software/SoftwareProducts.h"
#include "modules/softrefresh/module/SoftrefreshCheckModule.h"
#include "modules/softrefresh/module/SoftrefreshRules.h"
#include "modules/softrefresh/page/SoftwarePageLooks.h"

#include "foundation/paths/LocalizedTexts.h"
#include "framework/gui/FlowRowParts.h"
#include "framework/gui/HeadIcons.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "toolkit/controls/ChildPlacement.h"
#include "toolkit/controls/ZoListModel.h"
#include "toolkit/styles/StyleLookup.h"

namespace softrefresh
{
namespace
{
// Child windows are created with this placeholder; Layout() gives them their real place.
constexpr RECT kStartRect{0, 0, 10, 10};
constexpr int kMarginTop = 13;
constexpr int kMarginBottom = 13;
constexpr int kMarginLeft = 10;
constexpr int kAllOkSize = 16;
constexpr int kHeaderSize = 12;
constexpr UINT kLeftSingleLine = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
constexpr UINT kCentredSingleLine = DT_CENTER | DT_VCENTER | DT_SINGLELINE;

// Tests the control's own WS_VISIBLE bit, not whether its parents are visible too, so a child
// counts as shown while the page itself is hidden. The handle comes first because the controls are
// members that exist before, or without, their window.
bool Shown(CZoCtrl& control)
{
    return control.GetSafeHwnd() && (control.GetStyle() & WS_VISIBLE) != 0;
}

} // namespace

// Only stores the pointers and registers the window class, which CreateControl() needs; the window
// and its children are made there.
CSoftwareUpdateCtrl::CSoftwareUpdateCtrl(CSoftrefreshCheckModule* module, software::CSoftwareProducts* products,
                                         ProductRowSeams rowSeams)
    : m_module(module), m_products(products), m_rowSeams(std::move(rowSeams))
{
    RegisterWindowClass(kClassName, nullptr);
}

CSoftwareUpdateCtrl::~CSoftwareUpdateCtrl()
{
    // The head is a member of this page, so the machine must drop its pointer to it before the
    // page's members are destroyed.
    if (m_productMachine != nullptr)
        m_productMachine->RemoveProductHost(&m_head);
    // The rows go before their items, the items before the page's other children.
    if (GetSafeHwnd())
        KillTimer(kFlowTimer);
    m_rows.Clear();
    m_items.clear();
    if (m_module != nullptr)
        m_module->UpdateResult();
    // The worker holds a raw pointer to this page and posts to its window, so its thread object
    // goes while both still exist.
    m_countThread.reset();
    // Destroyed here rather than left to the base class, so that messages sent during the
    // destruction still find this class's members alive.
    if (GetSafeHwnd())
        DestroyWindow();
}

std::wstring CSoftwareUpdateCtrl::Text(const wchar_t* key) const
{
    return LoadLocalizedString(key, true, kIdentifier).GetString();
}

bool CSoftwareUpdateCtrl::CreateControl(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!Create(kClassName, L"", style, rect, parent, id))
        return false;
    // Without a module or products the page stays a bare window and still reports success: no
    // head, no line, no list.
    if (m_module == nullptr || m_products == nullptr)
        return true;
    if (!ApplyStyle(L"SOFTWAREUPDATE_GUICTRL"))
    {
        SetBackgroundColor(GetStyleColor(L"DEFAULT_BACKGROUND", kSoftwarePageBackground));
        SetTransparent(true);
    }
    (void)m_head.Create(this, m_module, true,
                        GetStyleRect(HeadIcons::kSoftwareUpdate.key, HeadIcons::kSoftwareUpdate.fallback));
    // The choice is final for this window: a page that starts with the line never gets a list
    // later, since CreateList() is called only here.
    if (ShowsAllOk(m_module->GetResultLevel(-1), m_products->GetIgnoredCount()))
        ShowAllOk();
    else
    {
        CreateList();
        FillList();
    }
    Layout();
    return true;
}

void CSoftwareUpdateCtrl::OnHostAssigned()
{
    PassHostTo(m_head);
}

void CSoftwareUpdateCtrl::ShowAllOk()
{
    // An existing label is reused; if its window can't be created, no count is started either.
    if (!m_allOk.GetSafeHwnd() && !m_allOk.Create(L"", WS_CHILD | WS_VISIBLE, kStartRect, this, kLabelId))
        return;
    m_allOk.SetDrawOnParent(true, this);
    m_allOk.SetTextColor(SoftwareFontColor());
    m_allOk.SetFontSize(kAllOkSize);
    m_allOk.SetTextFormat(DT_CENTER | DT_WORDBREAK);
    // A scan is never run on this thread: the instance's own count, else a worker's.
    const int scanned = m_products->ScannedProductCount();
    if (scanned >= 0)
    {
        SetAllOkText(scanned);
        return;
    }
    // Until the worker's message arrives the label has no text and KnownProgramCount() returns -1.
    m_countThread = std::make_unique<WorkerThread>(&CSoftwareUpdateCtrl::CountThread, this, CrashHandlerThreadFilter,
                                                   "CSoftwareUpdateCtrl::CountThread");
    (void)m_countThread->Start();
}

// Runs on the worker thread, so it touches no control: it stores the number first and posts
// afterwards, so the handler on the UI thread reads the finished count.
DWORD __cdecl CSoftwareUpdateCtrl::CountThread(ThreadParam* parameter)
{
    auto* page = static_cast<CSoftwareUpdateCtrl*>(parameter);
    page->m_knownCount = software::CSoftwareProducts::CountKnownProducts();
    (void)page->PostFromAnyThread(kCountedMessage);
    return 0;
}

// Replaces the first "%d" of the localized text by hand instead of using it as a format string:
// with 120 programs, "%d" becomes "120". A translation without the placeholder is shown unchanged.
void CSoftwareUpdateCtrl::SetAllOkText(int count)
{
    m_shownCount = count;
    std::wstring text = Text(L"IDS_GUI_ALLOK");
    const size_t at = text.find(L"%d");
    if (at != std::wstring::npos)
        text.replace(at, 2, std::to_wstring(count));
    m_allOk.SetText(text.c_str());
}

LRESULT CSoftwareUpdateCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kCountedMessage)
    {
        // A negative count is ignored, which leaves the line empty rather than showing a wrong
        // number.
        if (m_allOk.GetSafeHwnd() && m_knownCount >= 0)
            SetAllOkText(m_knownCount);
        return 0;
    }
    return CZoCtrl::WindowProc(message, wParam, lParam);
}

void CSoftwareUpdateCtrl::CreateList()
{
    // A second call would start the timer and create the headers again.
    if (m_listShown)
        return;
    m_listShown = true;
    (void)m_rows.CreateScrollBar(this, kScrollBarId, WS_CHILD, kStartRect);
    SetTimer(kFlowTimer, kFlowTickMs);
    const COLORREF font = SoftwareFontColor();
    const auto column = [this](ProductColumn which, UINT id, const wchar_t* style, const wchar_t* text, UINT format) {
        return CSortHeaderButtons::Column{static_cast<int>(which), id, style, Text(text), format};
    };
    m_headers.Create(
        *this,
        {column(ProductColumn::Name, kNameHeaderId, L"BTN_SOFTWAREUPDATE_COLUMN_NAME", L"IDS_NAME", kLeftSingleLine),
         column(ProductColumn::LatestVersion, kLatestHeaderId, L"BTN_SOFTWAREUPDATE_COLUMN_VERSION_LATEST",
                L"IDS_ACT_VERSION", kCentredSingleLine),
         column(ProductColumn::InstalledVersion, kInstalledHeaderId, L"BTN_SOFTWAREUPDATE_COLUMN_VERSION_INSTALLED",
                L"IDS_VERSION", kCentredSingleLine),
         column(ProductColumn::State, kStateHeaderId, L"BTN_SOFTWAREUPDATE_COLUMN_STATE", L"IDS_STATUS",
                kCentredSingleLine)},
        kHeaderSize, font);
    CreateFlowIgnoreHeading(*this, m_ignoreHeader, kIgnoreHeaderId, kHeaderSize, font, Text(L"IDS_IGNORE"));
}

// Replaces every item, so pointers taken from Items() or from a row before this call are invalid
// afterwards. On a page without a list it does nothing. An entry the products can't deliver is
// skipped, so there may be fewer items than the two counts promise.
void CSoftwareUpdateCtrl::FillList()
{
    if (!m_listShown || m_products == nullptr)
        return;
    // No row shows an item while the items change.
    for (size_t i = 0; i < m_rows.RowCount(); ++i)
        m_rows.RowAs<CSoftwareProductCtrl>(i)->Bind(nullptr);
    m_items.clear();
    const int updates = m_products->GetUpdateCount();
    for (int index = 0; index < updates; ++index)
    {
        software::SoftwareUpdateEntry entry;
        if (m_products->GetUpdateEntry(index, entry))
            m_items.push_back(std::make_unique<CSoftwareItem>(m_products, entry, m_rowSeams));
    }
    const int ignored = m_products->GetIgnoredCount();
    for (int index = 0; index < ignored; ++index)
    {
        software::IgnoredSoftwareEntry entry;
        if (m_products->GetIgnoredEntry(index, entry))
            m_items.push_back(std::make_unique<CSoftwareItem>(m_products, entry, m_rowSeams));
    }
    SortItems(0);
    Layout();
}

CZoCtrl_Button& CSoftwareUpdateCtrl::Header(ProductColumn column)
{
    return m_headers.Button(static_cast<int>(column));
}

// Null for an index past the rows shown now, even if the list has more items further down.
CSoftwareProductCtrl* CSoftwareUpdateCtrl::GetRow(size_t index) const
{
    return index < m_rows.ShownRows() ? m_rows.RowAs<CSoftwareProductCtrl>(index) : nullptr;
}

// The row's change callback rebinds all rows, so a button press shows its effect at once instead
// of at the next tick. Window ids start at kFirstRowId: id 1 becomes 1001, id 2 becomes 1002.
std::unique_ptr<CZoCtrl> CSoftwareUpdateCtrl::MakeRow(UINT id)
{
    return CreatedRow(std::make_unique<CSoftwareProductCtrl>([this] { m_rows.Rebind(); }), *this, kFirstRowId + id - 1,
                      this);
}

// A line outside the items, negative or past the end, empties the row instead of leaving it on its
// former item.
void CSoftwareUpdateCtrl::BindRow(CZoCtrl& row, int32_t line)
{
    const bool listed = line >= 0 && static_cast<size_t>(line) < m_items.size();
    static_cast<CSoftwareProductCtrl&>(row).Bind(listed ? m_items[static_cast<size_t>(line)].get() : nullptr);
}

// Sorting moves the owning pointers, not the items, so rows bound before stay valid but may stand
// at the wrong line; both callers run Layout() next.
void CSoftwareUpdateCtrl::SortItems(int key)
{
    ZoList::SortByOrder(
        m_items, [](const std::unique_ptr<CSoftwareItem>& item) { return item->Order(); },
        [key](const ProductRowOrder& item, const ProductRowOrder& previous) {
            return IsProductRowInOrderAfter(item, previous, key);
        });
}

void CSoftwareUpdateCtrl::OnTimer(UINT_PTR id)
{
    if (id != kFlowTimer)
    {
        CZoCtrl::OnTimer(id);
        return;
    }
    // The items' steps run here, on the UI thread; a row shows what its item has now.
    const ULONGLONG now = GetTickCount64();
    bool changed = false;
    // Tick() stands left of the || so that it runs for each item; the other way round, the first
    // change would keep the later items from advancing.
    for (const std::unique_ptr<CSoftwareItem>& item : m_items)
        changed = item->Tick(now) || changed;
    if (changed)
        m_rows.Rebind();
}

void CSoftwareUpdateCtrl::OnSortClicked(ProductColumn column)
{
    // Click() comes first because its result, together with the column, decides the sort key.
    const int key = ProductSortKey(column, m_headers.Click(static_cast<int>(column)));
    SortItems(key);
    Layout();
}

BOOL CSoftwareUpdateCtrl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (const int column = m_headers.ColumnOfClick(wParam); column >= 0)
    {
        OnSortClicked(static_cast<ProductColumn>(column));
        return TRUE;
    }
    return CZoCtrl::OnCommand(wParam, lParam);
}

BOOL CSoftwareUpdateCtrl::PreTranslateMessage(MSG* message)
{
    // TRUE swallows a wheel message the rows have used; without a list everything goes on to
    // normal dispatch.
    return m_listShown && m_rows.ForwardWheel(*message) ? TRUE : FALSE;
}

void CSoftwareUpdateCtrl::Layout()
{
    if (!GetSafeHwnd())
        return;
    RECT client{};
    GetClientRect(&client);
    int headBottom = 0;
    if (m_head.GetSafeHwnd())
    {
        PlaceChild(m_head, RECT{0, 0, client.right, m_head.GetHeight()});
        headBottom = m_head.GetHeight();
    }
    const int left = GetStyleInt(L"DETAILS_MARGIN_LEFT", kMarginLeft);
    const int marginTop = GetStyleInt(L"DETAILS_MARGIN_TOP", kMarginTop);
    const int marginBottom = GetStyleInt(L"DETAILS_MARGIN_BOTTOM", kMarginBottom);
    if (Shown(m_allOk))
        PlaceChild(m_allOk, RECT{left, headBottom + marginTop, client.right - left, client.bottom - marginBottom});
    if (!m_listShown)
    {
        Invalidate(FALSE);
        return;
    }
    // With a head of 60, margins of 13 and a client height of 500, the list starts at 60 + 13 + 26
    // = 99 and is 500 - 60 - 13 - 13 - 23 = 391 high, so it ends at 490. In a very low window the
    // height is held at 0.
    const int listTop = headBottom + marginTop + kListGap;
    const int listHeight = client.bottom - headBottom - marginTop - marginBottom - kHeaderHeight;
    const RECT list{left, listTop, client.right - left, listTop + std::max(listHeight, 0)};
    m_listPlace = list;
    // Where the list needs its bar, the rows keep room for it at their right.
    m_scrollBarSpace = m_rows.ShowListLines(static_cast<int32_t>(m_items.size()), list,
                                            [](int32_t) { return CSoftwareProductCtrl::kHeight; });
    const int width = SoftwareColumnWidth();
    // Needs the bar's room from ShowListLines() above, so that the headers stand over the row
    // columns whether or not the bar is there.
    const ProductColumns columns = PlaceProductColumns(list.right, m_scrollBarSpace, width);
    const int stripTop = headBottom + marginTop;
    const auto header = [stripTop](int x, int w) { return RECT{x, stripTop, x + w, stripTop + kHeaderHeight}; };
    PlaceChild(
        Header(ProductColumn::Name),
        header(list.left + kProductNameLeft, std::max<int>(columns.installedLeft - list.left - kProductNameLeft, 0)));
    PlaceChild(Header(ProductColumn::InstalledVersion), header(columns.installedLeft, width));
    PlaceChild(Header(ProductColumn::LatestVersion), header(columns.latestLeft, width));
    PlaceChild(Header(ProductColumn::State), header(columns.stateLeft, width));
    PlaceChild(m_ignoreHeader, header(columns.ignoreLeft, kIgnoreOffset));
    Invalidate(FALSE);
}

void CSoftwareUpdateCtrl::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    FillBackground(dc, rect, alpha);
    // The strip is filled before the headers are drawn at the end, otherwise it would cover them.
    if (Shown(Header(ProductColumn::Name)) && m_listShown)
    {
        const RECT& list = m_listPlace;
        const RECT strip{list.left, Header(ProductColumn::Name).GetTop(), list.right,
                         Header(ProductColumn::Name).GetBottom()};
        FillWithColor(dc, strip, GetStyleColor(L"SOFTWAREUPDATE_COLOR_ROW_BG", kSoftwareRowBackground));
    }
    for (CZoCtrl* child : {static_cast<CZoCtrl*>(&m_head), static_cast<CZoCtrl*>(&m_allOk),
                           static_cast<CZoCtrl*>(&m_ignoreHeader), static_cast<CZoCtrl*>(&m_rows.ScrollBar())})
    {
        if (Shown(*child))
            child->DrawTo(dc, alpha);
    }
    if (m_listShown)
        m_rows.DrawRows(dc, alpha);
    m_headers.Draw(dc, alpha);
}

void CSoftwareUpdateCtrl::OnShowWindow(BOOL show, UINT status)
{
    CZoCtrl::OnShowWindow(show, status);
    if (show)
    {
        // Picks up updates and ignored programs that changed while the page was hidden.
        FillList();
        // FillList() returns early on a page without a list, so the all-OK line gets its layout
        // from this call.
        Layout();
    }
    else if (m_module != nullptr)
        m_module->UpdateResult();
}
} // namespace softrefresh
