// An empty dashboard page: it only paints its background, as tall as the page stack.
#include "main/controls/tabs/DashboardPage.h"

#include "main/controls/page/ProductPageRules.h"

#include "toolkit/controls/ZoList.h"
#include "toolkit/styles/StyleLookup.h"

namespace
{
class CEmptyDashboardPage : public CZoCtrl_ListItemCtrl
{
  public:
    // The page stack creates row 0 with the dashboard's class name.
    CEmptyDashboardPage() { RegisterWindowClass(L"CDashBoardCtrl", nullptr); }
    void CreateContent() override
    {
        if (!ApplyStyle(L"DASHBOARD"))
        {
            SetTransparent(false);
            SetBackgroundColor(GetStyleColor(L"TABCTRL_COLOR_LIST_BG", RGB(220, 220, 220)));
        }
    }
    int GetItemHeight() override
    {
        CZoCtrl_ListCtrl* list = GetListCtrl();
        const bool hasWindow = list != nullptr && list->GetSafeHwnd() != nullptr;
        return ProductPage::PageHeight(hasWindow, hasWindow ? list->GetHeight() : 0);
    }
    // The base fills the opaque background; nothing else to draw.
    void PaintContent(HDC, const RECT&, float) override {}
};
} // namespace

std::unique_ptr<CZoCtrl_ListItemCtrl> CreateDashboardPage(CNorviProductsMachine*, CAltivoTabCtrl*)
{
    return std::make_unique<CEmptyDashboardPage>();
}
