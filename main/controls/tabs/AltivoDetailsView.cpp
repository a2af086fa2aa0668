/*
 * Keeps at most one module page in front, as a child window stretched over the whole client area.
 * ShowPage swaps pages and gives a page its window on the first showing; HidePage hides page and
 * host together. Neither destroys a page, and Create must have succeeded before ShowPage can do
 * anything.
 */
#include "main/controls/tabs/AltivoDetailsView.h"

#include "framework/gui/BaseCheckModuleGUICtrl.h"
#include "outside/crashhandler/include/CrashHandler.h"

namespace
{
constexpr RECT kInitialRect{0, 0, 10, 10};
} // namespace

CAltivoDetailsView::CAltivoDetailsView()
{
    RegisterWindowClass(kClassName, nullptr);
}

bool CAltivoDetailsView::Create(CWnd* parent)
{
    if (GetSafeHwnd())
        return true;
    return CZoCtrl::Create(kClassName, L"", WS_CHILD | WS_CLIPCHILDREN, kInitialRect, parent, kControlId);
}

bool CAltivoDetailsView::ShowPage(CZoCtrl* page, INorviProductsMachine* machine, int product, int subModule,
                                  CWnd* mainWindow)
{
    if (page == nullptr || !GetSafeHwnd())
        return false;
    // The former page is hidden before m_page moves on, because afterwards nothing here could
    // reach it any more.
    if (m_page != nullptr && m_page != page && m_page->GetSafeHwnd())
        m_page->ShowWindow(SW_HIDE);
    m_page = page;
    if (!page->GetSafeHwnd())
    {
        if (auto* modulePage = dynamic_cast<CBaseCheckModuleGUICtrl*>(page))
        {
            modulePage->m_productMachine = machine;
            modulePage->m_subModuleIndex = subModule;
            modulePage->m_productIndex = product;
            // Runs after the machine and both indexes are set but before m_mainWindow, so an
            // override cannot count on the main window yet.
            modulePage->OnHostAssigned();
            modulePage->m_mainWindow = mainWindow;
        }
        else
            CrashHandlerTraceW(TraceLevel::kVerbose, L"DLG ### The page of %d/%d is no module page", product,
                               subModule);
        if (!page->CreateControl(WS_CHILD | WS_VISIBLE, kInitialRect, this, kPageId))
        {
            CrashHandlerTraceW(TraceLevel::kError, L"DLG ### The page of %d/%d has no window", product, subModule);
            // The former page is already hidden, so after a failure the host holds no page and
            // IsPageShown answers false.
            m_page = nullptr;
            return false;
        }
        (void)page->ApplyStyle(L"DETAILSCTRL_BASE");
    }
    PlacePage();
    page->ShowWindow(SW_SHOW);
    ShowWindow(SW_SHOW);
    return true;
}

void CAltivoDetailsView::HidePage()
{
    if (m_page != nullptr && m_page->GetSafeHwnd())
        m_page->ShowWindow(SW_HIDE);
    m_page = nullptr;
    if (GetSafeHwnd())
        ShowWindow(SW_HIDE);
}

bool CAltivoDetailsView::IsPageShown()
{
    return m_page != nullptr && m_page->GetSafeHwnd() != nullptr && GetSafeHwnd() && (GetStyle() & WS_VISIBLE) != 0;
}

void CAltivoDetailsView::OnSize(UINT type, int cx, int cy)
{
    CZoCtrl::OnSize(type, cx, cy);
    PlacePage();
}

void CAltivoDetailsView::PlacePage()
{
    if (m_page == nullptr || !m_page->GetSafeHwnd() || !GetSafeHwnd())
        return;
    RECT client{};
    ::GetClientRect(GetSafeHwnd(), &client);
    // A client rectangle starts at 0,0, so right and bottom serve as width and height.
    m_page->SetWindowPos(nullptr, 0, 0, client.right, client.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
}
