// The page's header follows its product's runs: the events post (m_events), the window's thread shows.
#include "main/controls/page/NorviProductCtrl.h"

#include "main/hosting/NorviProduct.h"

#include "foundation/paths/LocalizedTexts.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "toolkit/styles/StyleLookup.h"

namespace
{
// The interval ShowWorking hands to StartAnimation for stepping through the loading frames.
constexpr int kLoadingInterval = 75;
// Must equal the frame count CreateHeader cuts the loading strip into; ShowWorking plays frames 0
// to 11.
constexpr int kLoadingFrames = 12;
// Marks a style colour that is not defined: an RGB value leaves the top byte zero, so no real
// colour equals it.
constexpr COLORREF kNoColour = static_cast<COLORREF>(-1);

// The style names for one band: both gradient ends, and the plain colour with its default for when
// either end is missing.
struct BandColours
{
    const wchar_t* left;
    const wchar_t* right;
    const wchar_t* fallback;
    COLORREF fallbackDefault;
};

// Yellow is the default case, so a band added later shows yellow until it gets its own case.
BandColours ColoursOf(ProductPage::Band band)
{
    switch (band)
    {
    case ProductPage::Band::kRed:
        // A COLORREF holds blue, green and red from high to low: 0x3D33E0 is red 0xE0, green 0x33,
        // blue 0x3D.
        return {L"PRODUCTCTRL_COLOR_RED_LEFT", L"PRODUCTCTRL_COLOR_RED_RIGHT", L"DASHBOARDCTRL_COLOR_RED", 0x3D33E0};
    case ProductPage::Band::kGreen:
        return {L"PRODUCTCTRL_COLOR_GREEN_LEFT", L"PRODUCTCTRL_COLOR_GREEN_RIGHT", L"DASHBOARDCTRL_COLOR_GREEN",
                0x8BC644};
    default:
        return {L"PRODUCTCTRL_COLOR_YELLOW_LEFT", L"PRODUCTCTRL_COLOR_YELLOW_RIGHT", L"DASHBOARDCTRL_COLOR_YELLOW",
                0x17BFFF};
    }
}
} // namespace

// Page events end here even when handling them throws: an exception must not run out of a window
// procedure, so it is traced and the message still counts as handled.
LRESULT CNorviProductCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kPageEvent)
    {
        try
        {
            const ProductEventPoster::Event posted = m_events.Take(wParam, lParam);
            OnPageEvent(posted.event, posted.index);
        }
        catch (...)
        {
            CrashHandlerTraceW(TraceLevel::kError, L"CTRL ### a product page failed on its event %d",
                               static_cast<int>(wParam));
        }
        return 0;
    }
    return CZoCtrl_ListItemCtrl::WindowProc(message, wParam, lParam);
}

// Runs on the window's thread. A negative index means the whole product, any other one sub-module.
void CNorviProductCtrl::OnPageEvent(ProductEvent event, int index)
{
    // Without a window there is nothing to change; CreateContent reads the product's state later
    // and catches up.
    if (!m_hWnd || m_product == nullptr)
        return;
    if (event == ProductEvent::kLoadEnd)
        BuildRows();
    else if (event == ProductEvent::kCheckBegin || event == ProductEvent::kSolveBegin)
    {
        const bool checking = event == ProductEvent::kCheckBegin;
        if (index < 0)
            ShowWorking(checking);
        else
            ShowModuleBegin(index, checking);
    }
    // A sub-module's end changes only its row; the header waits for the product's.
    else if ((event == ProductEvent::kCheckEnd || event == ProductEvent::kSolveEnd) && index < 0)
        ShowRunEnd();
}

// The loading animation takes the symbol's place, since Layout centres both on the same spot.
void CNorviProductCtrl::ShowWorking(bool checking)
{
    Colour(ProductPage::Band::kYellow);
    if (m_loading.GetSafeHwnd())
    {
        m_loading.ShowWindow(SW_SHOW);
        m_loading.StartAnimation(kLoadingInterval, 0, kLoadingFrames - 1);
    }
    if (m_symbol.GetSafeHwnd())
        m_symbol.ShowWindow(SW_HIDE);
    m_headline.SetText(
        LoadLocalizedString(checking ? L"IDS_DASHBOARD_HEADLINE_SCAN" : L"IDS_DASHBOARD_HEADLINE_SOLVE", true));
    // The tips still hold the details of the run before, which do not belong to the new one.
    m_headline.SetToolTip(L"", L"", L"", RECT{}, RECT{}, false);
    m_symbol.SetToolTip(L"", L"", L"", RECT{}, RECT{}, false);
    Redraw(false);
}

// Changes the headline only; band and animation stay as ShowWorking left them. A missing info
// gives an empty title, and an unusable pattern is traced and shown as it stands.
void CNorviProductCtrl::ShowModuleBegin(int index, bool checking)
{
    const NorviModuleInfo* info = m_product->GetSubModuleInfo(index);
    const CString pattern = LoadLocalizedString(
        checking ? L"IDS_DASHBOARD_HEADLINE_SCAN_MODULE" : L"IDS_DASHBOARD_HEADLINE_SOLVE_MODULE", true);
    bool ok = true;
    const CString text =
        ProductPage::FormatWithOneText(pattern, info ? CString(info->title.GetString()) : CString(), &ok);
    if (!ok)
        CrashHandlerTraceW(TraceLevel::kError, L"CTRL ### The headline text \"%s\" takes no module title",
                           pattern.GetString());
    m_headline.SetText(text);
    Redraw(false);
}

// Reads the product's state now, not as it was when the event was posted.
void CNorviProductCtrl::ShowRunEnd()
{
    const int state = m_product->GetModuleState();
    const NorviResult* result = m_product->GetResultText();
    // No result counts as level 0, so the state alone then picks the band.
    const double level = result ? result->resultLevel : 0.0;
    const ProductPage::Header header = ProductPage::HeaderAfterRun(state, level);
    // The product is idle or already working again: headline and running animation stay.
    if (!header.changes)
        return;
    const CString details = result ? CString(result->resultDetails.GetString()) : CString();
    m_headline.SetText(header.cancelText ? LoadLocalizedString(L"IDS_DASHBOARD_HEADLINE_CANCEL", true)
                                         : CString(result ? result->resultDescription.GetString() : L""));
    m_headline.SetToolTip(details, L"", L"", RECT{}, RECT{}, false);
    m_symbol.SetToolTip(details, L"", L"", RECT{}, RECT{}, false);
    Colour(header.band);
    if (m_symbol.GetSafeHwnd())
    {
        // The frame is chosen before the window shows, so the symbol never appears with the old
        // one.
        m_symbol.ShowFrame(header.symbolFrame);
        m_symbol.ShowWindow(SW_SHOW);
    }
    if (m_loading.GetSafeHwnd())
    {
        m_loading.StopAnimation();
        m_loading.ShowWindow(SW_HIDE);
    }
    Redraw(false);
}

// Both gradient ends must be defined; with only one, the band takes the plain fallback colour.
void CNorviProductCtrl::Colour(ProductPage::Band band)
{
    m_band = band;
    const BandColours colours = ColoursOf(band);
    const COLORREF left = GetStyleColor(colours.left, kNoColour);
    const COLORREF right = GetStyleColor(colours.right, kNoColour);
    if (left != kNoColour && right != kNoColour)
        m_background.SetBackgroundGradient(left, right);
    else
        m_background.SetBackgroundColor(GetStyleColor(colours.fallback, colours.fallbackDefault));
    m_background.Redraw(false);
}
