// Norvipage: a product for the main window's tests that brings a page control
// of its own, which no shipped bundle does. Its object is the bundle module
// with one listed sub-module and a plain opaque page, made on the first
// request and kept until the host releases it.
#include "bundles/common/ProductDescription.h"

#include "toolkit/controls/ZoCtrl.h"

#include <memory>

namespace
{
class COwnProductPage final : public CZoCtrl
{
  public:
    static constexpr wchar_t kClassName[] = L"COwnProductPage";
    COwnProductPage() { RegisterWindowClass(kClassName, nullptr); }
    ~COwnProductPage() override
    {
        if (GetSafeHwnd())
            DestroyWindow();
    }
    COwnProductPage(const COwnProductPage&) = delete;
    COwnProductPage& operator=(const COwnProductPage&) = delete;
    bool CreateControl(DWORD style, const RECT& rect, CWnd* parent, UINT id) override
    {
        if (!Create(kClassName, L"", style, rect, parent, id))
            return false;
        SetTransparent(false);
        SetBackgroundColor(RGB(250, 236, 210));
        return true;
    }
};

ProductDescription Norvipage()
{
    return {L"norvipage",
            L"Norvipage",
            {L"PRODUCT_ICON_NORVIPAGE", {0, 203, 75, 276}},
            {L"PRODUCT_LOGO_NORVIPAGE", {0, 442, 146, 459}},
            {L"PRODUCT_MENULOGO_NORVIPAGE", {0, 87, 24, 107}},
            {
                {{L"Pagekeeper", SubModuleKind::kResolved, 0x21, -1},
                 {L"MODULEICON_RECT_PAGEKEEPER", {196, 269, 231, 304}}},
            }};
}

class COwnPageProduct final : public CDescribedProduct
{
  public:
    COwnPageProduct() { Describe(Norvipage()); }
    ~COwnPageProduct() override { m_page.reset(); }
    COwnPageProduct(const COwnPageProduct&) = delete;
    COwnPageProduct& operator=(const COwnPageProduct&) = delete;

    CZoCtrl* CreateGUICtrl() override
    {
        if (!m_page)
            m_page = std::make_unique<COwnProductPage>();
        return m_page.get();
    }
    void DestroyGUICtrl() override
    {
        CNorviProductModule::DestroyGUICtrl();
        m_page.reset();
    }

  private:
    std::unique_ptr<COwnProductPage> m_page;
};
} // namespace

CNorviProductModule* NewProduct()
{
    return new COwnPageProduct;
}
